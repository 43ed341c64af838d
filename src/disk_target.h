// Writing a chain onto a TI disk image, all or nothing.
#ifndef PAGESAW_DISK_TARGET_H
#define PAGESAW_DISK_TARGET_H

#include <string>
#include <vector>

#include "bytes.h"
#include "disk_image.h"
#include "file_io.h"
#include "guard.h"
#include "outcome.h"
#include "segment.h"

// Puts the files named `files` onto the disk image at `disk`, making a
// blank one of `size` ("" for the default) when none stands there. The
// new image is written whole beside the old and moved over it, so the
// old image (or none) stays on any failure; it is never one of `kept`.
// *disk gets the image as written, *removed the names of the older
// chain's files it removed, *broken a line for each other chain whose file
// the new chain replaces (with `strict`, the first is a refusal instead).
outcome write_disk(const std::string &path, const std::string &size, const std::vector<std::string> &files,
                   const std::vector<segment> &segments, const std::vector<kept_file> &kept, bool strict,
                   byte_buffer *disk, std::vector<std::string> *removed, std::vector<std::string> *broken);

#endif
