// What both platforms share: the test seam in front of every call, the
// outcomes of failures and the read loop.
#include "file_io.h"

#include <algorithm>

#include <csignal>
#include <cstring>
#include <memory>

#include "file_io_os.h"

namespace {

// A call that failed with the platform's `code`, and why. Made when it
// fails: the reason goes with the outcome to whoever says it.
outcome failed_with(int code) { return failure(os_reason(code)); }

// The call just made failed.
outcome failed() { return failed_with(os_failure_code()); }

}   // namespace

#ifdef PAGESAW_FAULTS
bool folder_sync_fails = false;
bool removals_fail = false;
long io_calls_before_fault = -1;
long io_calls_before_signal = -1;
int fault_signal = SIGINT;

// True when this call is to fail as if the disk had: faulted() says so.
static bool fault() {
    if (io_calls_before_signal >= 0 && io_calls_before_signal-- == 0)
        (void)raise(fault_signal);
    return io_calls_before_fault >= 0 && io_calls_before_fault-- == 0;
}
#else
static bool fault() { return false; }
#endif

namespace {

outcome faulted() { return failed_with(os_fault_code()); }

// A platform call's answer as an outcome: done, or why it failed.
outcome call(bool done_ok) { return done_ok ? done() : failed(); }

// The failure `why`, said as `what` (a file that cannot be opened, say).
outcome failed_as(says what, const outcome &why) { return {what, "", why.detail()}; }

// Reads an open file to its end, or to `cap` bytes, and closes it. With
// `sized`, the buffer is made there once the file is looked at: as large
// as a plain file (and one byte more to tell a file that grew), up to
// `cap` bytes. Not done: cannot_read (and why), not_regular (with
// `plain_only`), out_of_memory; the caller names the file.
outcome read_open(int fd, bool plain_only, unsigned char *buf, size_t cap, byte_buffer *sized, size_t *size,
                  file_look *look) {
    *size = 0;
    const bool faulty = fault();
    if (faulty || !os_look_fd(fd, look)) {
        const outcome why = faulty ? faulted() : failed();
        os_close(fd);
        return failed_as(says::cannot_read, why);
    }
    if (plain_only && !look->regular) {
        os_close(fd);
        return {status::not_regular};
    }
    if (sized != nullptr) {
        if (look->regular)
            cap = static_cast<size_t>(std::min<uint64_t>(look->size + 1, cap));
        if (!sized->make(cap)) {
            os_close(fd);
            return {status::out_of_memory};
        }
        buf = sized->data();
    }
    // A plain file's size says when the last read is done; a pipe or the
    // like is read until it ends.
    outcome read = done();
    size_t total = 0;
    while (total < cap && !(look->regular && total == look->size)) {
        const bool cut = fault();
        const long got = cut ? -1 : os_read(fd, buf + total, cap - total);
        if (got < 0) {
            read = cut ? faulted() : failed();
            break;
        }
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    if (!os_close(fd) && read.ok())
        read = failed();
    if (fault() && read.ok())
        read = faulted();
    *size = total;
    return read.ok() ? std::move(read) : failed_as(says::cannot_read, read);
}

// A file that did not open: `missing` when nothing is there, else
// cannot_open and why.
outcome not_opened(int code) {
    if (os_is_missing(code))
        return {status::missing};
    return failed_as(says::cannot_open, failed_with(code));
}

outcome read_path(const char *path, byte_buffer *into, size_t cap, size_t *size, file_look *look) {
    *size = 0;
    bool folder = false;
    if (fault())
        return failed_as(says::cannot_open, faulted());
    const int fd = os_open_read(path, true, &folder);
    if (fd < 0) {
        const int code = os_failure_code();
        // A folder opens on POSIX systems and fails only when read; on
        // Windows it does not open. Both are reported alike.
        if (folder)
            return {status::cannot_read, "", "a folder"};
        return not_opened(code);
    }
    return read_open(fd, false, nullptr, cap, into, size, look);
}

outcome read_standard_input(byte_buffer *into, size_t cap, size_t *size, file_look *look) {
    *size = 0;
    if (fault())
        return failed_as(says::cannot_open, faulted());
    const int fd = os_open_stdin();
    if (fd < 0)
        return failed_as(says::cannot_open, failed());
    return read_open(fd, false, nullptr, cap, into, size, look);
}

outcome read_in(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size,
                file_look *look) {
    *size = 0;
    if (fault())
        return failed_as(says::cannot_open, faulted());
    const int fd = os_open_read_at(dir, name);
    if (fd < 0)
        return not_opened(os_failure_code());
    return read_open(fd, true, buf, cap, nullptr, size, look);
}

// A read that did not go through speaks of `subject`.
outcome speaking_of(outcome read, const char *subject) {
    if (!read.ok() && read.what != status::out_of_memory)
        read.set_subject(subject);
    return read;
}

}   // namespace

outcome read_input(const char *path, size_t most, byte_buffer *into, size_t *size, file_look *look) {
    const bool standard = std::strcmp(path, standard_input) == 0;
    return speaking_of(
        standard ? read_standard_input(into, most + 1, size, look) : read_path(path, into, most + 1, size, look), path);
}

outcome read_at(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size,
                file_look *look) {
    return speaking_of(read_in(dir, name, buf, cap, size, look), name);
}

outcome file_holds(const folder_ref &dir, const char *name, const unsigned char *bytes, size_t size) {
    // One byte more than wanted, to know a longer file as such.
    std::unique_ptr<unsigned char[]> there(new unsigned char[size + 1]);
    size_t read = 0;
    file_look look;
    outcome got = read_in(dir, name, there.get(), size + 1, &read, &look);
    switch (got.what) {
    case status::done:
        break;
    case status::missing:
        return got;
    case status::not_regular:
        return {status::differs};
    default:   // it cannot be opened or read
        return failed_as(says::cannot_read, got);
    }
    if (read == size && std::memcmp(there.get(), bytes, size) == 0)
        return done();
    return {status::differs};
}

outcome open_folder(const std::string &path, folder_ref *dir) {
    return fault() ? faulted() : call(os_open_folder(path, dir));
}

void close_folder(folder_ref &dir) { os_close_folder(dir); }

void lock_folder(const folder_ref &dir, lock_kind kind) { os_lock_folder(dir, kind); }

outcome open_folder_to_read(const std::string &folder, folder_ref *dir) {
    outcome opened = open_folder(folder, dir);
    if (opened.ok())
        lock_folder(*dir, lock_kind::shared);
    return opened;
}

outcome probe_at(const folder_ref &dir, const char *name, entry_kind *kind, file_look *look, bool *has_look) {
    *has_look = false;
    *kind = entry_kind::unknown;
    if (fault())
        return faulted();
    *kind = os_probe_at(dir, name, look, has_look);
    return call(*kind != entry_kind::unknown);
}

outcome list_folder(const folder_ref &dir, const name_visitor &visit) {
    return fault() ? faulted() : call(os_list_folder(dir, visit));
}

namespace {

outcome made(create_status created) {
    if (created == create_status::exists)
        return {status::exists};
    return call(created == create_status::ok);
}

}   // namespace

outcome create_at(const folder_ref &dir, const char *name, file_fd *fd) {
    return fault() ? faulted() : made(os_create_at(dir, name, fd));
}

outcome write_parts(file_fd fd, const io_part *parts, size_t count) {
    return fault() ? faulted() : call(os_write_parts(fd, parts, count));
}

namespace {
bool syncing = true;
}   // namespace

void set_syncing(bool on) { syncing = on; }

outcome sync_file(file_fd fd) {
    if (!syncing)
        return done();
    return fault() ? faulted() : call(os_sync_file(fd));
}

outcome sync_folder(const folder_ref &dir) {
    if (!syncing)
        return done();
#ifdef PAGESAW_FAULTS
    if (folder_sync_fails)
        return faulted();
#endif
    return call(os_sync_folder(dir));
}

outcome close_file(file_fd fd) {
    // Closed whatever the seam says: a descriptor is never left open.
    outcome closed = call(os_close(fd));
    if (fault() && closed.ok())
        return faulted();
    return closed;
}

outcome move_at(const folder_ref &dir, const char *from, const char *to) {
    return fault() ? faulted() : call(os_move_at(dir, from, to));
}

outcome keep_at(const folder_ref &dir, const char *from, const char *to) {
    return fault() ? faulted() : made(os_keep_at(dir, from, to));
}

outcome remove_at(const folder_ref &dir, const char *name) {
#ifdef PAGESAW_FAULTS
    if (removals_fail)
        return faulted();
#endif
    if (fault())
        return faulted();
    const remove_status removed = os_remove_at(dir, name);
    if (removed == remove_status::missing)
        return {status::missing};
    return call(removed == remove_status::ok);
}

outcome look_at_path(const char *path, entry_kind *kind, file_look *look) {
    *kind = entry_kind::unknown;
    if (fault())
        return faulted();
    *kind = os_look_at_path(path, look);
    return call(*kind != entry_kind::unknown);
}

outcome resolve_link(const std::string &path, std::string *real) {
    if (fault())
        return faulted();
    return os_resolve_link(path, real);
}

outcome set_mode(file_fd fd, const file_look &older) { return fault() ? faulted() : call(os_set_mode(fd, older.mode)); }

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
