// Writing a chain onto a TI disk image, all or nothing.
#ifndef PAGESAW_DISK_TARGET_H
#define PAGESAW_DISK_TARGET_H

#include <string>
#include <vector>

#include "bytes.h"
#include "disk_image.h"
#include "file_io.h"
#include "file_target.h"
#include "guard.h"
#include "outcome.h"
#include "segment.h"

// The disk image a split read its object files from (--from), which may
// be the one it writes: every input is read whole first and the image is
// replaced whole, so only the files read from it must stay. `named`:
// whether --name named the chain (else it is named after the first).
struct disk_read_from {
    bool read = false;
    file_look look;
    std::vector<std::string> names;
    bool named = false;
};

// Puts the files named `files` onto the disk image at `disk`, making a
// blank one of `size` ("" for the default) when none stands there. The
// new image is written whole beside the old and moved over it, so the
// old image (or none) stays on any failure; it is never one of `kept`,
// but for `from`, whose files read it keeps.
// *disk gets the image as written, *removed the names of the older
// chain's files it removed, *broken a line for each other chain whose file
// the new chain replaces (with `strict`, the first is a refusal instead).
// `side`, if given, is written beside the image, in the same commit.
outcome write_disk(const std::string &path, const std::string &size, const std::vector<std::string> &files,
                   const std::vector<segment> &segments, const std::vector<kept_file> &kept, const disk_read_from &from,
                   bool strict, byte_buffer *disk, std::vector<std::string> *removed, std::vector<std::string> *broken,
                   const side_file *side = nullptr);

#endif
