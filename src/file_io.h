// The few file system calls a run makes, each reporting failure to its
// caller as an outcome: done, or a status and why (the platform's own
// phrase, "no space left on the device") in its detail, for the caller to
// say of what. A failure's reason travels with it: the calls that undo a
// failed run cannot overwrite it. Kept apart so that the rest of the tool
// never sees a platform: file_io_posix.cpp and file_io_win32.cpp hold the
// two platforms' halves, this layer the test seam and what both share.
#ifndef PAGESAW_FILE_IO_H
#define PAGESAW_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "outcome.h"

using file_fd = int;

using io_part = byte_span;

// What makes a file itself, whatever path reaches it. On some file
// systems (FUSE without stable inode numbers) two spellings of one name
// give two ids, so a differing id does not prove two files.
struct file_id {
    uint64_t volume;
    uint64_t index;
};

inline bool same_file(const file_id &a, const file_id &b) { return a.volume == b.volume && a.index == b.index; }

// A file as looked at: what it is, and what a file put in its place keeps
// of it.
struct file_look {
    file_id id{};
    bool regular = false;   // a plain file, not a pipe, device or folder
    bool folder = false;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    unsigned mode = 0;   // permission bits
    uint32_t owner = 0;
    uint32_t group = 0;
    bool writable = false;   // whether this process may write it (paths only)
};

// The largest input read: object code for all 64 KB of memory takes about
// three bytes of text a byte, so this is room for any program and a bound
// on the memory a run takes. Reading one byte more tells a larger input.
constexpr size_t largest_input = static_cast<size_t>(512) * 1024;

// The name that stands for standard input, as an input.
constexpr const char *standard_input = "-";
inline bool is_standard_input(const std::string &path) { return path.size() == 1 && path[0] == '-'; }

// Reads the run's input at `path` into *into, made as large as a plain
// file is (a pipe's as `most` allows), at most `most` bytes and one more:
// *size > most means it holds more. The input alone may be a pipe (a
// Makefile's process substitution), so it is opened as one would be; "-"
// is standard input. Not done: missing (nothing at the path),
// cannot_open, cannot_read, not_regular, speaking of `path`, or
// out_of_memory.
outcome read_input(const char *path, size_t most, byte_buffer *into, size_t *size, file_look *look);

// A folder that files are made in, by name. On POSIX an open descriptor:
// names stay as short as a file's own name whatever the folder's path,
// and a folder renamed during the run is still the one written to.
// Closed when it goes (and with it the lock below).
struct folder_ref;
void close_folder(folder_ref &dir);

struct folder_ref {
    std::string prefix;   // the folder's path with its separator, or ""
    int fd = -1;          // where the platform works on descriptors
    folder_ref() = default;
    folder_ref(const folder_ref &) = delete;
    folder_ref &operator=(const folder_ref &) = delete;
    ~folder_ref() { close_folder(*this); }
};

// `path` "" is the current folder.
outcome open_folder(const std::string &path, folder_ref *dir);

// Runs in one folder take turns: a run that changes the folder holds it
// alone, runs that only read a chain there may share it. Waits until it
// may go on. Best effort: where the file system has no locks, runs are
// not kept apart.
enum class lock_kind { shared, alone };
void lock_folder(const folder_ref &dir, lock_kind kind);

// Opens `folder` for a run that only reads there, held against runs that
// write it for as long as *dir lives.
outcome open_folder_to_read(const std::string &folder, folder_ref *dir);

// What stands at a name, looked at without following a final link.
enum class entry_kind {
    none,      // nothing: the name is free
    file,      // a file or a link, which a new file may replace
    other,     // a folder, device or the like, which must stay
    unknown,   // cannot be looked at: the platform's half says so, and
               // the calls below say `failed` and why instead
};

// *kind is what stands at `name`; *look is set, and *has_look true, when
// the name leads to an existing file (through a link too). Not done:
// `failed`, the name cannot be looked at.
outcome probe_at(const folder_ref &dir, const char *name, entry_kind *kind, file_look *look, bool *has_look);

