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
// offset.
#include "disk_image.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <numeric>

#include "chain_reader.h"
#include "naming.h"

namespace {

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

const disk_geometry geometries[] = {
    {"sssd", 360, 9, 40, 1, 1},
    {"dssd", 720, 9, 40, 2, 1},
    {"ssdd", 640, 16, 40, 1, 2},
    {"dsdd16", 1280, 16, 40, 2, 2},
    {"dsdd", 1440, 18, 40, 2, 2},
    {"dshd", 1600, 20, 40, 2, 3},
};


const unsigned char *sector(const unsigned char *disk, int s) { return disk + static_cast<size_t>(s) * sector_size; }
unsigned char *sector(unsigned char *disk, int s) { return disk + static_cast<size_t>(s) * sector_size; }


// Reads a record's data chain. Not done when it does not hold together:
// a run outside the disk, file-relative sectors that do not rise, or a
// length other than the record's sector count.
result read_runs(const unsigned char *fdr, int total, std::vector<sector_run> *runs) {
    runs->clear();
    const int sectors = static_cast<int>(read16(fdr + fdr_sectors));
    int next = 0;   // the file-relative sector the next run starts at
    for (int e = 0; e < chain_entries; ++e) {
        const unsigned char *entry = fdr + fdr_chain + 3 * static_cast<size_t>(e);
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0)
            break;
        const int start = entry[0] | (entry[1] & 0x0F) << 8;
        const int last = entry[1] >> 4 | entry[2] << 4;
        if (last < next)
            return failure("a data chain that runs backwards");
        const int count = last - next + 1;
        if (start < 2 || start + count > total)
            return failure("a data chain pointing outside the disk");
        runs->push_back({start, count});
        next = last + 1;
    }
    if (next != sectors)
        return failure("a data chain that does not match its file's size");
    return done();
}


// Reads the index and every record, checking that no sector is claimed
// twice. `claimed` gets every sector the volume, index, records and data
// take.
result read_catalog(const unsigned char *disk, int total, disk_catalog *catalog) {
    std::vector<disk_entry> *files = &catalog->files;
    std::vector<char> *claimed = &catalog->claimed;
    files->clear();
    claimed->assign(static_cast<size_t>(total), false);
    (*claimed)[0] = (*claimed)[1] = true;
    const auto claim = [&](int s) {
        if ((*claimed)[static_cast<size_t>(s)])
            return failure("two files claiming sector " + std::to_string(s));
        (*claimed)[static_cast<size_t>(s)] = true;
        return done();
    };
    const unsigned char *index = sector(disk, 1);
    for (int i = 0; i < index_words; ++i) {
        const int fdr = static_cast<int>(read16(index + 2 * static_cast<size_t>(i)));
        if (fdr == 0)
            continue;
        if (fdr < 2 || fdr >= total)
            return failure("an index entry pointing outside the disk");
        result claimed_record = claim(fdr);
        if (!claimed_record.ok())
            return claimed_record;
        disk_entry f{fdr, {}};
        result runs = read_runs(sector(disk, fdr), total, &f.runs);
        if (!runs.ok())
            return runs;
        for (const sector_run &r : f.runs)
            for (int s = r.start; s < r.start + r.count; ++s) {
                result claimed_data = claim(s);
                if (!claimed_data.ok())
                    return claimed_data;
            }
        files->push_back(f);
    }
    return done();
}

bool bitmap_used(const unsigned char *disk, int s) {
    const auto u = static_cast<unsigned>(s);
    return (disk[vib_bitmap + (u >> 3)] >> (u & 7)) & 1;
}

void set_bitmap(unsigned char *disk, int s, bool used) {
    const auto u = static_cast<unsigned>(s);
    const unsigned at = vib_bitmap + (u >> 3);
    const unsigned bit = 1U << (u & 7);
    disk[at] = static_cast<unsigned char>(used ? disk[at] | bit : disk[at] & ~bit);
}

// A file record's name without its padding.
std::string record_name(const unsigned char *fdr) {
    const unsigned char *name = fdr + fdr_name;
    return {reinterpret_cast<const char *>(name), static_cast<size_t>(std::find(name, name + name_size, ' ') - name)};
}

void padded(const std::string &name, unsigned char out[name_size]) {
    std::memset(out, ' ', name_size);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), name_size), out);
}

// The first run of `count` free sectors from `from` up to `to`, or -1.
int contiguous(const std::vector<char> &free, int count, int from, int to) {
    int length = 0;
    for (int s = from; s < to; ++s) {
        length = free[static_cast<size_t>(s)] ? length + 1 : 0;
        if (length == count)
            return s - count + 1;
    }
    return -1;
}

