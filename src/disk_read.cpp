// Reading and checking TI disk images: the layout is in disk_layout.h.
#include "disk_image.h"

#include <algorithm>
#include <cstring>

#include "disk_layout.h"
#include "naming.h"

namespace {

// Each row's sector count is the product of its next three numbers, as check_disk requires of a
// disk's own fields: dsdd is 18 × 40 × 2 = 1440 sectors, an image of 1440 × 256 = 368640 bytes.
const disk_geometry geometries[] = {
    {"sssd", 360, 9, 40, 1, 1},     {"dssd", 720, 9, 40, 2, 1},   {"ssdd", 640, 16, 40, 1, 2},
    {"dsdd16", 1280, 16, 40, 2, 2}, {"dsdd", 1440, 18, 40, 2, 2}, {"dshd", 1600, 20, 40, 2, 3},
};


// Reads a record's data chain. Not done when it does not hold together:
// a run outside the disk, file-relative sectors that do not rise, or a
// length other than the record's sector count.
outcome read_runs(const unsigned char *fdr, int total, std::vector<sector_run> *runs) {
    runs->clear();
    // The chain is valid only if its runs add up to exactly this count, checked after the loop.
    const int sectors = static_cast<int>(read16(fdr + fdr_sectors));
    // Because each run ends at a file-relative sector rather than giving its length, a run's
    // length is measured from where the previous run stopped.
    int next = 0;   // the file-relative sector the next run starts at
    for (int e = 0; e < chain_entries; ++e) {
        const unsigned char *entry = fdr + fdr_chain + 3 * static_cast<size_t>(e);
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0)
            break;
        // For the entry bytes 0x22 0x30 0x00, start = 0x22 = 34 and last = 0x3 | 0 = 3. With next
        // at 0, that makes a run of 4 sectors, 34 to 37, and next becomes 4.
        const int start = entry[0] | (entry[1] & 0x0F) << 8;
        const int last = entry[1] >> 4 | entry[2] << 4;
        // If last is below next, the run would repeat or go back over file-relative sectors
        // already covered.
        if (last < next)
            return failure("a data chain that runs backwards");
        const int count = last - next + 1;
        // Sectors 0 and 1 hold the volume block and the index, so data may not start there.
        if (start < 2 || start + count > total)
            return failure("a data chain pointing outside the disk");
        runs->push_back({start, count});
        next = last + 1;
    }
    // A file with no sectors has no entries, so next stays 0 and matches a count of 0.
    if (next != sectors)
        return failure("a data chain that does not match its file's size");
    return done();
}


// Reads the index and every record, checking that no sector is claimed
// twice. `claimed` gets every sector the volume, index, records and data
// take.
outcome read_catalog(const unsigned char *disk, int total, disk_catalog *catalog) {
    std::vector<disk_entry> *files = &catalog->files;
    std::vector<char> *claimed = &catalog->claimed;
    files->clear();
    // Every disk sector starts unclaimed except the volume block and the index. A second claim on
    // any sector fails the whole read.
    claimed->assign(static_cast<size_t>(total), false);
    (*claimed)[0] = (*claimed)[1] = true;
    const auto claim = [&](int s) {
        if ((*claimed)[static_cast<size_t>(s)])
            return failure("two files claiming sector " + std::to_string(s));
        (*claimed)[static_cast<size_t>(s)] = true;
        return done();
    };
    const unsigned char *index = sector(disk, 1);
    // All 128 words are read and a zero is skipped, not taken as the end, so files that a disk
    // manager listed after a zero are still found.
    for (int i = 0; i < index_words; ++i) {
        const int fdr = static_cast<int>(read16(index + 2 * static_cast<size_t>(i)));
        if (fdr == 0)
            continue;
        if (fdr < 2 || fdr >= total)
            return failure("an index entry pointing outside the disk");
        outcome claimed_record = claim(fdr);
        if (!claimed_record.ok())
            return claimed_record;
        // A record's sector is claimed before its chain is read, so a data run that lands on this
        // or any earlier record counts as a double claim.
        disk_entry f{fdr, {}};
        outcome runs = read_runs(sector(disk, fdr), total, &f.runs);
        if (!runs.ok())
            return runs;
        for (const sector_run &r : f.runs)
            for (int s = r.start; s < r.start + r.count; ++s) {
                outcome claimed_data = claim(s);
                if (!claimed_data.ok())
                    return claimed_data;
            }
        // Files keep the index's order, which is the order in which summaries and name lookups see
        // them.
        files->push_back(f);
    }
    return done();
}

}   // namespace

// These two sizes are recognised only so they can be refused as too large. Both exceed the 1600
// sectors the bitmap can mark.
bool unsupported_disk_size(unsigned long long bytes) {
    return bytes == 2880ULL * sector_size || bytes == 5760ULL * sector_size;
}

outcome check_disk_file(const unsigned char *disk, size_t size, uint64_t file_size, const std::string &path,
                        disk_catalog *catalog) {
    // The refusal rests on the file's full size on disk (file_size), not only on the bytes that
    // were read (size). The catalog is emptied, so the caller never sees a stale one.
    if (size > largest_disk && unsupported_disk_size(file_size)) {
        catalog->files.clear();
        catalog->claimed.clear();
        return {status::disk_too_large, path};
    }
    outcome checked = check_disk(disk, size, catalog);
    if (!checked.ok())
        checked.set_subject(path);
    return checked;
}

