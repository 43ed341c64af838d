// The few file system calls a run makes, each reporting failure to its
// caller. Kept apart so that the rest of the tool never sees a platform.
#ifndef PAGESAW_FILE_IO_H
#define PAGESAW_FILE_IO_H

#include <cstddef>
#include <cstdint>

using file_fd = int;

struct io_part {
    const unsigned char *data;
    size_t size;
};

// What makes a file itself, whatever path reaches it.
struct file_id {
    uint64_t volume;
    uint64_t index;
};

inline bool same_file(const file_id &a, const file_id &b) {
    return a.volume == b.volume && a.index == b.index;
}

enum class read_status { ok, cannot_open, cannot_read };

// Reads the file at `path` into buf, at most `cap` bytes: *size == cap
// means the file holds at least that many. *id identifies the file read.
read_status read_input(const char *path, unsigned char *buf, size_t cap,
                       size_t *size, file_id *id);

// What stands at a path, looked at without following a final link.
enum class entry_kind {
    none,       // nothing: the name is free
    file,       // a file or a link, which a new file may replace
    other,      // a folder, device or the like, which must stay
    unknown,    // cannot be looked at
};

// *id is set, and *has_id true, when the path leads to an existing file
// (through a link too).
entry_kind probe(const char *path, file_id *id, bool *has_id);

enum class create_status { ok, exists, failed };

// Creates a new, empty file for writing, failing if the name is taken.
// Its permissions are those of an ordinary new file.
create_status create_new(const char *path, file_fd *fd);

// Writes all the parts, in order.
bool write_parts(file_fd fd, const io_part *parts, size_t count);

bool close_file(file_fd fd);

// Moves `from` to `to`, replacing whatever file stands at `to`.
bool move_file(const char *from, const char *to);

// Gives the file at `from` the second name `to`; fails with `exists`
// when `to` is taken, and never replaces anything.
create_status keep_as(const char *from, const char *to);

bool remove_file(const char *path);

// A number that tells this process's scratch names from another's.
unsigned long process_number();

#ifdef PAGESAW_FAULTS
// Test seam: the number of calls above that succeed before one fails
// as if the disk had; negative, none fails. Counts down as calls run.
extern long io_calls_before_fault;
#endif

#endif
