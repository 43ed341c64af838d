// Plain data records read 32 bytes at a time with AVX2, on processors
// that have it (and BMI2); elsewhere no record is taken here.
//
// A text record of B tags (after a load address tag that goes on, if
// any), the checksum tag and the end tag is read in three steps of 6 tags,
// each one 32-byte load (see usual_place): all 18 tags a record has room
// for. Its tags are compared at once with those of the record before, and
// every digit through the checksum's is checked to be a hex digit. A
// record with another count of B tags, or C tags among them, finds its
// count from the tags and adds the base to C words. Any other is read
// step by step (text_record_by_steps).
//
// Step by step, and in the compressed form, a step loads two 16-byte
// halves 15 bytes apart, so that each holds whole tags: 3 text tags (5
// bytes each) or 5 compressed ones (3 bytes). The usual step (B tags
// only, every digit a hex digit, room in the record for all of them) is
// checked at once. Any other step finds which tag ends the run and adds
// the base to C words; the record's checksum tag follows that run or the
// record is not plain.
#include "data_words.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#define WIDE __attribute__((target("avx2,bmi,bmi2")))
// A record's reader, inlined into the loop over records whatever its size.
#define RECORD_READER WIDE inline __attribute__((always_inline))

namespace {

bool readers_on = true;

bool processor_has_them() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return has;
}

bool can_read() { return readers_on && processor_has_them(); }

// A 32-byte constant, the same 16 bytes in both halves.
struct halves {
    alignas(32) signed char bytes[32];
    constexpr halves(std::initializer_list<int> half) : bytes{} {
        int i = 0;
        for (const int b : half) {
            bytes[i] = bytes[i + 16] = static_cast<signed char>(b);
            ++i;
        }
    }
};

// Masks of the bytes of a step's first k tags (both halves), for the
// checksum: masks.bytes[k][i] is -1 where byte i is one of them.
struct tag_masks {
    alignas(32) signed char bytes[11][32] = {};
    // `at(t, i)`: where byte i of tag t of a half stands.
    template <typename place>
    constexpr tag_masks(unsigned per_half, unsigned tag_size, place at, signed char value = -1) {
        for (unsigned k = 0; k <= 2 * per_half; ++k)
            for (unsigned t = 0; t < k; ++t)
                for (unsigned i = 0; i < tag_size; ++i)
                    bytes[k][(t < per_half ? 0 : 16) + at(t % per_half, i)] = value;
    }
};

// A usual text record is read in 3 steps of 6 tags, each from one 32-byte
// load: the first half gathers the digits of tags 0-2 and tags 0-3 (tag
// 3's byte is the half's last), the second the digits of tags 3-5 and
// tags 4-5. Where byte i (0 the tag, 1-4 the digits) of a step's tag t
// stands, gathered.
constexpr unsigned usual_place(unsigned t, unsigned i) {
    if (i > 0)
        return (t < 3 ? 0 : 16) + 4 * (t % 3) + i - 1;
    return t < 4 ? 12 + t : 28 + t - 4;
}

// Masks over a usual record's 3 steps: bytes[step][k] marks the bytes
// (`first` to `last` of each tag) of the record's first k tags that are
// in that step.
struct record_masks {
    alignas(32) signed char bytes[3][20][32] = {};
    constexpr record_masks(unsigned first, unsigned last, signed char value) {
        for (unsigned step = 0; step < 3; ++step)
            for (unsigned k = 0; k < 20; ++k)
                for (unsigned t = 6 * step; t < k && t < 6 * step + 6; ++t)
                    for (unsigned i = first; i <= last; ++i)
                        bytes[step][k][usual_place(t % 6, i)] = value;
    }
};

// The tags a usual text record of k B tags has, in its 3 steps: B tags,
// the checksum tag and the end-of-record tag (tags[step][k], gathered as
// a step gathers them), and which bytes of a step they are (which[step][k]).
struct record_tags {
    alignas(32) signed char tags[3][20][32] = {};
    alignas(32) signed char which[3][20][32] = {};
    constexpr record_tags() {
        for (unsigned step = 0; step < 3; ++step)
            for (unsigned k = 0; k < 18; ++k)
                for (unsigned t = 6 * step; t <= k + 1 && t < 6 * step + 6; ++t) {
                    const unsigned at = usual_place(t % 6, 0);
                    tags[step][k][at] = t < k ? 'B' : t == k ? '7' : 'F';
                    which[step][k][at] = -1;
                }
    }
};

