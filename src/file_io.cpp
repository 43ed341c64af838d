// What both platforms share: the test seam in front of every call, the
// reasons of failures and the read loop.
#include "file_io.h"

#include <algorithm>

#include <csignal>
#include <cstring>
#include <memory>

#include "file_io_os.h"

namespace {

// The reason of the last failure, kept when it happens: undoing a failed
// run makes calls of its own that would overwrite it.
int last_failure = 0;

bool failed() {
    last_failure = os_failure_code();
    return false;
}

}  // namespace

#ifdef PAGESAW_FAULTS
bool folder_sync_fails = false;
long io_calls_before_fault = -1;
long io_calls_before_signal = -1;
int fault_signal = SIGINT;

// True when this call is to fail as if the disk had.
static bool fault() {
    if (io_calls_before_signal >= 0 && io_calls_before_signal-- == 0)
        (void)raise(fault_signal);
    if (io_calls_before_fault < 0 || io_calls_before_fault-- != 0)
        return false;
    last_failure = os_fault_code();
    return true;
}
#else
static bool fault() { return false; }
#endif

std::string failure_reason() { return last_failure == 0 ? "" : os_reason(last_failure); }

namespace {

// How a read ended, within this file; callers get an outcome.
enum class read_status { ok, missing, cannot_open, cannot_read, not_regular, no_memory };

// The outcome a read's end makes, speaking of `subject`.
outcome read_outcome(read_status got, const char *subject) {
    switch (got) {
    case read_status::ok:
        break;
    case read_status::missing:
        return {status::missing, subject};
    case read_status::cannot_open:
        return {status::cannot_open, subject};
    case read_status::cannot_read:
        return {status::cannot_read, subject};
    case read_status::not_regular:
        return {status::not_regular, subject};
    case read_status::no_memory:
        return {status::out_of_memory};
    }
    return {status::done};
}

// Reads an open file to its end, or to `cap` bytes, and closes it. With
// `sized`, the buffer is made there once the file is looked at: as large
// as a plain file (and one byte more to tell a file that grew), up to
// `cap` bytes.
read_status read_open(int fd, bool plain_only, unsigned char *buf, size_t cap, byte_buffer *sized, size_t *size,
                      file_look *look) {
    *size = 0;
    const bool looked = !fault() && (os_look_fd(fd, look) || failed());
    if (!looked) {
        os_close(fd);
        return read_status::cannot_read;
    }
    if (plain_only && !look->regular) {
        os_close(fd);
        return read_status::not_regular;
    }
    if (sized != nullptr) {
        if (look->regular)
            cap = static_cast<size_t>(std::min<uint64_t>(look->size + 1, cap));
        if (!sized->make(cap)) {
            os_close(fd);
            return read_status::no_memory;
        }
        buf = sized->data();
    }
    // A plain file's size says when the last read is done; a pipe or the
    // like is read until it ends.
    bool ok = true;
    size_t total = 0;
    while (total < cap && !(look->regular && total == look->size)) {
        const bool faulted = fault();
        const long got = faulted ? -1 : os_read(fd, buf + total, cap - total);
        if (got < 0) {
            if (!faulted)
                failed();
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    const bool closed = os_close(fd) || failed();
    if (!closed || fault())
        ok = false;
    *size = total;
    return ok ? read_status::ok : read_status::cannot_read;
}

read_status read_path(const char *path, byte_buffer *into, size_t cap, size_t *size, file_look *look) {
    *size = 0;
    bool folder = false;
    const bool faulted = fault();
    const int fd = faulted ? -1 : os_open_read(path, true, &folder);
    if (fd < 0) {
        if (!faulted)
            failed();
        // A folder opens on POSIX systems and fails only when read; on
        // Windows it does not open. Both are reported alike.
        if (folder)
            return read_status::cannot_read;
        return !faulted && os_is_missing(last_failure) ? read_status::missing : read_status::cannot_open;
    }
    return read_open(fd, false, nullptr, cap, into, size, look);
}

read_status read_standard_input(byte_buffer *into, size_t cap, size_t *size, file_look *look) {
    *size = 0;
    const bool faulted = fault();
    const int fd = faulted ? -1 : os_open_stdin();
    if (fd < 0) {
        if (!faulted)
            failed();
        return read_status::cannot_open;
    }
    return read_open(fd, false, nullptr, cap, into, size, look);
}

read_status read_in(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size,
                    file_look *look) {
    *size = 0;
    if (fault())
        return read_status::cannot_open;
    const int fd = os_open_read_at(dir, name);
    if (fd < 0) {
        failed();
        return os_is_missing(last_failure) ? read_status::missing : read_status::cannot_open;
    }
    return read_open(fd, true, buf, cap, nullptr, size, look);
}

}  // namespace

outcome read_input(const char *path, size_t most, byte_buffer *into, size_t *size, file_look *look) {
    const bool standard = std::strcmp(path, standard_input) == 0;
    return read_outcome(standard ? read_standard_input(into, most + 1, size, look)
                                 : read_path(path, into, most + 1, size, look),
                        path);
}

outcome read_at(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size,
                file_look *look) {
    return read_outcome(read_in(dir, name, buf, cap, size, look), name);
}

holds file_holds(const folder_ref &dir, const char *name, const unsigned char *bytes, size_t size) {
    // One byte more than wanted, to know a longer file as such.
    std::unique_ptr<unsigned char[]> there(new unsigned char[size + 1]);
    size_t read = 0;
    file_look look;
    switch (read_in(dir, name, there.get(), size + 1, &read, &look)) {
    case read_status::ok:
        break;
    case read_status::missing:
        return holds::missing;
    case read_status::not_regular:
        return holds::other;
    case read_status::cannot_open:
    case read_status::cannot_read:
    case read_status::no_memory:
        return holds::unreadable;
    }
    return read == size && std::memcmp(there.get(), bytes, size) == 0 ? holds::same : holds::other;
}

bool open_folder(const std::string &path, folder_ref *dir) {
    return !fault() && (os_open_folder(path, dir) || failed());
}

void close_folder(folder_ref &dir) { os_close_folder(dir); }

void lock_folder(const folder_ref &dir, lock_kind kind) { os_lock_folder(dir, kind); }

bool open_folder_to_read(const std::string &folder, folder_ref *dir) {
    if (!open_folder(folder, dir))
        return false;
    lock_folder(*dir, lock_kind::shared);
    return true;
}

entry_kind probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look) {
    *has_look = false;
    if (fault())
        return entry_kind::unknown;
    const entry_kind kind = os_probe_at(dir, name, look, has_look);
    if (kind == entry_kind::unknown)
        failed();
    return kind;
}

bool list_folder(const folder_ref &dir, const name_visitor &visit) {
    return !fault() && (os_list_folder(dir, visit) || failed());
}

create_status create_at(const folder_ref &dir, const char *name, file_fd *fd) {
    if (fault())
        return create_status::failed;
    const create_status created = os_create_at(dir, name, fd);
    if (created == create_status::failed)
        failed();
    return created;
}

bool write_parts(file_fd fd, const io_part *parts, size_t count) {
    return !fault() && (os_write_parts(fd, parts, count) || failed());
}

namespace {
bool syncing = true;
}  // namespace

void set_syncing(bool on) { syncing = on; }

bool sync_file(file_fd fd) { return !syncing || (!fault() && (os_sync_file(fd) || failed())); }

bool sync_folder(const folder_ref &dir) {
#ifdef PAGESAW_FAULTS
    if (syncing && folder_sync_fails) {
        last_failure = os_fault_code();
        return false;
    }
#endif
    return !syncing || os_sync_folder(dir) || failed();
}

bool close_file(file_fd fd) {
    // Closed whatever the seam says: a descriptor is never left open.
    const bool closed = os_close(fd) || failed();
    return !fault() && closed;
}

bool move_at(const folder_ref &dir, const char *from, const char *to) {
    return !fault() && (os_move_at(dir, from, to) || failed());
}

create_status keep_at(const folder_ref &dir, const char *from, const char *to) {
    if (fault())
        return create_status::failed;
    const create_status kept = os_keep_at(dir, from, to);
    if (kept == create_status::failed)
        failed();
    return kept;
}

remove_status remove_at(const folder_ref &dir, const char *name) {
    if (fault())
        return remove_status::failed;
    const remove_status removed = os_remove_at(dir, name);
    if (removed == remove_status::failed)
        failed();
    return removed;
}

entry_kind look_at_path(const char *path, file_look *look) {
    if (fault())
        return entry_kind::unknown;
    const entry_kind kind = os_look_at_path(path, look);
    if (kind == entry_kind::unknown)
        failed();
    return kind;
}

outcome resolve_link(const std::string &path, std::string *real) {
    if (fault())
        return failure(failure_reason());
    return os_resolve_link(path, real);
}

bool set_mode(file_fd fd, const file_look &older) {
    return !fault() && (os_set_mode(fd, older.mode) || failed());
}

void keep_owner(file_fd fd, const file_look &older) { os_keep_owner(fd, older); }

unsigned long process_number() { return os_process_number(); }

outcome read_whole_at(const folder_ref &dir, const std::string &name, const std::string &path, size_t most,
                      byte_buffer *bytes, file_look *look) {
    if (!bytes->make(most + 1))
        return {status::out_of_memory};
    size_t size = 0;
    outcome read = read_at(dir, name.c_str(), bytes->data(), bytes->size, &size, look);
    if (!read.ok())
        read.set_subject(path);
    bytes->size = size;
    return read;
}
