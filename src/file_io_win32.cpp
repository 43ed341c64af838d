// The file system calls on Windows: a folder is its path with a
// separator, and names are joined to it.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "file_io_os.h"

namespace {

// Windows error numbers and C runtime errno values both end up here;
// the C runtime's are kept apart by this offset.
constexpr int errno_base = 0x40000000;

// Keeps the code of the latest failure in this file; os_failure_code reads it back. Windows error
// numbers land here as they are, and C runtime errno values land here raised by errno_base.
DWORD last_error = 0;

void note_error() { last_error = GetLastError(); }

// A C runtime call's 0 or -1, its errno kept on failure.
bool crt_done(int result) {
    // A result of 0 is success and leaves last_error as it was; any other result records errno
    // above the offset, so that _close failing with EBADF is stored as errno_base + EBADF.
    if (result == 0)
        return true;
    last_error = errno_base + errno;
    return false;
}

// Fills `look` from an open handle. The 64-bit index is built from its high and low halves, and
// together with the volume serial it names the file.
bool handle_look(HANDLE h, file_look *look) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return false;
    look->id.volume = info.dwVolumeSerialNumber;
    look->id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    look->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Joins the two 32-bit halves of the last-write time into one 64-bit value.
    look->mtime_ns = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                          info.ftLastWriteTime.dwLowDateTime);
    look->folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    look->regular = !look->folder;
    look->writable = !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    // Windows keeps no permission bits, so the mode is made up from the read-only attribute alone.
    look->mode = look->writable ? 0666 : 0444;
    return true;
}

// A plain join of strings. It relies on os_open_folder leaving the prefix empty or ending in a
// separator, so "out\" and "a.dsk" give "out\a.dsk".
std::string at(const folder_ref &dir, const char *name) { return dir.prefix + name; }

}   // namespace

// Binary mode stops CRLF translation of the bytes read. The duplicate descriptor can be closed
// without closing descriptor 0.
int os_open_stdin() {
    (void)_setmode(0, _O_BINARY);
    const int fd = _dup(0);
    if (fd < 0)
        last_error = errno_base + errno;
    return fd;
}

// `*folder` is written only when the open fails, and is then true only for an existing folder. On
// success it is left as it was.
int os_open_read(const char *path, bool wait, bool *folder) {
    (void)wait;   // opening a file never waits here
    const int fd = _open(path, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const DWORD attributes = GetFileAttributesA(path);
        *folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        last_error = errno_base + errno;
    }
    return fd;
}

