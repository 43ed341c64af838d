// The one rule every writing path keeps: a file that the run reads (the
// input, a file of the chain it joins, the disk image it reads) is never
// replaced by what it writes.
#ifndef PAGESAW_GUARD_H
#define PAGESAW_GUARD_H

#include <cstddef>
#include <vector>

#include "file_io.h"

// A file the run has read, and its bytes as read.
struct kept_file {
    file_look look;
    const unsigned char *bytes;
    size_t size;
};

// Whether the file standing at `name` in `dir` (`there`, as probed) is one
// of `kept`: the same identity, or the same size and bytes. The bytes
// matter where a file system gives each spelling of one name an identity
// of its own (case-folding volumes through FUSE: exFAT, FAT). Done when
// it is none of them; `replaces_input` when it is one; `cannot_read`, and
// why, when it might be one but cannot be read.
outcome check_guard(const std::vector<kept_file> &kept, const folder_ref &dir, const char *name,
                    const file_look &there);

#endif
