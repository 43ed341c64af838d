// One segment file: a TIFILES header in front of an Editor/Assembler
// option 5 program segment. The layout is documented in segment.cpp.
#ifndef PAGESAW_SEGMENT_H
#define PAGESAW_SEGMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes.h"
#include "file_io.h"

constexpr int tifiles_size = 128;    // TIFILES header in front of every file
constexpr int sector_size = 256;     // the disk controller's sector
constexpr int ea5_header_size = 6;   // flag, length, load address
constexpr int max_data_length = 8186;  // 8192 bytes per segment in all

// Shared by every segment file of a run; rebuilt in full for each file.
extern unsigned char header[tifiles_size];
// Zero bytes that pad a file to its last sector's end.
extern unsigned char empty_sector[sector_size];

// Fills `header` for a PROGRAM file of `sectors` sectors whose last
// sector holds `eof_offset` bytes (0: the last sector is full).
void generate_header(int32_t sectors, uint8_t eof_offset);


// Sectors that a segment of `data_length` image bytes occupies.
int32_t sector_count(int data_length);

// One piece of an image: what one file of the chain carries.
struct segment {
    const unsigned char *data;   // its image bytes
    int data_length;             // 1 .. max_data_length
    int32_t load_address;        // where its first byte is loaded
    bool last;                   // no other file follows
};

// The pieces of an image of `image_size` bytes (header included), in
// chain order.
std::vector<segment> plan_segments(const unsigned char *image, long long image_size);

// Writes one whole segment file to the open file `fd`.
bool write_segment(file_fd fd, const segment &seg);

// The file's content as the TI's disk system sees it (what follows the
// TIFILES header): segment header, image bytes and zero fill, in
// sector_count(seg.data_length) * sector_size bytes at `out`.
void segment_content(const segment &seg, unsigned char *out);

#endif
