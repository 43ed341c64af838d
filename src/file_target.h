// One file replaced whole, all or nothing: the one-file case of the
// folder's write (commit.h). Used for disk images and for joined images.
#ifndef PAGESAW_FILE_TARGET_H
#define PAGESAW_FILE_TARGET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"
#include "guard.h"
#include "outcome.h"

// Where the file goes, as found before anything is written.
struct file_slot {
    folder_ref dir;       // its folder, open and locked
    std::string folder;   // that folder's path, for messages
    std::string file;     // its name there
    std::string real;     // the path a link at `path` leads to, or `path`
    bool exists = false;
    file_look found;   // the file that stands there, if one does
};

// Follows a link at `path`, opens and locks its folder, and looks at what
// stands there. Not done: a folder or device there, or no folder, one of
// `kept` (a file the run reads) there, or a file this process may not
// write; `what` names the file to write in that message ("Disk image").
outcome open_slot(const std::string &path, const char *what, const std::vector<kept_file> &kept, file_slot *slot);

// A file written in the same commit as the output, beside it, all or
// nothing with it (--symbols): its path as given and its bytes.
struct side_file {
    std::string path;
    std::string bytes;
};

struct placement;

// The placement of `side` in the output's folder (`folder` as given), for
// look_at_names (commit.h) to check as every file written is. Not done: it
// lies in another folder (a commit is one folder's), or at one of the
// output's own names (`taken`, compared in any case, as case-folding
// volumes do).
outcome side_placement(const std::string &folder, const side_file &side, const std::vector<std::string> &taken,
                       placement *p);

// Writes `size` bytes as the file, keeping an existing file's permissions,
// owner and group. Refused, with nothing written, when the file at the
// slot is no longer the one found: another program (an emulator, a disk
// manager, which take no lock of pagesaw's) changed it meanwhile. With
// `before`, its bytes as first read are compared too.
// With `side`, that file too, in the same commit.
outcome replace_file(file_slot &slot, const std::string &path, const unsigned char *bytes, size_t size,
                     const std::vector<unsigned char> *before, const side_file *side = nullptr,
                     const std::vector<kept_file> &kept = {});

#endif