// A 32-byte constant, one byte everywhere: in memory, so that it is read
// where it is used rather than made again in every step.
struct splat {
    alignas(32) signed char bytes[32];
    constexpr explicit splat(int b) : bytes{} {
        // std::fill is not constexpr before C++20.
        for (signed char &x : bytes)
            x = static_cast<signed char>(b);   // cppcheck-suppress useStlAlgorithm
    }
};

// 16-bit or 32-bit lanes of one value.
struct lanes {
    alignas(32) signed char bytes[32];
    constexpr lanes(unsigned value, unsigned size) : bytes{} {
        for (unsigned i = 0; i < 32; ++i)
            bytes[i] = static_cast<signed char>(value >> (8 * (i % size)) & 0xFF);
    }
};

struct common_constants {
    splat ones{1};
    splat letter_c{'C'};
    splat letter_b{'B'};
    splat zero{0};
    // For hex digits and the bytes that are not.
    splat below_ten{0xFF - '9'};
    splat six{6};
    splat sixteen{0xF0};
    splat letter_a{'A'};
    splat ten{10};
    splat high_bit_above_15{127 - 15};
    lanes nibbles{0x0110, 2};    // a byte from two digits: 16, 1
    lanes bytes{0x00010100, 4};  // a word from two bytes: 256, 1
};
constexpr common_constants common_values;

struct text_constants {
    // The 12 digits of a half's 3 tags, then the 3 tags, then nothing.
    halves gather{1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 0, 5, 10, -1};
    halves high_digit{-16, -16, -16, -16, -16, -16, -16, -16, -16, -16, -16, -16, 0, 0, 0, 0};
    halves tags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0};
    // A C tag's flag (0xFF) over its 32-bit word's low 16 bits.
    halves c_flags{12, 12, -1, -1, 13, 13, -1, -1, 14, 14, -1, -1, -1, -1, -1, -1};
    // 32-bit words, most significant byte first.
    halves big_endian{1, 0, 5, 4, 9, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Two 6-byte runs, one at each 8 bytes, closed up.
    halves close_up{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1};
    // After gathering: tag t's digits at 4t, its tag byte at 12 + t.
    tag_masks masks{3, 5, [](unsigned t, unsigned i) { return i == 0 ? 12 + t : 4 * t + i - 1; }};
    // The high half of the first k tags' digits (a digit's value is below
    // 16).
    tag_masks high_digits{3, 4, [](unsigned t, unsigned i) { return 4 * t + i; }, -16};
    // A usual record's steps: the gathering (see usual_place), the bytes
    // of its first k tags, their digits' high halves, its tags.
    alignas(32) signed char usual_gather[32] = {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 0, 5, 10, 15,   //
                                                0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 4, 9, -1, -1};
    record_masks record_bytes{0, 4, -1};
    record_masks record_high_digits{1, 4, -16};
    record_tags usual;
};
constexpr text_constants text_values;

struct compressed_constants {
    halves tags{-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0};
    // A half's 5 words as they stand (most significant byte first), and
    // least significant byte first.
    halves words{1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1, -1, -1};
    halves little_endian{2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1};
    halves c_flags{0, 0, 3, 3, 6, 6, 9, 9, 12, 12, -1, -1, -1, -1, -1, -1};
    halves swap{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, -1, -1, -1, -1, -1, -1};
    tag_masks masks{5, 3, [](unsigned t, unsigned i) { return 3 * t + i; }};
};
constexpr compressed_constants compressed_values;

// The constants as the steps see them: through pointers the compiler
// cannot see through, so that it reads each where it is used instead of
// making it again, instruction by instruction, in every step.
const common_constants *volatile common_at = &common_values;
const text_constants *volatile text_at = &text_values;
const compressed_constants *volatile compressed_at = &compressed_values;

template <typename constant_bytes>
WIDE inline __m256i constant(const constant_bytes &c) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(c.bytes));
}

