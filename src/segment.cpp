// Segment file layout. Every 16-bit field is unsigned and big-endian.
//
//   offset  size  field
//   ------  ----  ---------------------------------------------------
//        0     1  0x07, TIFILES marker
//        1     7  "TIFILES"
//        8     2  sectors the file's content takes, 256 bytes each
//       10     1  status flags: 0x01, PROGRAM file
//       11     1  records per sector: 0 (a PROGRAM file has none)
//       12     1  end-of-file offset: bytes used in the last sector,
//                 0 when it is full
//       13     1  logical record length: 0
//       14     2  level-3 record count: 0
//       16   112  zero
//   ---- the file's content, as the TI's disk system sees it ----
//      128     2  segment flag: 0xFFFF when another file follows,
//                 0x0000 in the chain's last file
//      130     2  segment length: image bytes that follow (the six
//                 header bytes are not counted; the loader copies
//                 exactly this many)
//      132     2  load address of the first image byte
//      134     n  image bytes, n = 1 .. 8186
//    134+n  fill  zeros up to the end of the last sector
//
// So a file is 128 + 256 * sectors bytes; a full segment (8192 bytes of
// content) is 32 sectors and 8320 bytes on disk.

#include "segment.h"

#include <cstring>

unsigned char header[tifiles_size] = {0x07, 'T', 'I', 'F', 'I', 'L', 'E', 'S'};
unsigned char empty_sector[sector_size];

void write16(unsigned char *out, int32_t value) {
    out[0] = static_cast<unsigned char>((value >> 8) & 0xFF);
    out[1] = static_cast<unsigned char>(value & 0xFF);
}

void generate_header(int32_t sectors, uint8_t eof_offset) {
    header[0] = 0x07;
    std::memset(header + 8, 0, tifiles_size - 8);
    write16(header + 8, sectors);
    header[10] = 0x01;
    header[12] = eof_offset;
}

int32_t sector_count(int data_length) {
    const int total = data_length + ea5_header_size;
    return (total + sector_size - 1) / sector_size;
}

std::vector<segment> plan_segments(const unsigned char *image, long long image_size) {
    std::vector<segment> pieces;
    pieces.reserve(static_cast<size_t>((image_size - ea5_header_size + max_data_length - 1) / max_data_length));
    auto load_address = static_cast<int32_t>(read16(image + 4));
    for (long long offset = ea5_header_size; offset < image_size;) {
        const long long left = image_size - offset;
        const int data_length = static_cast<int>(left > max_data_length ? max_data_length : left);
        pieces.push_back({image + offset, data_length, load_address, offset + data_length == image_size});
        load_address += data_length;
        offset += data_length;
    }
    return pieces;
}

static void segment_header(const segment &seg, unsigned char *ea5) {
    write16(ea5, seg.last ? 0x0000 : 0xFFFF);
    write16(ea5 + 2, seg.data_length);
    write16(ea5 + 4, seg.load_address);
}

bool write_segment(file_fd fd, const segment &seg) {
    const int total = seg.data_length + ea5_header_size;
    const int used = total % sector_size;
    generate_header(sector_count(seg.data_length), static_cast<uint8_t>(used));

    unsigned char ea5[ea5_header_size];
    segment_header(seg, ea5);

    const io_part parts[] = {
        {header, tifiles_size},
        {ea5, ea5_header_size},
        {seg.data, static_cast<size_t>(seg.data_length)},
        {empty_sector, used == 0 ? 0 : static_cast<size_t>(sector_size - used)},
    };
    return write_parts(fd, parts, sizeof parts / sizeof parts[0]);
}

void segment_content(const segment &seg, unsigned char *out) {
    segment_header(seg, out);
    std::memcpy(out + ea5_header_size, seg.data, static_cast<size_t>(seg.data_length));
    const int total = seg.data_length + ea5_header_size;
    std::memset(out + total, 0, static_cast<size_t>(sector_count(seg.data_length) * sector_size - total));
}
