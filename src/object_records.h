// Editor/Assembler tagged object code: records of 80 bytes (DIS/FIX 80),
// each a run of tags, a tag one character followed by its fields. A word
// is 4 hexadecimal digits, a name 6 characters (the program's 8).
//
//   tag  fields       meaning
//   ---  -----------  ----------------------------------------------------
//    0   word, name8  module start: its relocatable length, its name
//    1   word         entry point, absolute
//    2   word         entry point, relocatable
//    3   word, name   REF: the last use of the symbol, relocatable; each
//                     use holds the address of the one before, 0 the end
//    4   word, name   REF, the chain's last use absolute (0: no use)
//    5   word, name   DEF at a relocatable address
//    6   word, name   DEF at an absolute address
//    7   word         checksum: the sum of the record's bytes from its
//                     first through this tag, and this word, is 0
//    8   word         a checksum not to be checked
//    9   word         load address, absolute
//    A   word         load address, relocatable
//    B   word         a word of data, absolute: loaded, the address moves on 2
//    C   word         a word of data, relocatable: the module's base added
//    D   word         load bias (ignored by the loader)
//    F                end of the record; the rest (a sequence number) is not read
//    :                in a record's first byte: the end of the file
//
// The compressed form (the TI assembler's C option) is the same with each
// word as two bytes, most significant first, and 0x01 for the tag 0; its
// records carry a checksum only where they have a 7 tag. Records stand
// 80 bytes each with no line ends; some tools end each with a line end,
// which is read too. Behind a TIFILES header (DIS/FIX 80) records stand 3
// to a 256-byte sector.
//
// This file is the record format, read: records, tags and their fields,
// shared by the reading (object_records.cpp) and the loading that links
// them (object_code.cpp).
#ifndef PAGESAW_OBJECT_RECORDS_H
#define PAGESAW_OBJECT_RECORDS_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "bytes.h"
#include "outcome.h"
#include "segment.h"

namespace object_records {

constexpr size_t record_size = 80;

// A hex digit's value (the format's digits are 0-9 and upper-case A-F),
// or 0xFF for any other byte.
struct hex_digit_table {
    unsigned char value[256] = {};
    constexpr hex_digit_table() {
        // std::fill is not constexpr before C++20.
        for (unsigned char &v : value)
            v = 0xFF;   // cppcheck-suppress useStlAlgorithm
        for (unsigned c = 0; c < 10; ++c)
            value['0' + c] = static_cast<unsigned char>(c);
        for (unsigned c = 0; c < 6; ++c)
            value['A' + c] = static_cast<unsigned char>(10 + c);
    }
    constexpr unsigned operator[](unsigned char c) const { return value[c]; }
};
inline constexpr hex_digit_table hex_digit{};

// One record: its bytes, up to 80.
struct record_span {
    const unsigned char *bytes;
    size_t size;
};

// The records of a file one after another: behind a TIFILES header 3 to
// a sector; else fixed 80-byte records, or lines where the first record
// ends in one.
struct record_cursor {
    enum class layout { sectors, fixed, lines };
    const unsigned char *bytes;
    size_t size;
    layout form;
    size_t at;   // fixed and lines: where the next record starts;
                 // sectors: how many records are behind

    // Where record n behind a TIFILES header stands.
    static size_t in_sectors(size_t n) { return tifiles_size + n / 3 * sector_size + n % 3 * record_size; }

    bool next(record_span *record) {
        switch (form) {
        case layout::sectors:
            if (in_sectors(at) + record_size > size)
                return false;
            *record = {bytes + in_sectors(at++), record_size};
            return true;
        case layout::fixed:
            if (at >= size)
                return false;
            *record = {bytes + at, std::min(record_size, size - at)};
            at += record->size;
            return true;
        case layout::lines:
            while (at < size) {
                const auto *end = static_cast<const unsigned char *>(std::memchr(bytes + at, '\n', size - at));
                size_t length = (end == nullptr ? size : static_cast<size_t>(end - bytes)) - at;
                const size_t from = at;
                at += length + 1;
                if (length > 0 && bytes[from + length - 1] == '\r')
                    --length;
                // Spaces past the 80 bytes of a record (an editor's
                // padding) are no part of it.
                while (length > record_size && bytes[from + length - 1] == ' ')
                    --length;
                if (length > 0) {
                    *record = {bytes + from, length};
                    return true;
                }
            }
            return false;
        }
        return false;
    }
};


// One tag as read.
struct tag {
    unsigned char code = 0;   // '0' for both forms' module start
    unsigned value = 0;
    std::string name;   // trimmed
};

// A record being read: where, and the checksum so far.
struct record_reader {
    const unsigned char *r;
    size_t size;
    bool compressed;
    size_t at = 0;
    unsigned sum = 0;

