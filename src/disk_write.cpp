// Writing TI disk images: a blank disk, and a chain put onto one. The
// layout is in disk_layout.h.
#include "disk_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <numeric>

#include "disk_layout.h"
#include "naming.h"

namespace {

void set_bitmap(unsigned char *disk, int s, bool used) {
    const auto u = static_cast<unsigned>(s);
    const unsigned at = vib_bitmap + (u >> 3);
    const unsigned bit = 1U << (u & 7);
    disk[at] = static_cast<unsigned char>(used ? disk[at] | bit : disk[at] & ~bit);
}

// The first run of `count` (at least 1) free sectors from `from` up to
// `to`, or -1. A candidate is looked at from its last sector back: a used
// sector there rules out every start up to it, so the sectors the files
// before took are passed over a run at a time.
int contiguous(const std::vector<char> &free, int count, int from, int to) {
    for (int start = from; start + count <= to;) {
        int s = start + count - 1;
        while (s >= start && free[static_cast<size_t>(s)])
            --s;
        if (s < start)
            return start;
        start = s + 1;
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

}   // namespace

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

}   // namespace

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

// The names of the files the older chain (`older`, its files as the loader
// follows it) reaches beyond `names`, while a file is a PROGRAM file with
// content that is not protected.
std::vector<std::string> older_tail(const unsigned char *disk, const disk_catalog &catalog,
                                    const std::vector<std::string> &names, const std::vector<std::string> &older) {
    std::vector<std::string> tail;
    for (const std::string &name : older) {
        const disk_entry *f = entry_named(disk, catalog, name);
        if (f == nullptr)
            break;
        const unsigned char *fdr = sector(disk, f->fdr);
        if (!is_program(fdr[fdr_flags]) || (fdr[fdr_flags] & flag_protected) || f->runs.empty())
            break;
        if (std::find(names.begin(), names.end(), name) == names.end())
            tail.push_back(name);
    }
    return tail;
}

// Sorts the files of the disk into those that stay and those the chain
// replaces (keeping their created stamps). Refused: a protected file.
outcome match_names(const unsigned char *disk, const disk_catalog &catalog, std::vector<new_file> &chain,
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
            return {says::file_protected, "", *chain[k].name};
        // Pagesaw replaces programs; a text or data file at the name stays.
        if (!is_program(fdr[fdr_flags]))
            return {says::not_a_program, "", *chain[k].name, file_type(fdr[fdr_flags], fdr[fdr_record_length])};
        // Copied now: the sector it stands in may be rewritten.
        std::copy_n(fdr + fdr_created, 4, chain[k].created.begin());
        replaced->push_back(f);
    }
    // An index a disk manager filled to all 128 words stays as full, no
    // fuller.
    const int limit = std::max(most_files, static_cast<int>(catalog.files.size()));
    if (kept->size() + chain.size() > static_cast<size_t>(limit)) {
        const int room = std::max(0, limit - static_cast<int>(kept->size()));
        return {says::no_room, "",
                "room for " + std::to_string(room) + (room == 1 ? " more file" : " more files") + " in the index, " +
                    std::to_string(chain.size()) + " needed"};
    }
    return {status::done};
}

// Takes the sectors for every new file out of `free`: records the first
// free sectors from 2, data the rest. Refused: not enough room.
outcome place_files(std::vector<char> &free, std::vector<new_file> &chain) {
    const int total = static_cast<int>(free.size());
    const int free_count = static_cast<int>(std::count(free.begin(), free.end(), 1));
    const int needed = std::accumulate(chain.begin(), chain.end(), 0, [](int sum, const new_file &f) {
        return sum + 1 + sector_count(f.seg->data_length);
    });
    if (needed > free_count)
        return {says::no_room, "", std::to_string(free_count) + " free sectors, " + std::to_string(needed) + " needed"};
    size_t k = 0;
    for (int s = 2; s < total && k < chain.size(); ++s) {
        if (free[static_cast<size_t>(s)]) {
            chain[k++].fdr = s;
            free[static_cast<size_t>(s)] = 0;
        }
    }
    for (new_file &f : chain)
        if (!take_data(free, sector_count(f.seg->data_length), &f.data))
            return {says::no_room, "", "the free sectors are too scattered for \"" + *f.name + "\""};
    return {status::done};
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

}   // namespace


outcome put_chain(unsigned char *disk, size_t size, const disk_catalog &catalog, const std::vector<std::string> &names,
                  const std::vector<segment> &segments, const std::vector<std::string> &older,
                  const unsigned char stamp[4], std::vector<std::string> *removed) {
    removed->clear();
    const int total = static_cast<int>(size / sector_size);
    if (disk[vib_protection] == 'P')
        return {says::disk_protected};
    std::vector<new_file> chain(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        chain[k].name = &names[k];
        chain[k].seg = &segments[k];
        std::copy_n(stamp, 4, chain[k].created.begin());
    }
    std::vector<disk_entry> kept;
    std::vector<disk_entry> replaced;
    const std::vector<std::string> tail =
        names.empty() ? std::vector<std::string>() : older_tail(disk, catalog, names, older);
    outcome matched = match_names(disk, catalog, chain, tail, &kept, &replaced);
    if (!matched.ok())
        return matched;

    // A sector is free when neither the bitmap nor any file that stays
    // claims it.
    const std::vector<char> freed = sectors_of(replaced, total);
    std::vector<char> free(static_cast<size_t>(total));
    for (int s = 0; s < total; ++s) {
        const size_t i = static_cast<size_t>(s);
        free[i] = static_cast<char>(freed[i] != 0 || (catalog.claimed[i] == 0 && !bitmap_used(disk, s)));
    }
    outcome placed = place_files(free, chain);
    if (!placed.ok())
        return placed;

    // Nothing can fail from here on: write.
    for (int s = 0; s < total; ++s)
        if (freed[static_cast<size_t>(s)])
            set_bitmap(disk, s, false);
    for (const new_file &f : chain)
        write_file(disk, f, stamp);
    write_index(disk, kept, chain);
    *removed = tail;
    return {status::done};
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
