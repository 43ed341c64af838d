// What each platform gives file_io.cpp: the plain calls, with no test
// seam (file_io.cpp adds it once, in front of every call, and makes the
// outcomes). Each failing call leaves its reason for os_failure_code(),
// as the platform does.
#ifndef PAGESAW_FILE_IO_OS_H
#define PAGESAW_FILE_IO_OS_H

#include "file_io.h"

// A name made (a new file, a second name): `exists` when it is taken.
enum class create_status { ok, exists, failed };
// A name removed: `missing` when nothing stood there.
enum class remove_status { ok, missing, failed };

// Opens a file for reading. `wait` as a pipe's reader would (the input
// only); otherwise a FIFO or device opens at once. -1 on failure, with
// *folder set when the path is a folder.
// Standard input, as a descriptor of its own (closing it leaves standard
// input open), reading bytes as they are.
int os_open_stdin();
int os_open_read(const char *path, bool wait, bool *folder);
int os_open_read_at(const folder_ref &dir, const char *name);
// The open file's look. *sized: its size says where it ends.
bool os_look_fd(int fd, file_look *look);
// Bytes read, 0 at the end, -1 on failure.
long os_read(int fd, unsigned char *buf, size_t most);
bool os_close(int fd);

bool os_open_folder(const std::string &path, folder_ref *dir);
void os_close_folder(folder_ref &dir);
void os_lock_folder(const folder_ref &dir, lock_kind kind);
entry_kind os_probe_at(const folder_ref &dir, const char *name, file_look *look, bool *has_look);
bool os_list_folder(const folder_ref &dir, const name_visitor &visit);
create_status os_create_at(const folder_ref &dir, const char *name, file_fd *fd);
bool os_write_parts(file_fd fd, const io_part *parts, size_t count);
bool os_sync_file(file_fd fd);
bool os_sync_folder(const folder_ref &dir);
bool os_move_at(const folder_ref &dir, const char *from, const char *to);
create_status os_keep_at(const folder_ref &dir, const char *from, const char *to);
remove_status os_remove_at(const folder_ref &dir, const char *name);
entry_kind os_look_at_path(const char *path, file_look *look);
outcome os_resolve_link(const std::string &path, std::string *real);
bool os_set_mode(file_fd fd, unsigned mode);
void os_keep_owner(file_fd fd, const file_look &older);
unsigned long os_process_number();

// The reason of the last failing call, as the platform numbers it, and
// the phrase for one; os_fault_code() is what an injected fault reports.
int os_failure_code();
int os_fault_code();
bool os_is_missing(int code);
std::string os_reason(int code);

void os_hold_signals();
bool os_signal_held();
void os_release_signals();

#endif