bool has_disk_marks(const unsigned char *bytes, size_t size) {
    const bool standard = size % sector_size == 0 &&
                          std::any_of(std::begin(geometries), std::end(geometries), [&](const disk_geometry &g) {
                              return static_cast<size_t>(g.sectors) * sector_size == size;
                          });
    // When the size test fails, && stops evaluation before the 16-byte memcmp can read a buffer
    // too short for it. Unlike check_disk, this test looks at no counts and no catalog.
    return (standard || unsupported_disk_size(size)) && std::memcmp(bytes + vib_dsk, "DSK", 3) == 0;
}

std::string disk_sizes_text() {
    std::vector<int> sizes;
    std::transform(std::begin(geometries), std::end(geometries), std::back_inserter(sizes),
                   [](const disk_geometry &g) { return g.sectors; });
    // After sorting, the text comes out as "360 640 720 1280 1440 1600".
    std::sort(sizes.begin(), sizes.end());
    std::string text;
    for (const int s : sizes)
        text += (text.empty() ? "" : " ") + std::to_string(s);
    return text;
}

bool find_geometry(const std::string &size, disk_geometry *out) {
    // Any case: xdm99 and imgtool users write DSSD.
    std::string lower = size;
    // Only ASCII letters are folded, so "DSSD" and "dssd" both match. A sector count given as
    // decimal text matches too: "720" finds dssd.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const disk_geometry *found =
        std::find_if(std::begin(geometries), std::end(geometries),
                     [&](const disk_geometry &g) { return lower == g.name || lower == std::to_string(g.sectors); });
    // When nothing matches, *out is left untouched.
    if (found == std::end(geometries))
        return false;
    *out = *found;
    return true;
}

outcome check_disk(const unsigned char *disk, size_t size, disk_catalog *catalog) {
    catalog->files.clear();
    catalog->claimed.clear();
    const size_t sectors = size / sector_size;
    // Refused sizes fit no row of the table, so they have to be caught before the geometry test or
    // they would be reported as not a disk.
    if (unsupported_disk_size(size))
        return {status::disk_too_large};
    const bool standard = size % sector_size == 0 &&
                          std::any_of(std::begin(geometries), std::end(geometries), [&](const disk_geometry &g) {
                              return static_cast<size_t>(g.sectors) == sectors;
                          });
    if (!standard)
        return {says::not_a_disk, "", "no TI disk has its size"};
    if (std::memcmp(disk + vib_dsk, "DSK", 3) != 0)
        return {says::not_a_disk, "", "no \"DSK\" in its first sector"};
    const int total = static_cast<int>(read16(disk + vib_total));
    if (static_cast<size_t>(total) != sectors)
        return {says::not_a_disk, "", "its sector count is not its size"};
    // Any three numbers whose product is the total will pass: 9 × 40 × 2 = 720 for a dssd image.
    if (disk[vib_per_track] * disk[vib_tracks] * disk[vib_sides] != total)
        return {says::not_a_disk, "", "its geometry does not add up"};
    const outcome read = read_catalog(disk, total, catalog);
    // The files read before the failure are dropped, and the detail from read_catalog becomes the
    // reason the image is not a disk.
    if (!read.ok()) {
        catalog->files.clear();
        return {says::not_a_disk, "", read.detail()};
    }
    return {status::done};
}

disk_file find_disk_file(const unsigned char *disk, const disk_catalog &catalog, const std::string &name) {
    disk_file file{false, 0, 0, 0, {}, 0, nullptr};
    // A name longer than 10 bytes fits no record, so the result comes back with found false.
    if (name.size() > static_cast<size_t>(name_size))
        return file;
    unsigned char wanted[name_size];
    padded(name, wanted);
    for (const disk_entry &f : catalog.files) {
        const unsigned char *fdr = sector(disk, f.fdr);
        // Names are compared as raw padded bytes, so the match is case-sensitive.
        // name_in_other_case covers the near misses.
        if (std::memcmp(fdr + fdr_name, wanted, name_size) != 0)
            continue;
        file.found = true;
        file.flags = fdr[fdr_flags];
        file.sectors = static_cast<int>(read16(fdr + fdr_sectors));
        file.eof_offset = fdr[fdr_eof];
        file.record_length = fdr[fdr_record_length];
        file.record = fdr;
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
        // This returns the first stored name that equals `name` when case is ignored but differs
        // from it exactly. An empty result means there is none.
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
    // Free space comes from the bitmap alone, counting only bits below the total. The 1-bits past
    // the end of the disk are never counted.
    for (int s = 0; s < summary.total; ++s)
        summary.free += bitmap_used(disk, s) ? 0 : 1;
    for (const disk_entry &f : catalog.files) {
        const unsigned char *fdr = sector(disk, f.fdr);
        summary.files.push_back(
            {record_name(fdr), fdr[fdr_flags], fdr[fdr_record_length], static_cast<int>(read16(fdr + fdr_sectors))});
    }
    return summary;
}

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

std::string file_type(unsigned flags, unsigned record_length) {
    if (flags & flag_program)
        return "PROGRAM";
    // Flags 0x00 with record length 80 give "DIS/FIX 80", and flags 0x82 with 254 give "INT/VAR
    // 254". The PROGRAM bit, checked above, takes precedence over both of these bits.
    return std::string(flags & 0x02 ? "INT" : "DIS") + (flags & 0x80 ? "/VAR " : "/FIX ") +
           std::to_string(record_length);
}
