#include "file_io.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#ifdef PAGESAW_FAULTS
long io_calls_before_fault = -1;

static bool fault() {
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

// Input primitives. open_input: a descriptor, or -1 with *folder set when
// the path is a folder. input_id: the file's identity, and its size when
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

static bool input_id(int fd, file_id *id, bool *sized, size_t *known_size) {
    *sized = false;
    *known_size = 0;
    return handle_id(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id);
}

static long read_some(int fd, unsigned char *buf, size_t most) {
    const unsigned want = most > 0x40000000 ? 0x40000000u : static_cast<unsigned>(most);
    return _read(fd, buf, want);
}

static int close_input(int fd) { return _close(fd); }

entry_kind probe(const char *path, file_id *id, bool *has_id) {
    *has_id = false;
    if (fault())
        return entry_kind::unknown;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? entry_kind::none
                   : entry_kind::unknown;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return entry_kind::other;
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        *has_id = handle_id(h, id);
        CloseHandle(h);
    }
    // A device name (NUL, COM1 ...) opens but is no disk file.
    if (h == INVALID_HANDLE_VALUE || !*has_id)
        return entry_kind::other;
    return entry_kind::file;
}

create_status create_new(const char *path, file_fd *fd) {
    if (fault())
        return create_status::failed;
    *fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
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

bool move_file(const char *from, const char *to) {
    if (fault())
        return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

create_status keep_as(const char *from, const char *to) {
    if (fault())
        return create_status::failed;
    if (CreateHardLinkA(to, from, nullptr))
        return create_status::ok;
    return GetLastError() == ERROR_ALREADY_EXISTS ? create_status::exists
                                                  : create_status::failed;
}

bool remove_file(const char *path) {
    if (fault())
        return false;
    return DeleteFileA(path) != 0;
}

unsigned long process_number() { return static_cast<unsigned long>(_getpid()); }

#else

static void set_id(const struct stat &st, file_id *id) {
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
}

static int open_input(const char *path, bool *folder) {
    // A folder opens here, and fails when read.
    *folder = false;
    return open(path, O_RDONLY | O_CLOEXEC);
}

static bool input_id(int fd, file_id *id, bool *sized, size_t *known_size) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    set_id(st, id);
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

entry_kind probe(const char *path, file_id *id, bool *has_id) {
    *has_id = false;
    struct stat st;
    if (fault())
        return entry_kind::unknown;
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? entry_kind::none : entry_kind::unknown;
    if (S_ISLNK(st.st_mode)) {
        // The link itself is replaced; what it leads to matters only
        // when it is the input.
        struct stat target;
        if (stat(path, &target) == 0) {
            set_id(target, id);
            *has_id = true;
        }
        return entry_kind::file;
    }
    set_id(st, id);
    *has_id = true;
    return S_ISREG(st.st_mode) ? entry_kind::file : entry_kind::other;
}

create_status create_new(const char *path, file_fd *fd) {
    if (fault())
        return create_status::failed;
    // 0666: the umask decides, as for any file a tool creates.
    *fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool move_file(const char *from, const char *to) {
    if (fault())
        return false;
    return rename(from, to) == 0;
}

create_status keep_as(const char *from, const char *to) {
    if (fault())
        return create_status::failed;
    if (link(from, to) == 0)
        return create_status::ok;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

bool remove_file(const char *path) {
    if (fault())
        return false;
    return unlink(path) == 0;
}

unsigned long process_number() { return static_cast<unsigned long>(getpid()); }

#endif

read_status read_input(const char *path, unsigned char *buf, size_t cap,
                       size_t *size, file_id *id) {
    *size = 0;
    bool folder = false;
    const int fd = fault() ? -1 : open_input(path, &folder);
    if (fd < 0)
        return folder ? read_status::cannot_read : read_status::cannot_open;
    bool sized = false;
    size_t known_size = 0;
    bool ok = !fault() && input_id(fd, id, &sized, &known_size);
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
