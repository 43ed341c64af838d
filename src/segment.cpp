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
//
// The V9T9 header (xdm99 -9, Classic99's folders) is the first 128 bytes
// of the file's descriptor record on a TI disk (see disk_layout.h) in
// front of the same content:
//   offset  size  field
//        0    10  the file's TI name, padded with spaces
//       10     2  extended record length: 0
//       12     1  status flags, as in a TIFILES header
//       13     1  records per sector
//       14     2  sectors the file's content takes
//       16     1  end-of-file offset
//       17     1  logical record length
//       18   110  the level-3 record count, dates, data chain: not read
// It has no marker: it is told by a TI name in bytes 0-9 (printable ASCII
// but space and ".", padded with spaces), zero in bytes 10-11, known
// status flags, and a sector count that the file's size matches.

#include "segment.h"

#include <algorithm>
#include <cstring>
#include <string>

unsigned char header[tifiles_size] = {0x07, 'T', 'I', 'F', 'I', 'L', 'E', 'S'};
unsigned char empty_sector[sector_size];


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

static void segment_header(const segment &seg, unsigned char *ea5) {
    write16(ea5, static_cast<int32_t>(seg.last ? last_file_flag : more_files_flag));
    write16(ea5 + 2, seg.data_length);
    write16(ea5 + 4, seg.load_address);
}

void make_pieces(const segment &seg, segment_pieces *out) {
    const int total = seg.data_length + ea5_header_size;
    const int used = total % sector_size;
    generate_header(sector_count(seg.data_length), static_cast<uint8_t>(used));
    segment_header(seg, out->ea5);
    out->part[0] = {header, tifiles_size};
    out->part[1] = {out->ea5, ea5_header_size};
    out->part[2] = {seg.data, static_cast<size_t>(seg.data_length)};
    out->part[3] = {empty_sector, used == 0 ? 0 : static_cast<size_t>(sector_size - used)};
}

size_t copy_segment_file(const segment &seg, bool content_only, unsigned char *out) {
    segment_pieces pieces;
    make_pieces(seg, &pieces);
    size_t at = 0;
    for (size_t i = content_only ? 1 : 0; i < 4; ++i) {
        if (pieces.part[i].size > 0)
            std::memcpy(out + at, pieces.part[i].data, pieces.part[i].size);
        at += pieces.part[i].size;
    }
    return at;
}

bool has_tifiles_marker(const unsigned char *file, size_t size) {
    return size >= 8 && file[0] == 0x07 && std::memcmp(file + 1, header + 1, 7) == 0;
}

namespace {

// The status flags a file record may hold: PROGRAM, INTERNAL, protected,
// modified (a backup bit some managers set), variable-length records.
constexpr unsigned known_flags = 0x01 | 0x02 | 0x08 | 0x10 | 0x80;

// The V9T9 header's checks but the size: a TI name, zeros, known flags.
bool has_v9t9_fields(const unsigned char *file, size_t size) {
    if (size < static_cast<size_t>(tifiles_size))
        return false;
    size_t length = 0;
    while (length < 10 && file[length] > 0x20 && file[length] < 0x7F && file[length] != '.')
        ++length;
    for (size_t k = length; k < 10; ++k)
        if (file[k] != ' ')
            return false;
    return length > 0 && read16(file + 10) == 0 && (file[12] & ~known_flags) == 0;
}

// Whether the file holds what the V9T9 header's sector count says:
// whole sectors, or cut at the end of the content.
bool v9t9_size_fits(const unsigned char *file, size_t size) {
    const unsigned sectors = read16(file + 14);
    const size_t held = size - tifiles_size;
    return sectors > 0 && (held == static_cast<size_t>(sectors) * sector_size ||
                           held == content_length(static_cast<int>(sectors), file[16]));
}

bool is_v9t9(const unsigned char *file, size_t size) {
    return has_v9t9_fields(file, size) && v9t9_size_fits(file, size);
}

}   // namespace

