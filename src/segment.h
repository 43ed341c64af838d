// The segment file format: a TIFILES header in front of an Editor/Assembler
// option 5 program segment. Encoding and decoding side by side, no I/O.
// The layout is documented in segment.cpp.
#ifndef PAGESAW_SEGMENT_H
#define PAGESAW_SEGMENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "outcome.h"

constexpr int tifiles_size = 128;         // TIFILES header in front of every file
constexpr int sector_size = 256;          // the disk controller's sector
constexpr int ea5_header_size = 6;        // flag, length, load address; a program
                                          // image's own header is the same six bytes
constexpr int max_data_length = 8186;     // 8192 bytes per segment in all
constexpr int max_segment_sectors = 32;   // a full segment's content
// A segment's flag word: another file follows, or this is the last.
constexpr unsigned more_files_flag = 0xFFFF;
constexpr unsigned last_file_flag = 0x0000;
// What a file takes on a TI disk beyond its content: its file record.
constexpr int file_record_sectors = 1;
constexpr size_t largest_segment_file = tifiles_size + static_cast<size_t>(max_segment_sectors) * sector_size;

// Shared by every segment file of a run, one buffer for the process:
// rebuilt in full right before each file is written (make_pieces), so
// pieces that point at it are made at write time.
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

// A segment file as the pieces it is written from, in order: the TIFILES
// header (in `header`), the segment header, the image bytes, the zero fill
// (from `empty_sector`). The one description of a file's bytes: the folder
// writes these pieces, the disk and the checks copy them.
struct segment_pieces {
    unsigned char ea5[ea5_header_size];
    byte_span part[4];
};
void make_pieces(const segment &seg, segment_pieces *out);

// Copies the file into `out`: whole (largest_segment_file bytes at most),
// or, `content_only`, what follows the TIFILES header, as the TI's disk
// system sees it (sector_count * sector_size bytes). Returns the bytes.
size_t copy_segment_file(const segment &seg, bool content_only, unsigned char *out);

// ---- decoding ----

// Whether `file` starts with the TIFILES marker.
bool has_tifiles_marker(const unsigned char *file, size_t size);

// The 128-byte header in front of a TI file's content on another
// machine, in either form (see segment.cpp): TIFILES, told by its marker,
// or V9T9, the first 128 bytes of the file's descriptor record on a TI
// disk, told by what it holds. Its fields, or `found` false for a file
// behind neither.
struct file_header {
    bool found = false;
    bool v9t9 = false;
    unsigned sectors = 0;
    unsigned flags = 0;
    unsigned records_per_sector = 0;
    unsigned eof_offset = 0;
    unsigned record_length = 0;
};
file_header read_file_header(const unsigned char *file, size_t size);

// The TI name a V9T9 header gives its file, or "" for a file behind none.
std::string v9t9_name(const unsigned char *file, size_t size);

// A V9T9 header whose fields all pass but the file's size, which is not
// what its sector count says (a file cut short, or with bytes after):
// not done, saying so. Done for any other file.
outcome check_v9t9_size(const unsigned char *file, size_t size);

// Whether `file` starts with a whole header of either form.
inline bool is_tifiles(const unsigned char *file, size_t size) { return read_file_header(file, size).found; }

// Status flag bits, in a TIFILES header as in a disk's file record.
constexpr unsigned tifiles_program = 0x01;    // PROGRAM, not a data file
constexpr unsigned tifiles_internal = 0x02;   // INTERNAL, not DISPLAY
constexpr unsigned tifiles_variable = 0x80;   // variable-length records

// Whether a file's status flags make it a PROGRAM file (not internal, not
// variable-length records).
bool is_program(unsigned flags);

// Whether a file's status flags and record length make it DIS/FIX 80, the
// type of object code files.
bool is_dis_fix_80(unsigned flags, unsigned record_length);

// The content length that a sector count and end-of-file offset give.
size_t content_length(int sectors, int eof_offset);

// A TIFILES header at `file` (`size` bytes): whether it says PROGRAM, and
// the length of the content it describes. Not done when it does not hold
// together.
outcome read_tifiles(const unsigned char *file, size_t size, size_t *content_length);

// Whether a file is one of a chain: behind a TIFILES header, or, without
// one, holding what the loader takes for a segment (the first of a chain
// as cross-assemblers write them): any flag (the loader follows every flag
// but >0000), a length word that counts the data after the header (or the
// header too), and at most 8192 bytes. A flat image of that form is one
// segment file already: read as one, it gives the same memory.
bool is_chain_file(const unsigned char *file, size_t size);

// Whether a raw file may be the first file of a chain that is longer than
// its length word (padded to 128-byte blocks, as XMODEM leaves files): a
// flag that says another file follows, and a length word that covers less
// than the file holds. It is one when its next file stands and goes on
// from it; else it is a flat image, as any other file.
bool may_be_padded_segment(const unsigned char *file, size_t size);

// Two conventions for the segment length word exist in stored files:
// pagesaw's (image bytes only) and the one that counts the six header
// bytes too (the E/A SAVE utility and a common cross-assembler).
enum class length_kind { data_only, with_header };

// One segment as read from a file's content.
struct segment_read {
    std::string problem;   // why the loader cannot use it; "" when it can
    unsigned flag = 0;
    unsigned length_word = 0;
    unsigned load = 0;
    length_kind convention = length_kind::data_only;
    const unsigned char *data = nullptr;   // the image bytes it loads
    size_t size = 0;
};

// Reads a file's content (what follows the TIFILES header, or what the
// disk holds, `length` bytes) as one EA5 segment.
segment_read read_segment(const unsigned char *content, size_t length);

#endif
