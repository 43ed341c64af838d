// What an input is, on its own: identify() on near misses of every kind,
// and the wrapped-image decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "identify.h"
#include "inputs.h"
#include "program.h"

namespace {

using bytes = std::vector<unsigned char>;

// A flat image: flag, length, load address, then `data` bytes of `fill`.
bytes image(unsigned flag, unsigned length, unsigned load, size_t data, unsigned char fill = 0x55) {
    // The vector starts all `fill`, and the three header words then overwrite bytes 0 to 5;
    // image(0xFFFF, 0, 0xA000, 20000), for example, is 20006 bytes.
    bytes out(6 + data, fill);
    write16(out.data(), static_cast<int32_t>(flag));
    write16(out.data() + 2, static_cast<int32_t>(length));
    write16(out.data() + 4, static_cast<int32_t>(load));
    return out;
}

// A TIFILES header with `flags` in front of `content`, sectors to match.
bytes wrapped(unsigned flags, unsigned record_length, const bytes &content) {
    // A 128-byte header, then the content rounded up to whole 256-byte sectors with zero bytes:
    // 106 bytes of content give 128 + 256 = 384 bytes.
    bytes out(128 + (content.size() + 255) / 256 * 256, 0);
    out[0] = 0x07;
    const char name[] = "TIFILES";
    std::copy(name, name + 7, out.begin() + 1);
    // Bytes 8 and 9 count the sectors the content fills: (106 + 255) / 256 = 1.
    write16(out.data() + 8, static_cast<int32_t>((content.size() + 255) / 256));
    out[10] = static_cast<unsigned char>(flags);
    // Byte 12 is how many bytes the last sector uses: 160 bytes of text give 160, while exactly
    // 256 would give 0.
    out[12] = static_cast<unsigned char>(content.size() % 256);
    out[13] = static_cast<unsigned char>(record_length);
    std::copy(content.begin(), content.end(), out.begin() + 128);
    return out;
}

bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

// `sectors` sectors, with or without "DSK" where a volume block has it.
bytes disk(size_t sectors, bool marked) {
    // Every byte starts as 0xE5, so only the "DSK" at offset 13 and the sector count tell one case
    // from another; 720 sectors make 184320 bytes.
    bytes out(sectors * 256, 0xE5);
    if (marked)
        std::copy_n("DSK", 3, out.begin() + 13);
    return out;
}

// One record of object code: a module start, a data word, a checksum that
// adds up and the end tag, padded to 80.
std::string object_record() {
    // The record's tags in order: a module start "0" with word 0000 and the name "PROG    ",
    // "9A000" setting the absolute load address >A000, and "B1234" one data word; then "7" opens
    // the checksum.
    std::string r = "00000PROG    9A000B1234";
    r += '7';
    unsigned sum = 0;
    for (const char c : r)
        sum += static_cast<unsigned char>(c);
    char digits[5];
    // The checksum is the two's complement of the sum of every character up to and including "7",
    // so that sum plus checksum is 0 modulo >10000.
    std::snprintf(digits, sizeof digits, "%04X", (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
    r += digits;
    r += 'F';
    // Records are 80 characters, so the file is padded with spaces to that width.
    r.resize(80, ' ');
    return r;
}

TEST(Identify, EachKindAndItsNearMisses) {
    const std::string record = object_record();
    const std::string end(80, ' ');
    // Each case pairs an input with the kind expected, with sizes placed just on either side of
    // the edges: a 6 + 8186 = 8192-byte segment is a chain file, while 6 + 8187 = 8193 bytes is a
    // flat image.
    const struct {
        const char *what;
        bytes input;
        input_kind kind;
    } cases[] = {
        {"an image at >A000", image(0xFFFF, 0, 0xA000, 20000), input_kind::flat_image},
        {"an image whose first bytes are printable", image(0x4142, 0x4344, 0xA000, 300, 'x'), input_kind::flat_image},
        {"an 8192-byte image whose length word does not count its data", image(0xFFFF, 100, 0xA000, 8186),
         input_kind::flat_image},
        {"an 8193-byte segment form: too long for one", image(0x0000, 8187, 0xA000, 8187), input_kind::flat_image},
        {"a raw segment, pagesaw's length", image(0x0000, 8186, 0xA000, 8186), input_kind::chain_file},
        {"a raw segment, length counting the header", image(0xFFFF, 106, 0xA000, 100), input_kind::chain_file},
        {"wrapped as PROGRAM", wrapped(0x01, 0, image(0, 100, 0xA000, 100)), input_kind::wrapped_image},
        {"behind a TIFILES header of a data file", wrapped(0x00, 80, text(std::string(160, 'x'))),
         input_kind::data_file},
        {"object code, text records", text(record + ":" + end.substr(1)), input_kind::object_code},
        {"object code, text lines", text(record + "\r\n:\r\n"), input_kind::object_code},
        {"object code behind DIS/FIX 80", wrapped(0x00, 80, text(record + ":" + end.substr(1))),
         input_kind::object_code},
        {"a 0 that starts no module", text("0xyz not object code at all"), input_kind::flat_image},
        {"object code damaged after its module tag", text("00000PROG    bXXXX and worse"), input_kind::object_code},
        {"compressed object code", bytes{0x01, 0x00, 0x10, 'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 0xFF},
         input_kind::object_code},
        {"an assembly source", text("       DEF  START\nSTART  LIMI 0\n       END\n"), input_kind::text},
        {"a source with tabs, CR LF and a final >1A", text("\tAORG >A000\r\n\tEND\r\n\x1A"), input_kind::text},
        {"printable bytes and no line end", text("AAAAAAAAAAAAAAAA"), input_kind::flat_image},
        {"a line end among bytes that are not text", image(0xFFFF, 0x0A0A, 0xA000, 30, 0x0A), input_kind::flat_image},
        {"a DSSD disk image", disk(720, true), input_kind::disk_image},
        {"a 1.44 MB disk image", disk(5760, true), input_kind::disk_image},
        {"a disk's size without its marks", disk(720, false), input_kind::flat_image},
        {"marks in a size no disk has", disk(721, true), input_kind::flat_image},
        {"six bytes", image(0, 0, 0xA000, 0), input_kind::chain_file},
        {"too short for a header", bytes{1, 2, 3}, input_kind::flat_image},
    };
    // The streamed case text names the failing input, since every case runs in the same test.
    for (const auto &c : cases)
        EXPECT_EQ(identify(c.input.data(), c.input.size()), c.kind) << c.what;
}

TEST(Program, DecodingAnInput) {
    const bytes piece = wrapped(0x01, 0, image(0xFFFF, 100, 0xA000, 100));
    bytes short_wrapper = wrapped(0x01, 0, image(0, 100, 0xA000, 100));
    short_wrapper.resize(200);   // says one sector, holds 72 bytes
    // Each case gives the expected message and, for an accepted input, the one region's load
    // address and size; a length word of 256 over 250 data bytes, for example, expects 256 - 6 =
    // 250 bytes.
    const struct {
        const char *what;
        bytes input;
        says expected;
        unsigned load;
        size_t size;
    } cases[] = {
        {"a flat image", image(0xFFFF, 0, 0xA000, 300), says::none, 0xA000, 300},
        {"six bytes: no data", image(0, 0, 0x2000, 0), says::none, 0x2000, 0},
        {"five bytes", bytes(5, 0), says::too_short, 0, 0},
        {"a wrapped image", wrapped(0x01, 0, image(0, 100, 0xC000, 100)), says::none, 0xC000, 100},
        // The length word says what loads; bytes after it do not.
        {"data past the length word", wrapped(0x01, 0, image(0, 100, 0xC000, 250)), says::none, 0xC000, 100},
        {"a length word that counts the header", wrapped(0x01, 0, image(0, 256, 0xC000, 250)), says::none, 0xC000, 250},
        {"a length word past the data: all of it", wrapped(0x01, 0, image(0, 0xFFFF, 0xC000, 250)), says::none, 0xC000,
         250},
        // The flag is the caller's: whether the rest of a chain stands.
        {"a wrapped file that says more follow", piece, says::none, 0xA000, 100},
        {"a wrapper that says more than it holds", short_wrapper, says::wrapped_broken, 0, 0},
    };
    for (const auto &c : cases) {
        program_image program;
        // The second argument is true only when identify() classes the input as wrapped, so the
        // flat-image cases are decoded as they stand.
        const outcome got = decode_image("in", identify(c.input.data(), c.input.size()) == input_kind::wrapped_image,
                                         c.input.data(), c.input.size(), &program);
        EXPECT_EQ(got.message, c.expected) << c.what;
        // A refusal is judged by its message alone; no region is looked at.
        if (!got.ok())
            continue;
        // ASSERT ends the whole test on a wrong count, so regions[0] is never read from an empty
        // list, and any later cases are not run.
        ASSERT_EQ(program.regions.size(), 1U) << c.what;
        EXPECT_EQ(program.regions[0].load, c.load) << c.what;
        EXPECT_EQ(program.regions[0].bytes.size, c.size) << c.what;
    }
}

}   // namespace