int os_open_read_at(const folder_ref &dir, const char *name) {
    const int fd = _open(at(dir, name).c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        last_error = errno_base + errno;
    return fd;
}

bool os_look_fd(int fd, file_look *look) {
    // _get_osfhandle turns the C runtime descriptor into the Windows handle that the info and type
    // calls need.
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (!handle_look(h, look)) {
        // A pipe or console has no file information.
        *look = file_look{};
        // A pipe or console counts as success with an empty look. Only an unknown handle type
        // fails.
        return GetFileType(h) != FILE_TYPE_UNKNOWN;
    }
    // A disk-backed handle is the only kind that stays regular.
    look->regular = look->regular && GetFileType(h) == FILE_TYPE_DISK;
    return true;
}

long os_read(int fd, unsigned char *buf, size_t most) {
    // _read takes an unsigned count and returns an int, so one call asks for at most 1 GiB. A
    // request of 3 GiB gets a short read of at most 1 GiB.
    const unsigned want = most > 0x40000000 ? 0x40000000u : static_cast<unsigned>(most);
    const int got = _read(fd, buf, want);
    if (got < 0)
        last_error = errno_base + errno;
    return got;
}

bool os_close(int fd) { return crt_done(_close(fd)); }

// An empty path stands for the current folder. Its prefix stays empty, so at() yields the bare
// name.
bool os_open_folder(const std::string &path, folder_ref *dir) {
    if (path.empty()) {
        dir->prefix.clear();
        return true;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        note_error();
        return false;
    }
    dir->prefix = path;
    const char last = path.back();
    // A separator is added unless the path already ends in one or is a bare drive such as "C:".
    // "C:" keeps its meaning of the drive's current folder, and "out" becomes "out\".
    if (last != '/' && last != '\\' && !(path.size() == 2 && last == ':'))
        dir->prefix += '\\';
    return true;
}

// Windows needs no open folder and takes no lock, so these two calls do nothing.
void os_close_folder(folder_ref &) {}

void os_lock_folder(const folder_ref &, lock_kind) {}

entry_kind os_probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look) {
    const std::string path = at(dir, name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Only "not found" answers mean nothing stands at the name. Any other failure is reported as
    // unknown.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        note_error();
        return last_error == ERROR_FILE_NOT_FOUND || last_error == ERROR_PATH_NOT_FOUND ? entry_kind::none
                                                                                        : entry_kind::unknown;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        look->folder = true;
        return entry_kind::other;
    }
    // Access 0 asks for no read or write rights, only for the file's information. Full sharing
    // means a program that already holds the file open does not block this open.
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // `*has_look` is written only when the open succeeds, so the caller must start it at false.
    if (h != INVALID_HANDLE_VALUE) {
        *has_look = handle_look(h, look);
        CloseHandle(h);
    }
    // A device name (NUL, COM1 ...) opens but is no disk file.
    if (h == INVALID_HANDLE_VALUE || !*has_look)
        return entry_kind::other;
    return entry_kind::file;
}

bool os_list_folder(const folder_ref &dir, const name_visitor &visit) {
    WIN32_FIND_DATAA found;
    // An empty prefix gives the pattern "*", which lists the current folder.
    const std::string pattern = dir.prefix + "*";
    const HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        note_error();
        // ERROR_FILE_NOT_FOUND on the first call means the folder has no entries, so the listing
        // counts as finished.
        return last_error == ERROR_FILE_NOT_FOUND;
    }
    do
        visit.seen(found.cFileName, visit.context);
    while (FindNextFileA(h, &found));
    // The loop stops on the first failing FindNextFileA. Only ERROR_NO_MORE_FILES means every
    // entry was visited; any other code reports a failed listing.
    note_error();
    const bool ended = last_error == ERROR_NO_MORE_FILES;
    FindClose(h);
    return ended;
}