// `count` free sectors in order from 34 up, then from 2, as runs.
bool scattered(const std::vector<char> &free, int count, std::vector<sector_run> *runs) {
    const int total = static_cast<int>(free.size());
    int left = count;
    std::vector<int> order;
    for (int s = first_data_sector; s < total; ++s)
        order.push_back(s);
    for (int s = 2; s < std::min(first_data_sector, total); ++s)
        order.push_back(s);
    for (const int s : order) {
        if (left == 0)
            break;
        if (!free[static_cast<size_t>(s)])
            continue;
        if (!runs->empty() && runs->back().start + runs->back().count == s)
            ++runs->back().count;
        else
            runs->push_back({s, 1});
        --left;
    }
    return left == 0 && runs->size() <= static_cast<size_t>(chain_entries);
}

}  // namespace

bool take_data(std::vector<char> &free, int count, std::vector<sector_run> *runs) {
    const int total = static_cast<int>(free.size());
    runs->clear();
    int start = contiguous(free, count, std::min(first_data_sector, total), total);
    if (start < 0)
        start = contiguous(free, count, 2, total);
    if (start >= 0)
        runs->push_back({start, count});
    else if (!scattered(free, count, runs))
        return false;
    for (const sector_run &r : *runs)
        for (int s = r.start; s < r.start + r.count; ++s)
            free[static_cast<size_t>(s)] = false;
    return true;
}

namespace {

void write_chain(unsigned char *fdr, const std::vector<sector_run> &runs) {
    std::memset(fdr + fdr_chain, 0, static_cast<size_t>(sector_size - fdr_chain));
    int last = -1;
    for (size_t e = 0; e < runs.size(); ++e) {
        last += runs[e].count;
        unsigned char *entry = fdr + fdr_chain + 3 * e;
        entry[0] = static_cast<unsigned char>(runs[e].start & 0xFF);
        entry[1] = static_cast<unsigned char>((runs[e].start >> 8 & 0x0F) | (last & 0x0F) << 4);
        entry[2] = static_cast<unsigned char>(last >> 4 & 0xFF);
    }
}


}  // namespace

bool unsupported_disk_size(unsigned long long bytes) {
    return bytes == 2880ULL * sector_size || bytes == 5760ULL * sector_size;
}

bool has_disk_marks(const unsigned char *bytes, size_t size) {
    const bool standard = size % sector_size == 0 &&
                          std::any_of(std::begin(geometries), std::end(geometries), [&](const disk_geometry &g) {
                              return static_cast<size_t>(g.sectors) * sector_size == size;
                          });
    return (standard || unsupported_disk_size(size)) && std::memcmp(bytes + vib_dsk, "DSK", 3) == 0;
}

std::string disk_sizes_text() {
    std::vector<int> sizes;
    std::transform(std::begin(geometries), std::end(geometries), std::back_inserter(sizes),
                   [](const disk_geometry &g) { return g.sectors; });
    std::sort(sizes.begin(), sizes.end());
    std::string text;
    for (const int s : sizes)
        text += (text.empty() ? "" : " ") + std::to_string(s);
    return text;
}

bool find_geometry(const std::string &size, disk_geometry *out) {
    // Any case: xdm99 and imgtool users write DSSD.
    std::string lower = size;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const disk_geometry *found = std::find_if(std::begin(geometries), std::end(geometries), [&](const disk_geometry &g) {
        return lower == g.name || lower == std::to_string(g.sectors);
    });
    if (found == std::end(geometries))
        return false;
    *out = *found;
    return true;
}

std::string volume_name(const std::string &path) {
    std::string stem = take_apart(path).stem;
    str_toupper(stem);
    std::string name;
    for (const char c : stem)
        if (c >= '!' && c <= '~' && name.size() < name_size)
            name += c;
    return name;
}

void format_disk(unsigned char *disk, const disk_geometry &g, const std::string &volume) {
    std::memset(disk, 0, 2 * static_cast<size_t>(sector_size));
    // In fixed 256-byte pieces, which compile to plain vector stores: one
    // long fill would be a byte-counting string instruction.
    for (int s = 2; s < g.sectors; ++s)
        std::memset(sector(disk, s), 0xE5, sector_size);
    padded(volume, disk + vib_name);
    write16(disk + vib_total, g.sectors);
    disk[vib_per_track] = static_cast<unsigned char>(g.per_track);
    std::copy_n("DSK", 3, disk + vib_dsk);
    disk[vib_protection] = ' ';
    disk[vib_tracks] = static_cast<unsigned char>(g.tracks);
    disk[vib_sides] = static_cast<unsigned char>(g.sides);
    disk[vib_density] = static_cast<unsigned char>(g.density);
    set_bitmap(disk, 0, true);
    set_bitmap(disk, 1, true);
    for (int s = g.sectors; s < most_disk_sectors; ++s)
        set_bitmap(disk, s, true);
}

