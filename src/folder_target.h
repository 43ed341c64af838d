// Writing a chain into a folder, all or nothing.
#ifndef PAGESAW_FOLDER_TARGET_H
#define PAGESAW_FOLDER_TARGET_H

#include <cstddef>
#include <string>
#include <vector>

#include "file_io.h"
#include "outcome.h"
#include "segment.h"

// The input as read: never to be replaced by a file of the chain.
struct input_view {
    input_kind kind;
    const unsigned char *bytes;
    size_t size;
};

// Writes the files named `files` (one per segment) into the folder at
// `folder` ("" for the current one; kept as typed in messages). Either
// the whole chain stands afterwards, or the folder is as it was, or the
// outcome says exactly what could not be put back.
outcome write_folder(const std::string &folder, const std::vector<std::string> &files,
                     const std::vector<segment> &segments, const input_view &input);

#endif
