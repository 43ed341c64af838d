// The file system calls on POSIX systems: a folder is an open descriptor,
// and every name is opened relative to it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "file_io_os.h"

namespace {

void set_look(const struct stat &st, file_look *look) {
    look->id.volume = static_cast<uint64_t>(st.st_dev);
    look->id.index = static_cast<uint64_t>(st.st_ino);
    look->regular = S_ISREG(st.st_mode);
    look->folder = S_ISDIR(st.st_mode);
    look->size = static_cast<uint64_t>(st.st_size);
    look->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    look->mode = static_cast<unsigned>(st.st_mode & 07777);
    look->owner = static_cast<uint32_t>(st.st_uid);
    look->group = static_cast<uint32_t>(st.st_gid);
}

}   // namespace

int os_open_stdin() { return fcntl(0, F_DUPFD_CLOEXEC, 0); }

int os_open_read(const char *path, bool wait, bool *folder) {
    // A folder opens here, and fails when read.
    *folder = false;
    return open(path, O_RDONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
}

int os_open_read_at(const folder_ref &dir, const char *name) {
    return openat(dir.fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

bool os_look_fd(int fd, file_look *look) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    set_look(st, look);
    return true;
}

long os_read(int fd, unsigned char *buf, size_t most) {
    for (;;) {
        const ssize_t got = read(fd, buf, most);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool os_close(int fd) { return close(fd) == 0; }

bool os_open_folder(const std::string &path, folder_ref *dir) {
    dir->fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir->fd >= 0;
}

void os_close_folder(folder_ref &dir) {
    if (dir.fd >= 0)
        close(dir.fd);
    dir.fd = -1;
}

void os_lock_folder(const folder_ref &dir, lock_kind kind) {
    // Released when the descriptor is closed, or the process ends.
    const int how = kind == lock_kind::shared ? LOCK_SH : LOCK_EX;
    while (flock(dir.fd, how) != 0 && errno == EINTR) {
    }
}

entry_kind os_probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look) {
    struct stat st;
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

bool os_list_folder(const folder_ref &dir, const name_visitor &visit) {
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
        visit.seen(e->d_name, visit.context);
    const bool ended = errno == 0;
    closedir(d);
    return ended;
}

create_status os_create_at(const folder_ref &dir, const char *name, file_fd *fd) {
    // 0666: the umask decides, as for any file a tool creates.
    *fd = openat(dir.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (*fd >= 0)
        return create_status::ok;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

bool os_write_parts(file_fd fd, const io_part *parts, size_t count) {
    constexpr size_t most = 8;
    if (count > most) {
        errno = EINVAL;
        return false;
    }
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
        const ssize_t put = writev(fd, next, static_cast<int>(n));
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;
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

bool os_sync_file(file_fd fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool os_sync_folder(const folder_ref &dir) {
    int result = 0;
    while ((result = fsync(dir.fd)) != 0 && errno == EINTR) {
    }
    // Some file systems cannot sync a folder (EINVAL, ENOTSUP, ENOSYS): nothing to
    // do there. Any other error may have lost the renames.
    return result == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS || errno == EBADF;
}

bool os_move_at(const folder_ref &dir, const char *from, const char *to) {
    return renameat(dir.fd, from, dir.fd, to) == 0;
}

create_status os_keep_at(const folder_ref &dir, const char *from, const char *to) {
    if (linkat(dir.fd, from, dir.fd, to, 0) == 0)
        return create_status::ok;
    return errno == EEXIST ? create_status::exists : create_status::failed;
}

remove_status os_remove_at(const folder_ref &dir, const char *name) {
    if (unlinkat(dir.fd, name, 0) == 0)
        return remove_status::ok;
    return errno == ENOENT ? remove_status::missing : remove_status::failed;
}

entry_kind os_look_at_path(const char *path, file_look *look) {
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT ? entry_kind::none : entry_kind::unknown;
    set_look(st, look);
    if (!S_ISREG(st.st_mode))
        return entry_kind::other;
    look->writable = access(path, W_OK) == 0;
    return entry_kind::file;
}

outcome os_resolve_link(const std::string &path, std::string *real) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        *real = path;
        return done();
    }
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved != nullptr) {
        *real = resolved;
        free(resolved);
        return done();
    }
    // A link to a pipe or socket (/dev/stdout in a pipeline) leads to no
    // path; one whose target is gone leads nowhere.
    struct stat target;
    if (stat(path.c_str(), &target) == 0)
        return failure(S_ISDIR(target.st_mode) ? "a folder" : "not a regular file");
    return failure("a link that leads nowhere");
}

bool os_set_mode(file_fd fd, unsigned mode) {
    if (fchmod(fd, static_cast<mode_t>(mode)) == 0)
        return true;
    // A file system with no modes to set (FAT through FUSE says ENOSYS):
    // the file has the mode it gives every file, as with an owner that
    // cannot be given.
    return errno == ENOSYS || errno == EOPNOTSUPP;   // ENOTSUP is EOPNOTSUPP here
}

void os_keep_owner(file_fd fd, const file_look &older) {
    // Root may give the file any owner; anyone may give it a group of
    // their own. Either failing leaves what this process made.
    if (fchown(fd, static_cast<uid_t>(older.owner), static_cast<gid_t>(older.group)) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(older.group));
}

unsigned long os_process_number() { return static_cast<unsigned long>(getpid()); }

int os_failure_code() { return errno; }
int os_fault_code() { return EIO; }
bool os_is_missing(int code) { return code == ENOENT; }

std::string os_reason(int code) {
    switch (code) {
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "over the disk quota";
    case EROFS:
        return "a read-only file system";
    case EACCES:
    case EPERM:
        return "no permission";
    case EIO:
        return "an input/output error";
    case EFBIG:
        return "too large for the file system";
    case ENAMETOOLONG:
        return "a name too long for the file system";
    case ENOENT:
        return "no such file or folder";
    case EISDIR:
        return "a folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    default:
        break;
    }
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

namespace {

const int held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t held_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : held)
        sigaddset(&set, s);
    return set;
}

}   // namespace

void os_hold_signals() {
    const sigset_t set = held_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool os_signal_held() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0)
        return false;
    return std::any_of(std::begin(held), std::end(held), [&](int s) { return sigismember(&pending, s) == 1; });
}

void os_release_signals() {
    // A signal held meanwhile is delivered here and, by default, ends the
    // process with the status it asks for.
    const sigset_t set = held_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
