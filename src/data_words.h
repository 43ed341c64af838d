// Plain data records of object code, read many at a time. Most records of
// an object file are alike: maybe a load address tag that says where the
// words go on anyway, a run of data tags (B or C, each with one word), a
// checksum tag and the end-of-record tag. The loader hands records here
// first, as long as the words go on from where the last one went, and
// reads tag by tag what is left: any other record, and every fault, which
// it then names. A reader may stop before any record; the records it
// takes it reads exactly as reading tag by tag would.
//
// Two builds: data_words_avx2.cpp (x86-64 with AVX2, checked when the
// program runs) and data_words_plain.cpp, which takes no record.
#ifndef PAGESAW_DATA_WORDS_H
#define PAGESAW_DATA_WORDS_H

#include <cstddef>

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

// `count` records of 80 bytes one after another from `first`: back to
// back, or behind a TIFILES header 3 to a 256-byte sector (`in_sector` of
// them before `first` in its sector).
struct record_walk {
    const unsigned char *first;
    size_t count;
    bool sectors;
    unsigned in_sector;
};

// Where the words go on from, and how an address tag says so.
struct word_flow {
    unsigned base;       // the module's base: A addresses and C words are relative to it
    unsigned address;    // where the next word loads
    unsigned limit;      // words load below this (at most >10000)
    bool relocatable;    // the address was set by an A tag (else a 9 tag)
    size_t usual_tags;   // a hint, kept from call to call: how many data
                         // tags records have held
};

// The most records a call takes; how far past the last word it returns a
// call may write (and leave what it likes there); the room its words need.
constexpr size_t plain_records_at_once = 64;
constexpr unsigned plain_words_scribble = 80;
constexpr size_t plain_words_room = plain_records_at_once * 80 + plain_words_scribble;

// How far past a record its reader may read (and ignore): the buffer a
// file is read into holds this many bytes more.
constexpr size_t plain_record_slack = 32;

// Takes plain records from `records`, in the text form (a tag and 4 hex
// digits) or the compressed form (a tag and 2 bytes): each with at least
// one word, its checksum right (the compressed form may have none), and
// its words loading below flow->limit. Writes their words to `out`
// (plain_words_room bytes, or the words below the limit and
// plain_words_scribble more), most significant byte first, C words with
// the base added; moves flow->address on. Returns how many records it took
// (at most plain_records_at_once); *words is how many words they hold.
size_t plain_text_records(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words);
size_t plain_compressed_records(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words);

// Turns these readers off (false) or back on, for tests that compare them
// with reading tag by tag; and whether this processor has them at all.
void use_plain_record_readers(bool on);
bool plain_record_readers_here();

#endif