disk_problem check_disk(const unsigned char *disk, size_t size, disk_catalog *catalog) {
    catalog->files.clear();
    catalog->claimed.clear();
    const size_t sectors = size / sector_size;
    if (unsupported_disk_size(size))
        return {disk_status::too_large, ""};
    const bool standard = size % sector_size == 0 &&
                          std::any_of(std::begin(geometries), std::end(geometries),
                                      [&](const disk_geometry &g) { return static_cast<size_t>(g.sectors) == sectors; });
    if (!standard)
        return {disk_status::not_a_disk, "no TI disk has its size"};
    if (std::memcmp(disk + vib_dsk, "DSK", 3) != 0)
        return {disk_status::not_a_disk, "no \"DSK\" in its first sector"};
    const int total = static_cast<int>(read16(disk + vib_total));
    if (static_cast<size_t>(total) != sectors)
        return {disk_status::not_a_disk, "its sector count is not its size"};
    if (disk[vib_per_track] * disk[vib_tracks] * disk[vib_sides] != total)
        return {disk_status::not_a_disk, "its geometry does not add up"};
    const result read = read_catalog(disk, total, catalog);
    if (!read.ok()) {
        catalog->files.clear();
        return {disk_status::not_a_disk, read.problem};
    }
    return {disk_status::ok, ""};
}

