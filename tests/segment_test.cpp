/*
 * Tests the segment writer through what it leaves on disk. written_segment creates a file in a
 * scratch folder, builds a segment's pieces with make_pieces, writes them with write_parts and
 * returns the file's bytes. The tests then decode those bytes with support's own read_segment.
 * They check write16's byte order, how the layout follows the data length, one file byte for byte,
 * and that a header written earlier leaves nothing behind in the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "file_io.h"
#include "segment.h"
#include "support.h"

namespace {

// Uses EXPECT rather than ASSERT, so a failed step is reported but the helper still returns
// whatever was read back.
bytes written_segment(const temp_dir &dir, const char *name, bool last, int32_t load, const bytes &data) {
    file_fd fd = -1;
    folder_ref folder;
    EXPECT_TRUE(open_folder(dir.path, &folder).ok());
    EXPECT_TRUE(create_at(folder, name, &fd).ok());
    close_folder(folder);
    const segment seg{reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()), load, last};
    segment_pieces pieces;
    make_pieces(seg, &pieces);
    EXPECT_TRUE(write_parts(fd, pieces.part, 4).ok());
    EXPECT_TRUE(close_file(fd).ok());
    return read_file(dir / name);
}

// Bytes step by 13 from 0x80 (0x80, 0x8D, 0x9A, ...) and wrap modulo 256, so a shifted or cut copy
// of the data does not compare equal.
bytes pattern(size_t n) {
    bytes data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(0x80 + i * 13);
    return data;
}

// Only the low 16 bits are written, high byte first: 0x1FFFE gives FF FE and -1 gives FF FF.
TEST(Segment, Write16IsBigEndianLow16Bits) {
    const struct {
        int32_t value;
        unsigned char hi, lo;
    } cases[] = {
        {0x0000, 0x00, 0x00}, {0x00FF, 0x00, 0xFF},  {0xA000, 0xA0, 0x00},
        {0xFFFF, 0xFF, 0xFF}, {0x1FFFE, 0xFF, 0xFE}, {-1, 0xFF, 0xFF},
    };
    for (const auto &c : cases) {
        // The third byte is a sentinel that shows whether write16 touched more than two bytes.
        unsigned char out[3] = {0x55, 0x55, 0x55};
        write16(out, c.value);
        EXPECT_EQ(out[0], c.hi) << c.value;
        EXPECT_EQ(out[1], c.lo) << c.value;
        EXPECT_EQ(out[2], 0x55) << "wrote past two bytes";
    }
}

TEST(Segment, LayoutFollowsDataLength) {
    const struct {
        int data_length;
        unsigned sectors, eof_offset, fill;
        size_t file_size;
    } cases[] = {
        {1, 1, 7, 249, 384},   {100, 1, 106, 150, 384}, {250, 1, 0, 0, 384},      {251, 2, 1, 255, 640},
        {256, 2, 6, 250, 640}, {8186, 32, 0, 0, 8320},  {8185, 32, 255, 1, 8320}, {4090, 16, 0, 0, 4224},
    };
    temp_dir dir;
    // Each size follows from the data plus the 6 segment header bytes. For 251 bytes that makes
    // 257: 2 sectors, offset 257 % 256 = 1, a file of 128 + 2 * 256 = 640 bytes and 640 - 134 -
    // 251 = 255 fill bytes.
    for (const auto &c : cases) {
        const bytes data = pattern(static_cast<size_t>(c.data_length));
        const std::string name = "S" + std::to_string(c.data_length);
        const bytes file = written_segment(dir, name.c_str(), false, 0xB000, data);
        EXPECT_EQ(sector_count(c.data_length), static_cast<int32_t>(c.sectors));
        EXPECT_EQ(tifiles_size + sector_size * sector_count(c.data_length), static_cast<long>(c.file_size));
        ASSERT_EQ(file.size(), c.file_size) << c.data_length;
        segment_file seg;
        ASSERT_EQ(read_segment(file, &seg), "") << c.data_length;
        EXPECT_EQ(seg.sectors, c.sectors) << c.data_length;
        EXPECT_EQ(seg.eof_offset, c.eof_offset) << c.data_length;
        EXPECT_EQ(seg.flag, 0xFFFFu);
        EXPECT_EQ(seg.length, static_cast<unsigned>(c.data_length));
        EXPECT_EQ(seg.load, 0xB000u);
        EXPECT_EQ(seg.data, data);
        // 134 is the 128-byte header plus the flag, length and load words stored at offset 128.
        EXPECT_EQ(file.size() - 134 - data.size(), c.fill) << c.data_length;
    }
}

TEST(Segment, LastSegmentOfHundredBytesByteForByte) {
    temp_dir dir;
    const bytes data = pattern(100);
    const bytes file = written_segment(dir, "LAST", true, 0xA000, data);
    // Sector count 1, flags 0x01, then end-of-file offset 0x6A = 106, which is 100 data bytes plus
    // 6. After zeros to 128 come flag 0x0000 for a last segment, length 0x0064 and load 0xA000.
    bytes expected("\x07TIFILES\x00\x01\x01\x00\x6A", 13);
    expected.resize(128, '\0');
    expected += bytes("\x00\x00\x00\x64\xA0\x00", 6);
    expected += data;
    expected.resize(384, '\0');
    EXPECT_EQ(file, expected);
}

TEST(Segment, EachHeaderIsBuiltAfresh) {
    // A full file leaves sector count 32 and offset 0; a one-sector file
    // written next must carry none of it, nor anything planted in the
    // shared header's spare bytes.
    temp_dir dir;
    written_segment(dir, "A", false, 0x2000, pattern(8186));
    for (int i = 13; i < tifiles_size; ++i)
        header[i] = 0xEE;
    const bytes file = written_segment(dir, "B", true, 0x3FFA, pattern(6));
    segment_file seg;
    ASSERT_EQ(read_segment(file, &seg), "");
    EXPECT_EQ(seg.sectors, 1u);
    // 6 data bytes plus the 6-byte segment header make 12: one sector, offset 12.
    EXPECT_EQ(seg.eof_offset, 12u);
    EXPECT_EQ(seg.flag, 0u);
    EXPECT_EQ(seg.load, 0x3FFAu);
}

}   // namespace