    // A word: 4 hex digits, or 2 bytes compressed.
    bool word(unsigned *value) {
        if (compressed) {
            if (at + 2 > size)
                return false;
            *value = read16(r + at);
            sum += static_cast<unsigned>(r[at] + r[at + 1]);
            at += 2;
            return true;
        }
        if (at + 4 > size)
            return false;
        const unsigned a = hex_digit[r[at]];
        const unsigned b = hex_digit[r[at + 1]];
        const unsigned c = hex_digit[r[at + 2]];
        const unsigned d = hex_digit[r[at + 3]];
        if ((a | b | c | d) > 0xF)
            return false;
        *value = a << 12 | b << 8 | c << 4 | d;
        sum += static_cast<unsigned>(r[at] + r[at + 1] + r[at + 2] + r[at + 3]);
        at += 4;
        return true;
    }

    // A name of `length` printable characters, trimmed.
    bool name(size_t length, std::string *out) {
        if (at + length > size)
            return false;
        const size_t from = at;
        for (size_t i = 0; i < length; ++i) {
            if (r[at] < 0x20 || r[at] > 0x7E)
                return false;
            sum += r[at++];
        }
        out->assign(reinterpret_cast<const char *>(r + from), length);
        out->erase(out->find_last_not_of(' ') + 1);
        return true;
    }
};


// Whether a file's header (TIFILES or V9T9) says DIS/FIX 80: not a
// program, display, fixed records of 80 bytes.
bool dis_fix_80(const unsigned char *file, size_t size);

// Where the records of a file stand. False when they are not records of
// 80 bytes: a TIFILES header that is not DIS/FIX 80, or a longer line.
bool find_records(const unsigned char *bytes, size_t size, bool compressed, record_cursor *records);

// What a tag's fields are: its name's length (0 for none), or -1 for a
// tag that has no word either (not one of the format's).
int name_length(unsigned char code);

// What is wrong with the word (or name) of tag `code` at the reader's
// place, which did not read: cut short by the record's end, or a byte
// that is not what it must be.
std::string field_problem(const record_reader &in, unsigned char code, size_t length);

// Reads the fields of a tag other than a data word, checking a checksum
// tag (which is not handed on: *deliver false).
outcome read_fields(record_reader &in, tag &t, bool check_sums, bool *deliver);

bool compressed_form(const unsigned char *bytes, size_t size);

// Whether `bytes` start as object code does: the module tag with its word
// and an 8-character name, in the text form ("0", four hex digits) or the
// compressed form (>01, two bytes). What follows is the loader's to check,
// so that a damaged file is refused as object code, naming the record,
// not split as an image.
bool starts_as_module(const unsigned char *bytes, size_t size);

// Reads a data word's tag and word at the reader's place and hands the
// word to `to.word(bytes)`: most significant byte first, a C word
// relocated by `to.base()`.
template <typename handler>
outcome read_data_word(record_reader &in, handler &to) {
    const unsigned char code = in.r[in.at++];
    in.sum += code;
    unsigned value = 0;
    if (!in.word(&value))
        return failure(field_problem(in, code, in.compressed ? 2 : 4));
    unsigned char word[2];
    write16(word, static_cast<int32_t>(value + (code == 'C' ? to.base() : 0)));
    return to.word(word);
}

// Reads one record, handing each data word to `to.word(bytes)` (most
// significant byte first, a C word relocated by `to.base()`) and every
// other tag to `to.other(tag)`, which say whether it can be loaded. Not
// done when it does not all hold together. *end is set at the
// end-of-file record.
template <typename handler>
outcome read_record(const record_span &record, bool compressed, bool check_sums, handler &to, bool *end) {
    *end = record.size > 0 && record.bytes[0] == ':';
    if (*end)
        return done();
    record_reader in{record.bytes, record.size, compressed};
    tag t;
    while (in.at < in.size) {
        const unsigned char code = record.bytes[in.at];
        if (code == 'B' || code == 'C') {
            outcome loaded = read_data_word(in, to);
            if (!loaded.ok())
                return loaded;
            continue;
        }
        ++in.at;
        in.sum += code;
        t.code = code == 0x01 && compressed ? static_cast<unsigned char>('0') : code;
        if (t.code == 'F')
            return done();
        if (t.code == ' ' && !compressed)
            return done();   // blank to the end: the rest is padding
        bool deliver = false;
        outcome fields = read_fields(in, t, check_sums, &deliver);
        if (!fields.ok())
            return fields;
        if (deliver) {
            outcome applied = to.other(t);
            if (!applied.ok())
                return applied;
        }
    }
    return failure("no end-of-record tag");
}

}   // namespace object_records

// Whether `bytes` is object code: it starts as a module does (the module
// tag, its word and name), in the text form or the compressed form, raw or
// behind a TIFILES header that says DIS/FIX 80. A file that starts so and
// is damaged after is object code the loader refuses, naming the record.
bool is_object_code(const unsigned char *bytes, size_t size);

#endif