WIDE inline __m256i mask_of(const tag_masks &masks, size_t k) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(masks.bytes[k]));
}

WIDE inline __m256i mask_of(const record_masks &masks, size_t step, size_t k) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(masks.bytes[step][k]));
}

// Whether a step's tags are those of the usual record of k B tags.
WIDE inline bool usual_tags(__m256i tags, const record_tags &usual, size_t step, size_t k) {
    const __m256i want = _mm256_load_si256(reinterpret_cast<const __m256i *>(usual.tags[step][k]));
    const __m256i which = _mm256_load_si256(reinterpret_cast<const __m256i *>(usual.which[step][k]));
    return _mm256_testc_si256(_mm256_cmpeq_epi8(tags, want), which) != 0;
}

WIDE inline __m256i load_halves(const unsigned char *q) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 15));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

WIDE inline void store_halves(unsigned char *out, __m256i v, size_t second) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + second), _mm256_extracti128_si256(v, 1));
}

// Whether a byte is B or C: both are C with the low bit set.
WIDE inline __m256i data_tag(__m256i v, const common_constants &common) {
    return _mm256_cmpeq_epi8(_mm256_or_si256(v, constant(common.ones)), constant(common.letter_c));
}

WIDE inline unsigned horizontal_sum(__m256i sums) {
    const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<unsigned>(_mm_cvtsi128_si64(_mm_add_epi64(both, _mm_unpackhi_epi64(both, both))));
}

// Whether a record's load address tag (9 or A) says where the words go
// anyway.
bool address_goes_on(const unsigned char *r, unsigned value, const word_flow &flow) {
    if (r[0] == 'A')
        return flow.relocatable && value + flow.base == flow.address;
    return !flow.relocatable && value == flow.address;
}

// How a text record starts: with a load address tag (9 or A) that says
// where the words go anyway, 5 (its bytes added to *sum); with none, 0;
// with one that says elsewhere, -1 (not plain).
WIDE inline int text_address(const unsigned char *r, size_t size, const word_flow &flow, unsigned *sum) {
    if (r[0] != 'A' && r[0] != '9')
        return 0;
    const unsigned a = hex_digit[r[1]];
    const unsigned b = hex_digit[r[2]];
    const unsigned c = hex_digit[r[3]];
    const unsigned d = hex_digit[r[4]];
    if (size < 5 || (a | b | c | d) > 0xF || !address_goes_on(r, a << 12 | b << 8 | c << 4 | d, flow))
        return -1;
    *sum += static_cast<unsigned>(r[0] + r[1] + r[2] + r[3] + r[4]);
    return 5;
}

// A hex digit's value, above 15 for anything else (lower case too).
// The constants for that, held in registers over many records.
struct hex_constants {
    __m256i below_ten;
    __m256i six;
    __m256i sixteen;
    __m256i letter_a;
    __m256i ten;
};

WIDE inline hex_constants hex_constants_of(const common_constants &common) {
    return {constant(common.below_ten), constant(common.six), constant(common.sixteen), constant(common.letter_a),
            constant(common.ten)};
}

WIDE inline __m256i hex_values(__m256i g, const hex_constants &h) {
    const __m256i decimal = _mm256_sub_epi8(_mm256_subs_epu8(_mm256_add_epi8(g, h.below_ten), h.six), h.sixteen);
    const __m256i letter = _mm256_adds_epu8(_mm256_sub_epi8(g, h.letter_a), h.ten);
    return _mm256_min_epu8(decimal, letter);
}