create_status os_create_at(const folder_ref &dir, const char *name, file_fd *fd) {
    *fd = _open(at(dir, name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (*fd >= 0)
        return create_status::ok;
    last_error = errno_base + errno;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

bool os_write_parts(file_fd fd, const io_part *parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        size_t written = 0;
        while (written < parts[i].size) {
            const int put = _write(fd, parts[i].data + written, static_cast<unsigned>(parts[i].size - written));
            if (put <= 0) {
                // A write of 0 bytes would otherwise loop forever. It is recorded as ENOSPC.
                last_error = errno_base + (put == 0 ? ENOSPC : errno);
                return false;
            }
            written += static_cast<size_t>(put);
        }
    }
    return true;
}

// _commit flushes the file's buffers to the disk.
bool os_sync_file(file_fd fd) { return crt_done(_commit(fd)); }

// A rename on Windows is recorded by the file system's own journal.
// Renames go through with MOVEFILE_WRITE_THROUGH: nothing left to sync.
bool os_sync_folder(const folder_ref &) { return true; }

bool os_move_at(const folder_ref &dir, const char *from, const char *to) {
    // MOVEFILE_REPLACE_EXISTING lets the move take the place of a file at `to`.
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
    if (MoveFileExA(at(dir, from).c_str(), at(dir, to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    note_error();
    return false;
}

create_status os_keep_at(const folder_ref &dir, const char *from, const char *to) {
    // Gives the file at `from` the second name `to`. If `to` is taken, the result is exists, not
    // replacement.
    if (CreateHardLinkA(at(dir, to).c_str(), at(dir, from).c_str(), nullptr))
        return create_status::ok;
    note_error();
    return last_error == ERROR_ALREADY_EXISTS ? create_status::exists : create_status::failed;
}

remove_status os_remove_at(const folder_ref &dir, const char *name) {
    if (DeleteFileA(at(dir, name).c_str()))
        return remove_status::ok;
    note_error();
    return last_error == ERROR_FILE_NOT_FOUND ? remove_status::missing : remove_status::failed;
}

// Works like os_probe_at on a full path, but a file counts only if its handle is disk-backed.
entry_kind os_look_at_path(const char *path, file_look *look) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        note_error();
        return last_error == ERROR_FILE_NOT_FOUND || last_error == ERROR_PATH_NOT_FOUND ? entry_kind::none
                                                                                        : entry_kind::unknown;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        look->folder = true;
        return entry_kind::other;
    }
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return entry_kind::other;
    const bool looked = handle_look(h, look);
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!looked || !disk)
        return entry_kind::other;
    return entry_kind::file;
}

outcome os_resolve_link(const std::string &path, std::string *real) {
    *real = path;
    return done();
}

bool os_set_mode(file_fd, unsigned mode) {
    // Only the read-only attribute is kept, and only a writable file is
    // replaced, so there is nothing to set.
    (void)mode;
    return true;
}

void os_keep_owner(file_fd, const file_look &) {}

unsigned long os_process_number() { return static_cast<unsigned long>(_getpid()); }

// Windows codes are below errno_base, and C runtime codes are at or above it, so one int carries
// both.
int os_failure_code() { return static_cast<int>(last_error); }
int os_fault_code() { return ERROR_WRITE_FAULT; }
bool os_is_missing(int code) {
    // Covers a missing file from either source: a Windows error or a C runtime ENOENT.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == errno_base + ENOENT;
}

std::string os_reason(int code) {
    // Codes at or above the offset are decoded as errno values.
    if (code >= errno_base) {
        switch (code - errno_base) {
        case ENOSPC:
            return "no space left on the device";
        case EACCES:
            return "no permission";
        case ENOENT:
            return "no such file or folder";
        case EFBIG:
            return "too large for the file system";
        default:
            return std::strerror(code - errno_base);
        }
    }
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "no space left on the device";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "no permission";
    case ERROR_WRITE_PROTECT:
        return "a write-protected disk";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such file or folder";
    case ERROR_WRITE_FAULT:
        return "an input/output error";
    default:
        return "Windows error " + std::to_string(code);
    }
}

namespace {

// Console control events (Ctrl-C, Ctrl-Break, closing the window) arrive
// on a thread of their own; while held, they only set the flag.
volatile LONG held_event = 0;
// Set only between os_hold_signals and os_release_signals. It is read atomically by the handler,
// which runs on its own thread.
volatile LONG holding = 0;

BOOL WINAPI on_console_event(DWORD) {
    // When not holding, FALSE passes the event on, so the next handler or the default ending of
    // the process runs.
    if (InterlockedCompareExchange(&holding, 0, 0) == 0)
        return FALSE;
    InterlockedExchange(&held_event, 1);
    return TRUE;
}

}   // namespace

void os_hold_signals() {
    // Holding is turned on before the handler is installed, so no event can reach the handler
    // while it still passes events on.
    InterlockedExchange(&holding, 1);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool os_signal_held() { return InterlockedCompareExchange(&held_event, 0, 0) != 0; }

void os_release_signals() {
    InterlockedExchange(&holding, 0);
    // Holding is cleared first, so a later event is passed on. An event that was held while
    // holding ends the process with the Ctrl-C exit status.
    if (os_signal_held())
        ExitProcess(STATUS_CONTROL_C_EXIT);
}
