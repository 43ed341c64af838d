// TI disk image layout (the "sector dump" or V9T9 form). Sector n is at
// byte 256 * n; the image is nothing but its sectors. Every 16-bit field
// is big-endian unless said otherwise.
//
// Sector 0, the volume information block:
//   offset  size  field
//   ------  ----  ---------------------------------------------------
//        0    10  volume name, padded with spaces
//       10     2  total sectors on the disk
//       12     1  sectors per track
//       13     3  "DSK"
//       16     1  protection: "P" protected, " " not
//       17     1  tracks per side
//       18     1  sides
//       19     1  density: 1 single, 2 double, 3 high
//       20    36  reserved, zero
//       56   200  allocation bitmap: sector s is bit s % 8 (least
//                 significant first) of byte 56 + s / 8; 1 = used.
//                 Bits past the end of the disk are 1.
//
// Sector 1, the file index: the sector numbers of the file descriptor
// records, sorted by their padded names, ended by 0; at most 127 as the
// TI's disk controller writes it. Disk managers write all 128 words, and
// leave words after a 0; every non-zero word is a file (imgtool lists
// them all), so each is read and kept, and none is ever dropped.
//
// A file descriptor record, one sector:
//        0    10  file name, padded with spaces
//       10     2  extended record length: 0
//       12     1  status flags: 0x01 PROGRAM, 0x02 internal, 0x08
//                 protected, 0x80 variable-length records
//       13     1  records per sector: 0 for a PROGRAM file
//       14     2  sectors the file's content takes
//       16     1  end-of-file offset: bytes used in the last sector, 0
//                 when it is full
//       17     1  logical record length: 0
//       18     2  level-3 record count, little-endian: 0
//       20     4  created: time word, date word
//       24     4  updated: time word, date word
//       28   228  data chain: 3-byte entries b0 b1 b2, each a run of
//                 sectors from start = b0 | (b1 & 0x0F) << 8 up to the
//                 file-relative sector last = b1 >> 4 | b2 << 4; an
//                 all-zero entry ends it. 76 entries at most.
// A time word is hour << 11 | minute << 5 | second / 2; a date word is
// (year % 100) << 9 | month << 5 | day.
//
// A blank disk has sector 1 zero, sectors 2 on filled with 0xE5, and
// sectors 0 and 1 marked used. These images have one sector per
// allocation unit, which the 200 bitmap bytes allow up to 1600 sectors.
//
// The content of a PROGRAM file on the disk is exactly what follows the
// TIFILES header in a segment file: the same sectors, the same end-of-file
// offset, so that a file moves between a folder and a disk byte for byte.
#ifndef PAGESAW_DISK_LAYOUT_H
#define PAGESAW_DISK_LAYOUT_H

#include <algorithm>
#include <cstring>
#include <string>

#include "disk_image.h"
#include "segment.h"

constexpr int vib_name = 0;
constexpr int vib_total = 10;
constexpr int vib_per_track = 12;
constexpr int vib_dsk = 13;
constexpr int vib_protection = 16;
constexpr int vib_tracks = 17;
constexpr int vib_sides = 18;
constexpr int vib_density = 19;
constexpr int vib_bitmap = 56;

constexpr int fdr_name = 0;
constexpr int fdr_flags = 12;
constexpr int fdr_sectors = 14;
constexpr int fdr_eof = 16;
constexpr int fdr_record_length = 17;
constexpr int fdr_created = 20;
constexpr int fdr_updated = 24;
constexpr int fdr_chain = 28;
constexpr int chain_entries = (sector_size - fdr_chain) / 3;

constexpr int index_words = sector_size / 2;
constexpr int most_files = 127;   // what the controller can hold and find
constexpr int name_size = 10;
constexpr int flag_program = 0x01;
constexpr int flag_protected = 0x08;
// Data goes from here up first, leaving room below for records.
constexpr int first_data_sector = 34;

inline const unsigned char *sector(const unsigned char *disk, int s) {
    return disk + static_cast<size_t>(s) * sector_size;
}
inline unsigned char *sector(unsigned char *disk, int s) { return disk + static_cast<size_t>(s) * sector_size; }

inline bool bitmap_used(const unsigned char *disk, int s) {
    const auto u = static_cast<unsigned>(s);
    return (disk[vib_bitmap + (u >> 3)] >> (u & 7)) & 1;
}

// A file record's name without its padding.
inline std::string record_name(const unsigned char *fdr) {
    const unsigned char *name = fdr + fdr_name;
    return {reinterpret_cast<const char *>(name), static_cast<size_t>(std::find(name, name + name_size, ' ') - name)};
}

// `name` as a record holds it: padded with spaces to 10 bytes.
inline void padded(const std::string &name, unsigned char out[name_size]) {
    std::memset(out, ' ', name_size);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), name_size), out);
}

// The record of the file named `name` on a checked disk, or nullptr.
const disk_entry *entry_named(const unsigned char *disk, const disk_catalog &catalog, const std::string &name);

#endif
