// Reading object code's records: the format is documented in
// object_records.h.
#include "object_records.h"

#include "naming.h"

namespace object_records {

// Whether a file's header (TIFILES or V9T9) says DIS/FIX 80: not a
// program, display, fixed records of 80 bytes.
bool dis_fix_80(const unsigned char *file, size_t size) {
    const file_header h = read_file_header(file, size);
    return h.found && is_dis_fix_80(h.flags, h.record_length);
}

// Where the records of a file stand. False when they are not records of
// 80 bytes: a TIFILES header that is not DIS/FIX 80, or a longer line.
bool find_records(const unsigned char *bytes, size_t size, bool compressed, record_cursor *records) {
    using layout = record_cursor::layout;
    if (is_tifiles(bytes, size)) {
        if (!dis_fix_80(bytes, size))
            return false;
        *records = {bytes, size, layout::sectors, 0};
        return true;
    }
    // Text records hold no line end: one near the start (after a record
    // and what an editor adds to it) makes the file lines.
    const bool lines = !compressed && std::memchr(bytes, '\n', std::min<size_t>(size, 256)) != nullptr;
    // A DOS end-of-file byte (>1A) after the last line or record is no
    // part of the file's records.
    if (size > 0 && bytes[size - 1] == 0x1A && (lines || size % record_size != 0))
        --size;
    *records = {bytes, size, lines ? layout::lines : layout::fixed, 0};
    // Every line, before any is loaded: a file with a longer one is not
    // object code of this format at all.
    record_cursor all = *records;
    record_span line{};
    while (lines && all.next(&line))
        if (line.size > record_size)
            return false;
    return true;
}

// What a tag's fields are: its name's length (0 for none), or -1 for a
// tag that has no word either (not one of the format's).
int name_length(unsigned char code) {
    switch (code) {
    case '0':
        return 8;
    case '3':
    case '4':
    case '5':
    case '6':
        return 6;
    case '1':
    case '2':
    case '7':
    case '8':
    case '9':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        return 0;
    default:
        return -1;
    }
}

// What is wrong with the word (or name) of tag `code` at the reader's
// place, which did not read: cut short by the record's end, or a byte
// that is not what it must be.
std::string field_problem(const record_reader &in, unsigned char code, size_t length) {
    std::string problem = "tag " + escaped(std::string(1, static_cast<char>(code)));
    for (size_t i = in.at; i < in.at + length && i < in.size; ++i) {
        const bool wrong = length == 4 ? hex_digit[in.r[i]] > 0xF : in.r[i] < 0x20 || in.r[i] > 0x7E;
        if (wrong)
            return problem.append(": \"")
                .append(escaped(std::string(1, static_cast<char>(in.r[i]))))
                .append(length == 4 ? "\" is not a hex digit" : "\" in its name");
    }
    return problem.append(" cut short");
}

// Reads the fields of a tag other than a data word, checking a checksum
// tag (which is not handed on: *deliver false).
outcome read_fields(record_reader &in, tag &t, bool check_sums, bool *deliver) {
    *deliver = false;
    const int length = name_length(t.code);
    if (length < 0)
        return failure("an unknown tag");
    const unsigned expected = (0x10000 - (in.sum & 0xFFFF)) & 0xFFFF;
    if (!in.word(&t.value))
        return failure(field_problem(in, t.code, in.compressed ? 2 : 4));
    if (length > 0 && !in.name(static_cast<size_t>(length), &t.name))
        return failure(field_problem(in, t.code, static_cast<size_t>(length)));
    if (t.code == '7')
        return check_sums && t.value != expected ? failure("a checksum that does not add up") : done();
    *deliver = true;
    return done();
}

bool compressed_form(const unsigned char *bytes, size_t size) {
    return size > 0 && (bytes[0] == 0x01 || (is_tifiles(bytes, size) && size > static_cast<size_t>(tifiles_size) &&
                                             bytes[tifiles_size] == 0x01));
}

// Whether `bytes` start as object code does: the module tag with its word
// and an 8-character name, in the text form ("0", four hex digits) or the
// compressed form (>01, two bytes). What follows is the loader's to check,
// so that a damaged file is refused as object code, naming the record,
// not split as an image.
bool starts_as_module(const unsigned char *bytes, size_t size) {
    const bool compressed = size > 0 && bytes[0] == 0x01;
    const size_t word = compressed ? 2 : 4;
    if (size < 1 + word + 8 || (!compressed && bytes[0] != '0'))
        return false;
    const auto printable = [](unsigned char c) { return c >= 0x20 && c <= 0x7E; };
    const auto digit = [](unsigned char c) { return hex_digit[c] <= 0xF; };
    return (compressed || std::all_of(bytes + 1, bytes + 1 + word, digit)) &&
           std::all_of(bytes + 1 + word, bytes + 1 + word + 8, printable);
}

}   // namespace object_records

bool is_object_code(const unsigned char *bytes, size_t size) {
    if (is_tifiles(bytes, size) && size > static_cast<size_t>(tifiles_size)) {
        if (!object_records::dis_fix_80(bytes, size))
            return false;
        return object_records::starts_as_module(bytes + tifiles_size, size - tifiles_size);
    }
    return object_records::starts_as_module(bytes, size);
}
