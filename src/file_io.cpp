#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#ifdef PAGESAW_FAULTS
long io_calls_before_fault = -1;
long io_calls_before_signal = -1;
int fault_signal = SIGINT;

static bool fault() {
    if (io_calls_before_signal >= 0 && io_calls_before_signal-- == 0)
        (void)raise(fault_signal);
    if (io_calls_before_fault < 0)
        return false;
    return io_calls_before_fault-- == 0;
}
#else
static bool fault() { return false; }
#endif

#ifdef _WIN32

static bool handle_id(HANDLE h, file_id *id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return false;
    id->volume = info.dwVolumeSerialNumber;
    id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

static bool handle_look(HANDLE h, file_look *look) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return false;
    look->id.volume = info.dwVolumeSerialNumber;
    look->id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    look->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    look->mtime_ns = static_cast<int64_t>(
        (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    return true;
}

// Input primitives. open_input: a descriptor, or -1 with *folder set when
// the path is a folder. input_info: the file's identity, and its size when
// it is a plain file (*sized). read_some: bytes read, 0 at the end, -1 on
// failure.

static int open_input(const char *path, bool *folder) {
    const int fd = _open(path, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        // A folder does not open here; it opens on POSIX systems and fails
        // only when read. Both are reported alike.
        const DWORD attributes = GetFileAttributesA(path);
        *folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    return fd;
}

static bool input_info(int fd, input_kind *kind, bool *sized, size_t *known_size) {
    *sized = false;
    *known_size = 0;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    kind->regular = GetFileType(h) == FILE_TYPE_DISK;
    return handle_id(h, &kind->id);
}

static long read_some(int fd, unsigned char *buf, size_t most) {
    const unsigned want = most > 0x40000000 ? 0x40000000u : static_cast<unsigned>(most);
    return _read(fd, buf, want);
}

static int close_input(int fd) { return _close(fd); }

static std::string at(const folder_ref &dir, const char *name) { return dir.prefix + name; }

bool open_folder(const std::string &path, folder_ref *dir) {
    if (fault())
        return false;
    if (path.empty()) {
        dir->prefix.clear();
        return true;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    dir->prefix = path;
    const char last = path.back();
    if (last != '/' && last != '\\' && !(path.size() == 2 && last == ':'))
        dir->prefix += '\\';
    return true;
}

void close_folder(folder_ref &) {}

void lock_folder(const folder_ref &) {}

entry_kind probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look) {
    *has_look = false;
    if (fault())
        return entry_kind::unknown;
    const std::string path = at(dir, name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? entry_kind::none
                   : entry_kind::unknown;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return entry_kind::other;
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        *has_look = handle_look(h, look);
        CloseHandle(h);
    }
    // A device name (NUL, COM1 ...) opens but is no disk file.
    if (h == INVALID_HANDLE_VALUE || !*has_look)
        return entry_kind::other;
    return entry_kind::file;
}

bool list_folder(const folder_ref &dir, std::vector<std::string> *names) {
    names->clear();
    if (fault())
        return false;
    WIN32_FIND_DATAA found;
    const std::string pattern = dir.prefix + "*";
    const HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do
        names->push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return ended;
}

static int open_read_at(const folder_ref &dir, const char *name) {
    return _open(at(dir, name).c_str(), _O_RDONLY | _O_BINARY);
}

create_status create_at(const folder_ref &dir, const char *name, file_fd *fd) {
    if (fault())
        return create_status::failed;
    *fd = _open(at(dir, name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (*fd >= 0)
        return create_status::ok;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

bool write_parts(file_fd fd, const io_part *parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        size_t done = 0;
        while (done < parts[i].size) {
            const int put = fault() ? -1
                                    : _write(fd, parts[i].data + done,
                                             static_cast<unsigned>(parts[i].size - done));
            if (put <= 0)
                return false;
            done += static_cast<size_t>(put);
        }
    }
    return true;
}

bool close_file(file_fd fd) {
    const bool closed = _close(fd) == 0;
    return closed && !fault();
}

bool move_at(const folder_ref &dir, const char *from, const char *to) {
    if (fault())
        return false;
    return MoveFileExA(at(dir, from).c_str(), at(dir, to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

create_status keep_at(const folder_ref &dir, const char *from, const char *to) {
    if (fault())
        return create_status::failed;
    if (CreateHardLinkA(at(dir, to).c_str(), at(dir, from).c_str(), nullptr))
        return create_status::ok;
    return GetLastError() == ERROR_ALREADY_EXISTS ? create_status::exists
                                                  : create_status::failed;
}

remove_status remove_at(const folder_ref &dir, const char *name) {
    if (fault())
        return remove_status::failed;
    if (DeleteFileA(at(dir, name).c_str()))
        return remove_status::ok;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? remove_status::missing : remove_status::failed;
}

entry_kind look_at_path(const char *path, path_look *look) {
    if (fault())
        return entry_kind::unknown;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? entry_kind::none
                                                                               : entry_kind::unknown;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return entry_kind::other;
    look->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    look->writable = !(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    look->mode = look->writable ? 0666 : 0444;
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        handle_id(h, &look->id);
        CloseHandle(h);
    }
    return entry_kind::file;
}

bool resolve_link(const std::string &path, std::string *real) {
    *real = path;
    return true;
}

bool set_mode(file_fd fd, unsigned mode) {
    (void)fd;
    (void)mode;
    return !fault();
}

unsigned long process_number() { return static_cast<unsigned long>(_getpid()); }

// Console control events (Ctrl-C, Ctrl-Break, closing the window) arrive
// on a thread of their own; while held, they only set the flag.
static volatile LONG held_event = 0;
static volatile LONG holding = 0;

static BOOL WINAPI on_console_event(DWORD) {
    if (InterlockedCompareExchange(&holding, 0, 0) == 0)
        return FALSE;
    InterlockedExchange(&held_event, 1);
    return TRUE;
}

void hold_signals() {
    InterlockedExchange(&holding, 1);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool signal_held() { return InterlockedCompareExchange(&held_event, 0, 0) != 0; }

void release_signals() {
    InterlockedExchange(&holding, 0);
    if (signal_held())
        ExitProcess(STATUS_CONTROL_C_EXIT);
}

#else

static void set_look(const struct stat &st, file_look *look) {
    look->id.volume = static_cast<uint64_t>(st.st_dev);
    look->id.index = static_cast<uint64_t>(st.st_ino);
    look->size = static_cast<uint64_t>(st.st_size);
    look->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

static int open_input(const char *path, bool *folder) {
    // A folder opens here, and fails when read.
    *folder = false;
    return open(path, O_RDONLY | O_CLOEXEC);
}

static bool input_info(int fd, input_kind *kind, bool *sized, size_t *known_size) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    kind->id.volume = static_cast<uint64_t>(st.st_dev);
    kind->id.index = static_cast<uint64_t>(st.st_ino);
    kind->regular = S_ISREG(st.st_mode);
    *sized = S_ISREG(st.st_mode);
    *known_size = static_cast<size_t>(st.st_size);
    return true;
}

static long read_some(int fd, unsigned char *buf, size_t most) {
    for (;;) {
        const ssize_t got = read(fd, buf, most);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

static int close_input(int fd) { return close(fd); }

bool open_folder(const std::string &path, folder_ref *dir) {
    if (fault())
        return false;
    dir->fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir->fd >= 0;
}

void close_folder(folder_ref &dir) {
    if (dir.fd >= 0)
        close(dir.fd);
    dir.fd = -1;
}

void lock_folder(const folder_ref &dir) {
    // Released when the descriptor is closed, or the process ends.
    while (flock(dir.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

entry_kind probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look) {
    *has_look = false;
    struct stat st;
    if (fault())
        return entry_kind::unknown;
    if (fstatat(dir.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? entry_kind::none : entry_kind::unknown;
    if (S_ISLNK(st.st_mode)) {
        // The link itself is replaced; what it leads to matters only
        // when it is the input.
        struct stat target;
        if (fstatat(dir.fd, name, &target, 0) == 0) {
            set_look(target, look);
            *has_look = true;
        }
        return entry_kind::file;
    }
    set_look(st, look);
    *has_look = true;
    return S_ISREG(st.st_mode) ? entry_kind::file : entry_kind::other;
}

bool list_folder(const folder_ref &dir, std::vector<std::string> *names) {
    names->clear();
    if (fault())
        return false;
    // A descriptor of its own: closedir() closes the one it is given.
    const int fd = openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return false;
    }
    errno = 0;
    while (const struct dirent *e = readdir(d))
        names->push_back(e->d_name);
    const bool ended = errno == 0;
    closedir(d);
    return ended;
}

static int open_read_at(const folder_ref &dir, const char *name) {
    return openat(dir.fd, name, O_RDONLY | O_CLOEXEC);
}

create_status create_at(const folder_ref &dir, const char *name, file_fd *fd) {
    if (fault())
        return create_status::failed;
    // 0666: the umask decides, as for any file a tool creates.
    *fd = openat(dir.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (*fd >= 0)
        return create_status::ok;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

bool write_parts(file_fd fd, const io_part *parts, size_t count) {
    constexpr size_t most = 8;
    if (count > most)
        return false;
    struct iovec iov[most];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].size == 0)
            continue;
        iov[n].iov_base = const_cast<unsigned char *>(parts[i].data);
        iov[n].iov_len = parts[i].size;
        ++n;
    }
    struct iovec *next = iov;
    while (n > 0) {
        const ssize_t put = fault() ? -1 : writev(fd, next, static_cast<int>(n));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        // A short write: step past what went out and write the rest.
        size_t left = static_cast<size_t>(put);
        while (n > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --n;
        }
        if (n > 0) {
            next->iov_base = static_cast<unsigned char *>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
    return true;
}

bool close_file(file_fd fd) {
    const bool closed = close(fd) == 0;
    return closed && !fault();
}

bool move_at(const folder_ref &dir, const char *from, const char *to) {
    if (fault())
        return false;
    return renameat(dir.fd, from, dir.fd, to) == 0;
}

create_status keep_at(const folder_ref &dir, const char *from, const char *to) {
    if (fault())
        return create_status::failed;
    if (linkat(dir.fd, from, dir.fd, to, 0) == 0)
        return create_status::ok;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

remove_status remove_at(const folder_ref &dir, const char *name) {
    if (fault())
        return remove_status::failed;
    if (unlinkat(dir.fd, name, 0) == 0)
        return remove_status::ok;
    return errno == ENOENT ? remove_status::missing : remove_status::failed;
}

entry_kind look_at_path(const char *path, path_look *look) {
    struct stat st;
    if (fault())
        return entry_kind::unknown;
    if (stat(path, &st) != 0)
        return errno == ENOENT ? entry_kind::none : entry_kind::unknown;
    if (!S_ISREG(st.st_mode))
        return entry_kind::other;
    look->mode = static_cast<unsigned>(st.st_mode & 07777);
    look->writable = access(path, W_OK) == 0;
    look->size = static_cast<uint64_t>(st.st_size);
    look->id.volume = static_cast<uint64_t>(st.st_dev);
    look->id.index = static_cast<uint64_t>(st.st_ino);
    return entry_kind::file;
}

bool resolve_link(const std::string &path, std::string *real) {
    struct stat st;
    if (fault())
        return false;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        *real = path;
        return true;
    }
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    *real = resolved;
    free(resolved);
    return true;
}

bool set_mode(file_fd fd, unsigned mode) {
    if (fault())
        return false;
    return fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

unsigned long process_number() { return static_cast<unsigned long>(getpid()); }

static const int held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static sigset_t held_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : held)
        sigaddset(&set, s);
    return set;
}

void hold_signals() {
    const sigset_t set = held_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool signal_held() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0)
        return false;
    return std::any_of(std::begin(held), std::end(held), [&](int s) { return sigismember(&pending, s) == 1; });
}

void release_signals() {
    // A signal held meanwhile is delivered here and, by default, ends the
    // process with the status it asks for.
    const sigset_t set = held_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

#endif

std::string next_scratch(scratch_names &names) {
    return ".pagesaw-" + std::to_string(process_number()) + "-" + std::to_string(names.used++);
}

create_status create_scratch(const folder_ref &dir, scratch_names &names, std::string *name, file_fd *fd) {
    create_status created = create_status::exists;
    for (int i = 0; i < scratch_tries && created == create_status::exists; ++i) {
        *name = next_scratch(names);
        created = create_at(dir, name->c_str(), fd);
    }
    return created;
}

bool read_at(const folder_ref &dir, const char *name, unsigned char *buf, size_t cap, size_t *size) {
    *size = 0;
    if (fault())
        return false;
    const int fd = open_read_at(dir, name);
    if (fd < 0)
        return false;
    bool ok = true;
    while (*size < cap) {
        const long got = read_some(fd, buf + *size, cap - *size);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        *size += static_cast<size_t>(got);
    }
    return close_input(fd) == 0 && ok;
}

read_status read_input(const char *path, unsigned char *buf, size_t cap,
                       size_t *size, input_kind *kind) {
    *size = 0;
    bool folder = false;
    const int fd = fault() ? -1 : open_input(path, &folder);
    if (fd < 0)
        return folder ? read_status::cannot_read : read_status::cannot_open;
    bool sized = false;
    size_t known_size = 0;
    bool ok = !fault() && input_info(fd, kind, &sized, &known_size);
    // A plain file's size says when the last read is done; a pipe or the
    // like is read until it ends.
    size_t total = 0;
    while (ok && total < cap && !(sized && total == known_size)) {
        const long got = fault() ? -1 : read_some(fd, buf + total, cap - total);
        if (got < 0)
            ok = false;
        else if (got == 0)
            break;
        else
            total += static_cast<size_t>(got);
    }
    if (close_input(fd) != 0 || fault())
        ok = false;
    *size = total;
    return ok ? read_status::ok : read_status::cannot_read;
}
