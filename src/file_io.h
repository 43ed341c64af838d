// The few file system calls a run makes, each reporting failure to its
// caller. Kept apart so that the rest of the tool never sees a platform.
#ifndef PAGESAW_FILE_IO_H
#define PAGESAW_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using file_fd = int;

struct io_part {
    const unsigned char *data;
    size_t size;
};

// What makes a file itself, whatever path reaches it. On some file
// systems (FUSE without stable inode numbers) two spellings of one name
// give two ids, so a differing id does not prove two files.
struct file_id {
    uint64_t volume;
    uint64_t index;
};

inline bool same_file(const file_id &a, const file_id &b) {
    return a.volume == b.volume && a.index == b.index;
}

// What an entry looked like, to tell later whether it changed.
struct file_look {
    file_id id;
    uint64_t size;
    int64_t mtime_ns;
};

inline bool same_look(const file_look &a, const file_look &b) {
    return same_file(a.id, b.id) && a.size == b.size && a.mtime_ns == b.mtime_ns;
}

enum class read_status { ok, cannot_open, cannot_read };

// What the input was, beyond its bytes.
struct input_kind {
    file_id id;
    bool regular;   // a plain file, not a pipe or device
};

// Reads the file at `path` into buf, at most `cap` bytes: *size == cap
// means the file holds at least that many.
read_status read_input(const char *path, unsigned char *buf, size_t cap,
                       size_t *size, input_kind *kind);

// A folder that files are made in, by name. On POSIX an open descriptor:
// names stay as short as a file's own name whatever the folder's path,
// and a folder renamed during the run is still the one written to.
// Closed when it goes (and with it the lock below).
struct folder_ref;
void close_folder(folder_ref &dir);

struct folder_ref {
#ifdef _WIN32
    std::string prefix;   // the folder's path with its separator, or ""
#else
    int fd = -1;
#endif
    folder_ref() = default;
    folder_ref(const folder_ref &) = delete;
    folder_ref &operator=(const folder_ref &) = delete;
    ~folder_ref() { close_folder(*this); }
};

// `path` "" is the current folder.
bool open_folder(const std::string &path, folder_ref *dir);

// Waits until no other pagesaw run holds the folder. Best effort: where
// the file system has no locks, runs are not kept apart.
void lock_folder(const folder_ref &dir);

// What stands at a name, looked at without following a final link.
enum class entry_kind {
    none,       // nothing: the name is free
    file,       // a file or a link, which a new file may replace
    other,      // a folder, device or the like, which must stay
    unknown,    // cannot be looked at
};

// *look is set, and *has_look true, when the name leads to an existing
// file (through a link too).
entry_kind probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look);

// The names in the folder, exactly as the file system spells them.
bool list_folder(const folder_ref &dir, std::vector<std::string> *names);

// Reads at most `cap` bytes of the file at `name`.
bool read_at(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size);

enum class create_status { ok, exists, failed };

// Creates a new, empty file for writing, failing if the name is taken.
// Its permissions are those of an ordinary new file.
create_status create_at(const folder_ref &dir, const char *name, file_fd *fd);

// Writes all the parts, in order.
bool write_parts(file_fd fd, const io_part *parts, size_t count);

bool close_file(file_fd fd);

// Moves `from` to `to`, replacing whatever file stands at `to`.
bool move_at(const folder_ref &dir, const char *from, const char *to);

// Gives the file at `from` the second name `to`; fails with `exists`
// when `to` is taken, and never replaces anything.
create_status keep_at(const folder_ref &dir, const char *from, const char *to);

enum class remove_status { ok, missing, failed };
remove_status remove_at(const folder_ref &dir, const char *name);

// A file found at a path.
struct path_look {
    unsigned mode = 0;       // its permission bits
    bool writable = false;   // whether this process may write it
    uint64_t size = 0;
    file_id id{};
};

// What stands at `path`, following links; *look is set for a file.
entry_kind look_at_path(const char *path, path_look *look);

// The path that `path` leads to when it is a symbolic link (so that the
// file it leads to is replaced, and the link stays); else `path`.
bool resolve_link(const std::string &path, std::string *real);

// Gives the open file these permission bits.
bool set_mode(file_fd fd, unsigned mode);

// A number that tells this process's scratch names from another's.
unsigned long process_number();

// Scratch files stand beside the files they become or keep, named
// ".pagesaw-PID-N", so that moving one into place is a rename within one
// file system. A scratch name is taken only by creating or linking to it,
// never by replacing, so a clash with some other file moves on to the next.
struct scratch_names {
    unsigned used = 0;
};
constexpr int scratch_tries = 100;

std::string next_scratch(scratch_names &names);

// Creates a new file under the next free scratch name, *name.
create_status create_scratch(const folder_ref &dir, scratch_names &names, std::string *name, file_fd *fd);

// Signals that end a run (interrupt, terminate, hang-up, quit) are held
// from the first change to a folder or image until it is whole again:
// then a held one is delivered and ends the process as it asks.
void hold_signals();
bool signal_held();
void release_signals();

#ifdef PAGESAW_FAULTS
// Test seam: the number of calls above that succeed before one fails
// as if the disk had; negative, none fails. Counts down as calls run.
extern long io_calls_before_fault;
// Likewise, the calls before `fault_signal` is raised at one.
extern long io_calls_before_signal;
extern int fault_signal;
#endif

#endif