namespace {

// Every sector the files take: records and data.
std::vector<char> sectors_of(const std::vector<disk_entry> &files, int total) {
    std::vector<char> taken(static_cast<size_t>(total), false);
    for (const disk_entry &f : files) {
        taken[static_cast<size_t>(f.fdr)] = true;
        for (const sector_run &r : f.runs)
            for (int s = r.start; s < r.start + r.count; ++s)
                taken[static_cast<size_t>(s)] = true;
    }
    return taken;
}

// Where one new file of the chain goes.
struct new_file {
    const std::string *name;
    const segment *seg;
    std::array<unsigned char, 4> created;   // the replaced file's, or the stamp
    int fdr = 0;
    std::vector<sector_run> data;
};

// Writes a new file's record and data into the sectors taken for it.
void write_file(unsigned char *disk, const new_file &file, const unsigned char stamp[4]) {
    unsigned char *fdr = sector(disk, file.fdr);
    std::memset(fdr, 0, sector_size);
    padded(*file.name, fdr + fdr_name);
    fdr[fdr_flags] = flag_program;
    write16(fdr + fdr_sectors, sector_count(file.seg->data_length));
    fdr[fdr_eof] = static_cast<unsigned char>((file.seg->data_length + ea5_header_size) % sector_size);
    std::copy_n(file.created.begin(), 4, fdr + fdr_created);
    std::copy_n(stamp, 4, fdr + fdr_updated);
    write_chain(fdr, file.data);
    set_bitmap(disk, file.fdr, true);
    unsigned char content[max_segment_sectors * sector_size];
    copy_segment_file(*file.seg, true, content);
    size_t at = 0;
    for (const sector_run &r : file.data) {
        for (int s = r.start; s < r.start + r.count; ++s, ++at) {
            std::copy_n(content + at * sector_size, sector_size, sector(disk, s));
            set_bitmap(disk, s, true);
        }
    }
}

// Sorts the files of the disk into those that stay and those the chain
// replaces (keeping their created stamps). Refused: a protected file.
// The record of the file named `name`, or nullptr.
const disk_entry *entry_named(const unsigned char *disk, const disk_catalog &catalog, const std::string &name) {
    if (name.size() > static_cast<size_t>(name_size))
        return nullptr;
    unsigned char wanted[name_size];
    padded(name, wanted);
    for (const disk_entry &f : catalog.files)
        if (std::memcmp(sector(disk, f.fdr) + fdr_name, wanted, name_size) == 0)
            return &f;
    return nullptr;
}

// The names of the files the older chain at `first` reaches beyond
// `names`, following it as the loader does, while a file is a PROGRAM file
// with content that is not protected.
std::vector<std::string> older_tail(const unsigned char *disk, const disk_catalog &catalog,
                                    const std::vector<std::string> &names) {
    std::vector<std::string> tail;
    for (const chain_link &link : read_disk_chain(disk, catalog, names.front()).links) {
        const disk_entry *f = entry_named(disk, catalog, link.name);
        if (f == nullptr)
            break;
        const unsigned char *fdr = sector(disk, f->fdr);
        if (!is_program(fdr[fdr_flags]) || (fdr[fdr_flags] & flag_protected) || f->runs.empty())
            break;
        if (std::find(names.begin(), names.end(), link.name) == names.end())
            tail.push_back(link.name);
    }
    return tail;
}

disk_problem match_names(const unsigned char *disk, const disk_catalog &catalog, std::vector<new_file> &chain,
                         const std::vector<std::string> &tail, std::vector<disk_entry> *kept,
                         std::vector<disk_entry> *replaced) {
    std::vector<unsigned char> wanted(chain.size() * name_size);
    for (size_t k = 0; k < chain.size(); ++k)
        padded(*chain[k].name, &wanted[k * name_size]);
    for (const disk_entry &f : catalog.files) {
        const unsigned char *fdr = sector(disk, f.fdr);
        size_t k = 0;
        while (k < chain.size() && std::memcmp(fdr + fdr_name, &wanted[k * name_size], name_size) != 0)
            ++k;
        if (k == chain.size()) {
            // The rest of the older chain goes with it.
            if (std::find(tail.begin(), tail.end(), record_name(fdr)) != tail.end())
                replaced->push_back(f);
            else
                kept->push_back(f);
            continue;
        }
        if (fdr[fdr_flags] & flag_protected)
            return {disk_status::protected_file, *chain[k].name};
        // Pagesaw replaces programs; a text or data file at the name stays.
        if (!is_program(fdr[fdr_flags]))
            return {disk_status::not_a_program,
                    *chain[k].name + "\n" + file_type(fdr[fdr_flags], fdr[fdr_record_length])};
        // Copied now: the sector it stands in may be rewritten.
        std::copy_n(fdr + fdr_created, 4, chain[k].created.begin());
        replaced->push_back(f);
    }
    // An index a disk manager filled to all 128 words stays as full, no
    // fuller.
    const int limit = std::max(most_files, static_cast<int>(catalog.files.size()));
    if (kept->size() + chain.size() > static_cast<size_t>(limit)) {
        const int room = std::max(0, limit - static_cast<int>(kept->size()));
        return {disk_status::no_room, "room for " + std::to_string(room) + (room == 1 ? " more file" : " more files") +
                                          " in the index, " + std::to_string(chain.size()) + " needed"};
    }
    return {disk_status::ok, ""};
}

// Takes the sectors for every new file out of `free`: records the first
// free sectors from 2, data the rest. Refused: not enough room.
disk_problem place_files(std::vector<char> &free, std::vector<new_file> &chain) {
    const int total = static_cast<int>(free.size());
    const int free_count = static_cast<int>(std::count(free.begin(), free.end(), 1));
    const int needed = std::accumulate(chain.begin(), chain.end(), 0, [](int sum, const new_file &f) {
        return sum + 1 + sector_count(f.seg->data_length);
    });
    if (needed > free_count)
        return {disk_status::no_room, std::to_string(free_count) + " free sectors, " + std::to_string(needed) +
                                          " needed"};
    size_t k = 0;
    for (int s = 2; s < total && k < chain.size(); ++s) {
        if (free[static_cast<size_t>(s)]) {
            chain[k++].fdr = s;
            free[static_cast<size_t>(s)] = 0;
        }
    }
    for (new_file &f : chain)
        if (!take_data(free, sector_count(f.seg->data_length), &f.data))
            return {disk_status::no_room, "the free sectors are too scattered for \"" + *f.name + "\""};
    return {disk_status::ok, ""};
}

// Writes the index: the records of `kept` and of the new files, sorted by
// padded name.
void write_index(unsigned char *disk, const std::vector<disk_entry> &kept, const std::vector<new_file> &chain) {
    std::vector<int> index(kept.size() + chain.size());
    const auto end = std::transform(kept.begin(), kept.end(), index.begin(), [](const disk_entry &f) { return f.fdr; });
    std::transform(chain.begin(), chain.end(), end, [](const new_file &f) { return f.fdr; });
    std::sort(index.begin(), index.end(), [&](int a, int b) {
        return std::memcmp(sector(disk, a) + fdr_name, sector(disk, b) + fdr_name, name_size) < 0;
    });
    unsigned char record[sector_size] = {};
    for (size_t i = 0; i < index.size(); ++i)
        write16(record + 2 * i, index[i]);
    std::copy_n(record, sector_size, sector(disk, 1));
}

}  // namespace