// One plain text record's words to `out`, step by step: how many, or 0
// when it is not plain.
__attribute__((noinline)) WIDE size_t text_record_by_steps(const unsigned char *r, size_t size, const word_flow &flow,
                                                          unsigned char *out, const common_constants &common,
                                                          const text_constants &text) {
    unsigned sum = '7';   // the checksum counts its own tag
    const int address = text_address(r, size, flow, &sum);
    if (address < 0)
        return 0;
    const unsigned char *q = r + address;
    const hex_constants hex = hex_constants_of(common);
    const unsigned char *const end = r + size;
    // The last place a usual step starts: 6 tags, all in the record.
    const uintptr_t last_usual = reinterpret_cast<uintptr_t>(end) - 30;
    unsigned char *o = out;
    __m256i sums = _mm256_setzero_si256();
    for (;;) {
        __m256i g;
        __m256i value;
        __m256i is_b;
        // The usual steps: 6 B tags.
        for (;;) {
            g = _mm256_shuffle_epi8(load_halves(q), constant(text.gather));
            value = hex_values(g, hex);
            is_b = _mm256_cmpeq_epi8(g, constant(common.letter_b));
            if (reinterpret_cast<uintptr_t>(q) > last_usual || !_mm256_testz_si256(value, constant(text.high_digit)) ||
                !_mm256_testc_si256(is_b, constant(text.tags)))
                break;
            // Two digits to a byte.
            const __m256i bytes = _mm256_maddubs_epi16(value, constant(common.nibbles));
            store_halves(o, _mm256_packus_epi16(bytes, bytes), 6);
            sums = _mm256_add_epi64(sums, _mm256_sad_epu8(g, constant(common.zero)));
            q += 30;
            o += 12;
        }
        // The usual end: B tags, then the checksum tag (its word decoded
        // with the data) and the end-of-record tag.
        size_t k = static_cast<size_t>(
            __builtin_ctz(~_pext_u32(static_cast<uint32_t>(_mm256_movemask_epi8(is_b)), 0x70007000)));
        const unsigned char *at = q + 5 * k;
        if (k < 6 && end - at > 5 && at[0] == '7') {
            if (!_mm256_testz_si256(value, mask_of(text.high_digits, k + 1)) || at[5] != 'F')
                return 0;
            const __m256i bytes = _mm256_maddubs_epi16(value, constant(common.nibbles));
            store_halves(o, _mm256_packus_epi16(bytes, bytes), 6);
            sums = _mm256_add_epi64(
                sums, _mm256_sad_epu8(_mm256_and_si256(g, mask_of(text.masks, k)), constant(common.zero)));
            const unsigned check = static_cast<unsigned>(o[2 * k] << 8 | o[2 * k + 1]);
            if (((sum + horizontal_sum(sums) + check) & 0xFFFF) != 0)
                return 0;
            return static_cast<size_t>(o - out) / 2 + k;
        }
        // Anything else: C tags (the base added), or the end of the run
        // for the checks above to refuse or the checksum tag to end.
        const auto bad = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_adds_epu8(value, constant(common.high_bit_above_15))));
        const auto bc = static_cast<uint32_t>(_mm256_movemask_epi8(data_tag(g, common)));
        const uint32_t bad_digits = _pext_u32(bad | bad >> 1 | bad >> 2 | bad >> 3, 0x01110111);
        const uint32_t good = _pext_u32(bc, 0x70007000) & ~bad_digits;
        const auto fit = static_cast<size_t>(end - q) / 5;
        k = std::min(static_cast<size_t>(__builtin_ctz(~good)), fit);
        // Two digits to a byte, two bytes to a word, the base added to C's.
        const __m256i bytes = _mm256_maddubs_epi16(value, constant(common.nibbles));
        __m256i all = _mm256_madd_epi16(bytes, constant(common.bytes));
        const __m256i is_c =
            _mm256_shuffle_epi8(_mm256_cmpeq_epi8(g, constant(common.letter_c)), constant(text.c_flags));
        all = _mm256_add_epi32(all, _mm256_and_si256(is_c, _mm256_set1_epi32(static_cast<int>(flow.base & 0xFFFF))));
        store_halves(o, _mm256_shuffle_epi8(all, constant(text.big_endian)), 6);
        sums = _mm256_add_epi64(
            sums, _mm256_sad_epu8(_mm256_and_si256(g, mask_of(text.masks, k)), constant(common.zero)));
        if (k == 6) {
            q += 30;
            o += 12;
            continue;
        }
        at = q + 5 * k;
        if (k == fit || at[0] != '7' || (bad_digits >> k & 1) != 0 || end - at <= 5 || at[5] != 'F')
            return 0;
        const unsigned check = static_cast<unsigned>(o[2 * k] << 8 | o[2 * k + 1]);
        if (((sum + horizontal_sum(sums) + check) & 0xFFFF) != 0)
            return 0;
        return static_cast<size_t>(o - out) / 2 + k;
    }
}

