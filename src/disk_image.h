// TI disk images in the sector-dump form that emulators and disk
// emulators load: reading and checking them (disk_read.cpp), writing them
// (disk_write.cpp). The layout is documented in disk_layout.h.
#ifndef PAGESAW_DISK_IMAGE_H
#define PAGESAW_DISK_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome.h"
#include "segment.h"

constexpr int most_disk_sectors = 1600;   // one sector per allocation unit
constexpr size_t largest_disk = static_cast<size_t>(most_disk_sectors) * sector_size;

// A disk's shape. `name` is what --disk-size takes.
struct disk_geometry {
    const char *name;
    int sectors;
    int per_track;
    int tracks;
    int sides;
    int density;
};

// Whether `bytes` is the size of a 720 KB or 1.44 MB disk (2880 or 5760
// sectors), whose allocation units of several sectors are not read here.
bool unsupported_disk_size(unsigned long long bytes);

// Whether `bytes` look like a TI disk image: the size of a standard disk
// (or of a 720 KB or 1.44 MB one) and "DSK" in the volume information
// block. Not a check of the disk: check_disk does that.
bool has_disk_marks(const unsigned char *bytes, size_t size);

// The sector counts of the sizes find_geometry knows: "360 640 ... 1600".
std::string disk_sizes_text();

// The geometry for a --disk-size value (a name such as "dssd", or a
// sector count such as "720"). False when it names no standard size.
bool find_geometry(const std::string &size, disk_geometry *out);

// The volume name for a new disk image at `path`: its file name up to the
// first ".", in capitals, only bytes a volume name may hold, at most 10.
std::string volume_name(const std::string &path);

// Fills `disk` (geometry.sectors * 256 bytes) as a blank, initialized disk.
void format_disk(unsigned char *disk, const disk_geometry &geometry, const std::string &volume);

// One run of a file's data: `count` sectors from `start`.
struct sector_run {
    int start;
    int count;
};

// A file the index leads to: its record's sector, its data's runs.
struct disk_entry {
    int fdr;
    std::vector<sector_run> runs;
};

// A disk's files as read once, for checking, lookup, listing and writing
// alike; `claimed` marks every sector the volume, index, records and data
// take.
struct disk_catalog {
    std::vector<disk_entry> files;
    std::vector<char> claimed;
};

// Whether `disk` (`size` bytes) is a disk image that can be read and
// updated: every field and every pointer checked. *catalog gets its files.
outcome check_disk(const unsigned char *disk, size_t size, disk_catalog *catalog);

// The same for a disk image read from the file `path` (as the user named
// it, for messages) of `file_size` bytes, read as far as `size`
// (largest_disk and one more byte when the file is larger): a file too
// large to read whole is a disk too large for pagesaw when its size is a
// 720 KB or 1.44 MB disk's.
outcome check_disk_file(const unsigned char *disk, size_t size, uint64_t file_size, const std::string &path,
                        disk_catalog *catalog);

// Puts the chain onto a checked disk (its catalog as check_disk read it)
// as PROGRAM files named `names`: replacing files of those names, leaving
// every other file's record and data where they are. Changes nothing
// unless it returns ok. `stamp` holds the time and date words for the
// records.
// Files at the chain's names must be PROGRAM files; the files of the older
// chain at the first name (`older`, as the loader follows it) beyond the
// new chain's last name (PROGRAM files, not protected) are removed in the
// same change, their names in *removed. Refused: the disk or a file at a
// name protected, a file there that is no program, too little room; the
// outcome's subject is for the caller to give.
outcome put_chain(unsigned char *disk, size_t size, const disk_catalog &catalog, const std::vector<std::string> &names,
                  const std::vector<segment> &segments, const std::vector<std::string> &older,
                  const unsigned char stamp[4], std::vector<std::string> *removed);

// The name of a file on the disk that is `name` but for capitals and
// small letters, or "".
std::string name_in_other_case(const unsigned char *disk, const disk_catalog &catalog, const std::string &name);

// A file of a checked disk as a catalog lists it.
struct disk_listing_entry {
    std::string name;
    unsigned flags;   // the record's status flags
    unsigned record_length;
    int sectors;   // its content's, without the record
};

// What a checked disk holds: its volume name, its size, its free sectors
// (as its bitmap says) and its files in the index's order.
struct disk_summary {
    std::string volume;
    int total;
    int free;
    std::vector<disk_listing_entry> files;
};
disk_summary summarize_disk(const unsigned char *disk, const disk_catalog &catalog);

// A file's type as a TI catalog shows it: "PROGRAM", "DIS/VAR 80" ...
std::string file_type(unsigned flags, unsigned record_length);

// Takes `count` sectors for one file's data out of `free` (one flag a
// sector): one run from sector 34 up if there is one, else one run lower
// down, else the free sectors in order from 34 (then from 2) as long as
// the runs fit in a record. False, taking nothing, when they do not.
bool take_data(std::vector<char> &free, int count, std::vector<sector_run> *runs);

// A file as the disk holds it.
struct disk_file {
    bool found;
    unsigned flags;                          // the record's status flags
    int sectors;                             // sectors its content takes
    int eof_offset;                          // bytes used in the last, 0 = full
    std::vector<unsigned char> content;      // the sectors, in order
    unsigned record_length = 0;              // a data file's
    const unsigned char *record = nullptr;   // its file record, in the disk's bytes
};

// Reads the file named `name` from a checked disk.
disk_file find_disk_file(const unsigned char *disk, const disk_catalog &catalog, const std::string &name);


// The time and date words of a record for `seconds` since 1970 (UTC).
void disk_stamp(long long seconds, unsigned char stamp[4]);

#endif