// Calls `seen` with each name in the folder, exactly as the file system
// spells it (a name the call may not keep).
struct name_visitor {
    void (*seen)(const char *name, void *context);
    void *context;
};
outcome list_folder(const folder_ref &dir, const name_visitor &visit);

// Reads at most `cap` bytes of the file at `name` in `dir`, opened without
// waiting (a FIFO or a device never blocks the run), and refused with
// `not_regular` unless it is a plain file.
// Not done as read_input, speaking of `name`.
outcome read_at(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size, file_look *look);

// Reads the plain file `name` in `dir` (`path` in messages) whole into
// *bytes: at most `most` bytes, and one more to tell a larger file (then
// bytes->size is most + 1). Opened without waiting: a FIFO or a device is
// refused at once.
outcome read_whole_at(const folder_ref &dir, const std::string &name, const std::string &path, size_t most,
                      byte_buffer *bytes, file_look *look);

// Whether the file at `name` holds `bytes`: done when it holds them and
// nothing more; else `differs` (other bytes, or something that is no
// plain file), `missing` (nothing at all) or `cannot_read`, with why.
// Every check of "is this still that file" goes through it.
outcome file_holds(const folder_ref &dir, const char *name, const unsigned char *bytes, size_t size);

// Creates a new, empty file for writing; `exists` when the name is taken.
// Its permissions are those of an ordinary new file.
outcome create_at(const folder_ref &dir, const char *name, file_fd *fd);

// Writes all the parts, in order.
outcome write_parts(file_fd fd, const io_part *parts, size_t count);

// Makes the file's bytes reach the medium before it is renamed into place:
// without it, a power cut on a file system without ext4's rename
// heuristics (FAT, exFAT) can leave the new name on an empty file.
outcome sync_file(file_fd fd);

// Whether sync_file and sync_folder sync (the default), for the whole run:
// --no-sync, for scratch builds where speed matters more than a power cut.
void set_syncing(bool on);

// Makes the folder's renames reach the medium. A file system that cannot
// sync a folder at all is no failure; an error while syncing is (the
// renames may not be on the medium yet).
outcome sync_folder(const folder_ref &dir);

outcome close_file(file_fd fd);

// Moves `from` to `to`, replacing whatever file stands at `to`.
outcome move_at(const folder_ref &dir, const char *from, const char *to);

// Gives the file at `from` the second name `to`; `exists` when `to` is
// taken: it never replaces anything.
outcome keep_at(const folder_ref &dir, const char *from, const char *to);

// Removes the name; `missing` when nothing stands there.
outcome remove_at(const folder_ref &dir, const char *name);

// What stands at `path`, following links, as probe_at says; *look is set
// for a file.
outcome look_at_path(const char *path, entry_kind *kind, file_look *look);

// The path that `path` leads to when it is a symbolic link (so that the
// file it leads to is replaced, and the link stays); else `path`. Not
// done (`failed`, and why) when it leads nowhere a file could be written.
outcome resolve_link(const std::string &path, std::string *real);

// Gives the open file the permission bits of `older`.
outcome set_mode(file_fd fd, const file_look &older);

// Gives the open file the owner and group of `older`, where this process
// may (as root, or as its owner for the group). Best effort: where it may
// not, the file stays this process's, as any file it makes.
void keep_owner(file_fd fd, const file_look &older);

// This process's number, for names no other run takes.
unsigned long process_number();

#ifdef PAGESAW_FAULTS
// Test seam: the number of calls above that succeed before one fails
// as if the disk had; negative, none fails. Counts down as calls run.
extern long io_calls_before_fault;
// Likewise, the folder's sync fails (as with an I/O error) while set.
extern bool folder_sync_fails;
// Likewise, every removal of a file fails while set.
extern bool removals_fail;
// Likewise, the calls before `fault_signal` is raised at one.
extern long io_calls_before_signal;
extern int fault_signal;
#endif

#endif