// The gathered tags of a text step and their digits' values.
struct text_step {
    __m256i tags;
    __m256i values;
};

// The constants a usual text record needs, held in registers over many
// records.
struct usual_constants {
    hex_constants hex;
    __m256i gather;
    __m256i nibbles;
    __m256i close_up;
};

WIDE inline usual_constants usual_constants_of(const common_constants &common, const text_constants &text) {
    return {hex_constants_of(common), _mm256_load_si256(reinterpret_cast<const __m256i *>(text.usual_gather)),
            constant(common.nibbles), constant(text.close_up)};
}

WIDE inline text_step text_step_at(const unsigned char *q, const usual_constants &u) {
    const __m256i g =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(q)), u.gather);
    return {g, hex_values(g, u.hex)};
}

// Two digits to a byte: a step's 12 bytes, 6 in each half.
WIDE inline __m256i step_bytes(const text_step &step, const usual_constants &u) {
    return _mm256_maddubs_epi16(step.values, u.nibbles);
}

// The words of three steps of B tags (no base), in order: 36 bytes, and
// up to 10 more that are not.
WIDE inline void store_b_words(const text_step &s0, const text_step &s1, const text_step &s2, unsigned char *o,
                               const usual_constants &u) {
    // Steps 0 and 1 packed together hold, by 8 bytes, the halves s0.0,
    // s1.0, s0.1, s1.1 (6 bytes each): put in order, then closed up.
    const __m256i first = _mm256_shuffle_epi8(
        _mm256_permute4x64_epi64(_mm256_packus_epi16(step_bytes(s0, u), step_bytes(s1, u)), 0xD8), u.close_up);
    store_halves(o, first, 12);
    const __m256i last = step_bytes(s2, u);
    store_halves(o + 24, _mm256_packus_epi16(last, last), 6);
}

// Which gathered tag bytes of a usual step are B: bits 12-15 and 28-29.
WIDE inline uint64_t tags_that_are(__m256i which, const text_step &step) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(step.tags, which)));
}

// Of a record's 18 tags in its 3 usual steps, which are `which` (bit t for
// tag t).
WIDE inline uint64_t record_tags_that_are(__m256i which, const text_step &s0, const text_step &s1,
                                          const text_step &s2) {
    return _pext_u64(tags_that_are(which, s0) | tags_that_are(which, s1) << 32, 0x3000F0003000F000) |
           _pext_u64(tags_that_are(which, s2), 0x3000F000) << 12;
}