file_header read_file_header(const unsigned char *file, size_t size) {
    // Where each form keeps the fields (see above).
    struct layout {
        size_t sectors, flags, records_per_sector, eof_offset, record_length;
    };
    static constexpr layout tifiles_fields{8, 10, 11, 12, 13};
    static constexpr layout v9t9_fields{14, 12, 13, 16, 17};
    file_header h;
    if (size < static_cast<size_t>(tifiles_size))
        return h;
    h.v9t9 = !has_tifiles_marker(file, size);
    if (h.v9t9 && !is_v9t9(file, size))
        return file_header();
    const layout &at = h.v9t9 ? v9t9_fields : tifiles_fields;
    h.found = true;
    h.sectors = read16(file + at.sectors);
    h.flags = file[at.flags];
    h.records_per_sector = file[at.records_per_sector];
    h.eof_offset = file[at.eof_offset];
    h.record_length = file[at.record_length];
    return h;
}

std::string v9t9_name(const unsigned char *file, size_t size) {
    const file_header h = read_file_header(file, size);
    if (!h.found || !h.v9t9)
        return "";
    const auto *first = reinterpret_cast<const char *>(file);
    return std::string(first, std::find(first, first + 10, ' '));
}

outcome check_v9t9_size(const unsigned char *file, size_t size) {
    if (!has_v9t9_fields(file, size) || v9t9_size_fits(file, size))
        return done();
    return failure("header says " + std::to_string(read16(file + 14)) + " sectors, holds " +
                   std::to_string(size - tifiles_size) + " bytes");
}

bool is_program(unsigned flags) {
    return (flags & (tifiles_program | tifiles_internal | tifiles_variable)) == tifiles_program;
}

bool is_dis_fix_80(unsigned flags, unsigned record_length) {
    return (flags & (tifiles_program | tifiles_internal | tifiles_variable)) == 0 && record_length == 80;
}

size_t content_length(int sectors, int eof_offset) {
    if (sectors <= 0)
        return 0;
    const int unused = eof_offset == 0 ? 0 : sector_size - eof_offset;
    return static_cast<size_t>(sectors) * sector_size - static_cast<size_t>(unused);
}

outcome read_tifiles(const unsigned char *file, size_t size, size_t *length) {
    *length = 0;
    const file_header h = read_file_header(file, size);
    if (!h.found)
        return failure("not a PROGRAM file (no TIFILES header)");
    if (!is_program(h.flags))
        return failure("not a PROGRAM file");
    const int sectors = static_cast<int>(h.sectors);
    *length = content_length(sectors, static_cast<int>(h.eof_offset));
    // Padded to whole sectors, or cut at the end of the content: both are
    // found in stored files.
    const size_t held = size - tifiles_size;
    if (held < *length || held > static_cast<size_t>(sectors) * sector_size)
        return failure("header says " + std::to_string(sectors) + " sectors, holds " + std::to_string(held) + " bytes");
    return done();
}

bool is_chain_file(const unsigned char *file, size_t size) {
    if (has_tifiles_marker(file, size) || read_file_header(file, size).found)
        return true;
    if (size < static_cast<size_t>(ea5_header_size) || size > static_cast<size_t>(max_data_length) + ea5_header_size)
        return false;
    const size_t length = read16(file + 2);
    return length == size - ea5_header_size || length == size;
}

bool may_be_padded_segment(const unsigned char *file, size_t size) {
    if (has_tifiles_marker(file, size) || read_file_header(file, size).found ||
        size <= static_cast<size_t>(ea5_header_size) ||
        size > static_cast<size_t>(max_data_length) + ea5_header_size + sector_size)
        return false;
    const size_t length = read16(file + 2);
    return read16(file) != last_file_flag && length > 0 && length + ea5_header_size < size;
}

segment_read read_segment(const unsigned char *content, size_t length) {
    segment_read seg;
    if (length < static_cast<size_t>(ea5_header_size)) {
        seg.problem = "too short for a segment header";
        return seg;
    }
    seg.flag = read16(content);
    seg.length_word = read16(content + 2);
    seg.load = read16(content + 4);
    const size_t held = length - ea5_header_size;
    size_t loaded = seg.length_word;
    if (loaded <= held) {
        seg.convention = length_kind::data_only;
    } else if (loaded <= held + ea5_header_size) {
        seg.convention = length_kind::with_header;
        loaded = held;
    } else {
        seg.problem = "length word " + std::to_string(seg.length_word) + " > " + std::to_string(held) + " data bytes";
        return seg;
    }
    seg.data = content + ea5_header_size;
    seg.size = loaded;
    return seg;
}
