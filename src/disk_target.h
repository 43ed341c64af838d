// Writing a chain onto a TI disk image, all or nothing.
#ifndef PAGESAW_DISK_TARGET_H
#define PAGESAW_DISK_TARGET_H

#include <string>
#include <vector>

#include "folder_target.h"
#include "outcome.h"
#include "segment.h"

// Puts the files named `files` onto the disk image at `disk`, making a
// blank one of `size` ("" for the default) when none stands there. The
// new image is written whole beside the old and moved over it, so the
// old image (or none) stays on any failure.
outcome write_disk(const std::string &path, const std::string &size, const std::vector<std::string> &files,
                   const std::vector<segment> &segments, const input_view &input);

// Reads and checks the disk image at `path` into *disk; *id is its
// identity.
outcome load_disk(const std::string &path, std::vector<unsigned char> *disk, file_id *id);

#endif