// One plain text record's words to `out`: how many, or 0 when it is not
// plain. Three steps of 6 tags hold every tag a record has room for, so
// the usual record (B tags only) is read straight through and checked
// once; any other goes step by step.
// Records mostly hold as many tags as the one before: *usual_k, the last
// record's count of B tags, is tried first. (With none, 0 words: not a
// plain record, which is what comes of such a record anyway.)
RECORD_READER size_t text_record(const unsigned char *r, size_t size, const word_flow &flow, unsigned char *out,
                               const common_constants &common, const text_constants &text, const usual_constants &u,
                               size_t *usual_k) {
    unsigned sum = '7';   // the checksum counts its own tag
    const int address = text_address(r, size, flow, &sum);
    if (address < 0)
        return 0;
    const unsigned char *q = r + address;
    const text_step s0 = text_step_at(q, u);
    const text_step s1 = text_step_at(q + 30, u);
    const text_step s2 = text_step_at(q + 60, u);
    store_b_words(s0, s1, s2, out, u);
    // The run of B tags, then the checksum tag and the end-of-record tag.
    size_t k = *usual_k;
    if (r + size - (q + 5 * k) <= 5 || !usual_tags(s0.tags, text.usual, 0, k) ||
        !usual_tags(s1.tags, text.usual, 1, k) || !usual_tags(s2.tags, text.usual, 2, k)) {
        // Another count, or C tags among the B tags: their words stored
        // as B's, the base added to them here.
        const uint64_t b = record_tags_that_are(constant(common.letter_b), s0, s1, s2);
        const uint64_t c = record_tags_that_are(constant(common.letter_c), s0, s1, s2);
        k = static_cast<size_t>(__builtin_ctzll(~(b | c)));
        const unsigned char *at = q + 5 * k;
        if (k == 0 || r + size - at <= 5 || at[0] != '7' || at[5] != 'F') {
            const word_flow copy = flow;   // so that `flow` need not stand in memory
            return text_record_by_steps(r, size, copy, out, common, text);
        }
        for (uint64_t relocated = c & ((uint64_t{1} << k) - 1); relocated != 0; relocated &= relocated - 1) {
            unsigned char *word = out + 2 * static_cast<size_t>(__builtin_ctzll(relocated));
            const unsigned value = static_cast<unsigned>(word[0] << 8 | word[1]) + flow.base;
            word[0] = static_cast<unsigned char>(value >> 8 & 0xFF);
            word[1] = static_cast<unsigned char>(value & 0xFF);
        }
        if (c == 0)
            *usual_k = k;
    }
    // Every digit through the checksum's is a hex digit.
    const __m256i high = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(s0.values, mask_of(text.record_high_digits, 0, k + 1)),
                        _mm256_and_si256(s1.values, mask_of(text.record_high_digits, 1, k + 1))),
        _mm256_and_si256(s2.values, mask_of(text.record_high_digits, 2, k + 1)));
    if (!_mm256_testz_si256(high, high))
        return 0;
    const __m256i zero = constant(common.zero);
    // The three steps' bytes added first: each is at most 'F', so three
    // fit a byte.
    const __m256i sums = _mm256_sad_epu8(
        _mm256_add_epi8(_mm256_add_epi8(_mm256_and_si256(s0.tags, mask_of(text.record_bytes, 0, k)),
                                        _mm256_and_si256(s1.tags, mask_of(text.record_bytes, 1, k))),
                        _mm256_and_si256(s2.tags, mask_of(text.record_bytes, 2, k))),
        zero);
    uint16_t check = 0;   // most significant byte first
    std::memcpy(&check, out + 2 * k, sizeof check);
    if (((sum + horizontal_sum(sums) + __builtin_bswap16(check)) & 0xFFFF) != 0)
        return 0;
    return k;
}

// One plain compressed record's words to `out`: how many, or 0 when it is
// not plain.
RECORD_READER size_t compressed_record(const unsigned char *r, size_t size, const word_flow &flow, unsigned char *out,
                                     const common_constants &common, const compressed_constants &compressed) {
    const unsigned char *q = r;
    unsigned sum = '7';   // the checksum, if any, counts its own tag
    if (r[0] == 'A' || r[0] == '9') {
        if (size < 3 || !address_goes_on(r, static_cast<unsigned>(r[1] << 8 | r[2]), flow))
            return 0;
        sum += static_cast<unsigned>(r[0] + r[1] + r[2]);
        q += 3;
    }
    const unsigned char *const end = r + size;
    // The last place a usual step starts: 10 tags, all in the record.
    const uintptr_t last_usual = reinterpret_cast<uintptr_t>(end) - 30;
    unsigned char *o = out;
    __m256i sums = _mm256_setzero_si256();
    for (;;) {
        __m256i v;
        // The usual steps: 10 B tags.
        for (;;) {
            v = load_halves(q);
            if (reinterpret_cast<uintptr_t>(q) > last_usual ||
                !_mm256_testc_si256(_mm256_cmpeq_epi8(v, constant(common.letter_b)), constant(compressed.tags)))
                break;
            store_halves(o, _mm256_shuffle_epi8(v, constant(compressed.words)), 10);
            sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_and_si256(v, mask_of(compressed.masks, 10)),
                                                          constant(common.zero)));
            q += 30;
            o += 20;
        }
        const auto bc = static_cast<uint32_t>(_mm256_movemask_epi8(data_tag(v, common)));
        const auto fit = static_cast<size_t>(end - q) / 3;
        const size_t k = std::min(static_cast<size_t>(__builtin_ctz(~_pext_u32(bc, 0x12491249))), fit);
        // C words with the base added.
        __m256i all = _mm256_shuffle_epi8(v, constant(compressed.little_endian));
        const __m256i is_c =
            _mm256_shuffle_epi8(_mm256_cmpeq_epi8(v, constant(common.letter_c)), constant(compressed.c_flags));
        all = _mm256_add_epi16(all, _mm256_and_si256(is_c, _mm256_set1_epi16(static_cast<short>(flow.base & 0xFFFF))));
        store_halves(o, _mm256_shuffle_epi8(all, constant(compressed.swap)), 10);
        sums = _mm256_add_epi64(
            sums, _mm256_sad_epu8(_mm256_and_si256(v, mask_of(compressed.masks, k)), constant(common.zero)));
        if (k == 10) {
            q += 30;
            o += 20;
            continue;
        }
        // The end of the record, or a checksum tag and then the end.
        const unsigned char *at = q + 3 * k;
        const size_t words = static_cast<size_t>(o - out) / 2 + k;
        if (at >= end)
            return 0;
        if (at[0] == 'F')
            return words;
        if (at[0] != '7' || end - at <= 3 || at[3] != 'F')
            return 0;
        const unsigned check = static_cast<unsigned>(at[1] << 8 | at[2]);
        if (((sum + horizontal_sum(sums) + check) & 0xFFFF) != 0)
            return 0;
        return words;
    }
}