disk_problem put_chain(unsigned char *disk, size_t size, const disk_catalog &catalog,
                       const std::vector<std::string> &names, const std::vector<segment> &segments,
                       const unsigned char stamp[4], std::vector<std::string> *removed) {
    removed->clear();
    const int total = static_cast<int>(size / sector_size);
    if (disk[vib_protection] == 'P')
        return {disk_status::protected_disk, ""};
    std::vector<new_file> chain(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        chain[k].name = &names[k];
        chain[k].seg = &segments[k];
        std::copy_n(stamp, 4, chain[k].created.begin());
    }
    std::vector<disk_entry> kept;
    std::vector<disk_entry> replaced;
    const std::vector<std::string> tail =
        names.empty() ? std::vector<std::string>() : older_tail(disk, catalog, names);
    disk_problem matched = match_names(disk, catalog, chain, tail, &kept, &replaced);
    if (matched.what != disk_status::ok)
        return matched;

    // A sector is free when neither the bitmap nor any file that stays
    // claims it.
    const std::vector<char> freed = sectors_of(replaced, total);
    std::vector<char> free(static_cast<size_t>(total));
    for (int s = 0; s < total; ++s) {
        const size_t i = static_cast<size_t>(s);
        free[i] = static_cast<char>(freed[i] != 0 || (catalog.claimed[i] == 0 && !bitmap_used(disk, s)));
    }
    disk_problem placed = place_files(free, chain);
    if (placed.what != disk_status::ok)
        return placed;

    // Nothing can fail from here on: write.
    for (int s = 0; s < total; ++s)
        if (freed[static_cast<size_t>(s)])
            set_bitmap(disk, s, false);
    for (const new_file &f : chain)
        write_file(disk, f, stamp);
    write_index(disk, kept, chain);
    *removed = tail;
    return {disk_status::ok, ""};
}

disk_file find_disk_file(const unsigned char *disk, const disk_catalog &catalog, const std::string &name) {
    disk_file file{false, 0, 0, 0, {}};
    if (name.size() > static_cast<size_t>(name_size))
        return file;
    unsigned char wanted[name_size];
    padded(name, wanted);
    for (const disk_entry &f : catalog.files) {
        const unsigned char *fdr = sector(disk, f.fdr);
        if (std::memcmp(fdr + fdr_name, wanted, name_size) != 0)
            continue;
        file.found = true;
        file.flags = fdr[fdr_flags];
        file.sectors = static_cast<int>(read16(fdr + fdr_sectors));
        file.eof_offset = fdr[fdr_eof];
        for (const sector_run &r : f.runs)
            file.content.insert(file.content.end(), sector(disk, r.start), sector(disk, r.start + r.count));
        break;
    }
    return file;
}

std::string name_in_other_case(const unsigned char *disk, const disk_catalog &catalog, const std::string &name) {
    std::string wanted = name;
    str_toupper(wanted);
    for (const disk_entry &f : catalog.files) {
        const unsigned char *fdr = sector(disk, f.fdr);
        std::string there = record_name(fdr);
        std::string upper = there;
        str_toupper(upper);
        if (upper == wanted && there != name)
            return there;
    }
    return "";
}

disk_summary summarize_disk(const unsigned char *disk, const disk_catalog &catalog) {
    disk_summary summary;
    summary.volume = record_name(disk);   // padded as a record's name is
    summary.total = static_cast<int>(read16(disk + vib_total));
    summary.free = 0;
    for (int s = 0; s < summary.total; ++s)
        summary.free += bitmap_used(disk, s) ? 0 : 1;
    for (const disk_entry &f : catalog.files) {
        const unsigned char *fdr = sector(disk, f.fdr);
        summary.files.push_back({record_name(fdr), fdr[fdr_flags], fdr[fdr_record_length],
                                 static_cast<int>(read16(fdr + fdr_sectors))});
    }
    return summary;
}

std::string file_type(unsigned flags, unsigned record_length) {
    if (flags & flag_program)
        return "PROGRAM";
    return std::string(flags & 0x02 ? "INT" : "DIS") + (flags & 0x80 ? "/VAR " : "/FIX ") +
           std::to_string(record_length);
}

void disk_stamp(long long seconds, unsigned char stamp[4]) {
    // Days since 1970 to a civil date (proleptic Gregorian).
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const long long time = (rest / 3600) << 11 | (rest / 60 % 60) << 5 | (rest % 60) / 2;
    const long long date = (((year % 100) + 100) % 100) << 9 | month << 5 | day;
    write16(stamp, static_cast<int32_t>(time));
    write16(stamp + 2, static_cast<int32_t>(date));
}