template <bool sectors, typename reader>
WIDE inline size_t take_records(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words,
                                reader read) {
    // Locals: the words stored through `out` could be anything to the
    // compiler, which would read these again after each.
    word_flow now = *flow;
    unsigned char *o = out;
    const unsigned char *r = records.first;
    unsigned in_sector = records.in_sector;
    size_t room = (now.limit - std::min(now.address, now.limit)) / 2;   // words below the limit
    size_t left = records.count;
    for (; left > 0; --left) {
        const size_t n = read(r, now, o);
        if (n - 1 >= room)
            break;   // none (not plain), or past the limit
        room -= n;
        o += 2 * n;
        now.address += static_cast<unsigned>(2 * n);
        r += 80;
        if (sectors && ++in_sector == 3) {
            r += 256 - 3 * 80;
            in_sector = 0;
        }
    }
    flow->address = now.address;
    *words = static_cast<size_t>(o - out) / 2;
    return records.count - left;
}

template <typename reader>
WIDE inline size_t take_records(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words,
                                reader read) {
    return records.sectors ? take_records<true>(records, flow, out, words, read)
                           : take_records<false>(records, flow, out, words, read);
}

// The record readers with what they use, for take_records (a lambda would
// not be built for AVX2, and could not take them in).
struct text_reader {
    const common_constants &common;
    const text_constants &text;
    const usual_constants &usual;
    size_t *usual_k;
    RECORD_READER size_t operator()(const unsigned char *r, const word_flow &flow, unsigned char *out) const {
        return text_record(r, 80, flow, out, common, text, usual, usual_k);
    }
};

struct compressed_reader {
    const common_constants &common;
    const compressed_constants &compressed;
    RECORD_READER size_t operator()(const unsigned char *r, const word_flow &flow, unsigned char *out) const {
        return compressed_record(r, 80, flow, out, common, compressed);
    }
};

WIDE size_t take_text(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words) {
    const common_constants &common = *common_at;
    const text_constants &text = *text_at;
    const usual_constants usual = usual_constants_of(common, text);
    size_t usual_k = flow->usual_tags;
    const size_t taken = take_records(records, flow, out, words, text_reader{common, text, usual, &usual_k});
    flow->usual_tags = usual_k;
    return taken;
}

WIDE size_t take_compressed(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words) {
    return take_records(records, flow, out, words, compressed_reader{*common_at, *compressed_at});
}

}  // namespace

// Not WIDE themselves: they run on any processor, and only call what is.
size_t plain_text_records(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words) {
    *words = 0;
    if (!can_read())
        return 0;
    record_walk walk = records;
    walk.count = std::min(walk.count, plain_records_at_once);
    return take_text(walk, flow, out, words);
}

size_t plain_compressed_records(const record_walk &records, word_flow *flow, unsigned char *out, size_t *words) {
    *words = 0;
    if (!can_read())
        return 0;
    record_walk walk = records;
    walk.count = std::min(walk.count, plain_records_at_once);
    return take_compressed(walk, flow, out, words);
}

void use_plain_record_readers(bool on) { readers_on = on; }

bool plain_record_readers_here() { return processor_has_them(); }
