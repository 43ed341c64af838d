// Writing a chain into a folder, all or nothing.
#ifndef PAGESAW_FOLDER_TARGET_H
#define PAGESAW_FOLDER_TARGET_H

#include <cstddef>
#include <string>
#include <vector>

#include <functional>

#include "file_io.h"
#include "file_target.h"
#include "guard.h"
#include "outcome.h"
#include "segment.h"

// Writes the files named `files` (one per segment) into the folder at
// `folder` ("" for the current one; kept as typed in messages), replacing
// none of `kept`. Either the whole chain stands afterwards, or the folder
// is as it was, or the outcome says exactly what could not be put back.
// `first`, if given, runs when older files stand at some of the names,
// after they are looked at and before anything is written, with the folder
// held: a refusal it gives is the run's. `then`, if given, runs once the
// chain stands, while the run still holds the folder. `side`, if given, is
// written with the chain, in the same commit.
outcome write_folder(const std::string &folder, const std::vector<std::string> &files,
                     const std::vector<segment> &segments, const std::vector<kept_file> &kept,
                     const std::function<outcome(const folder_ref &)> &first,
                     const std::function<void(const folder_ref &)> &then, const side_file *side = nullptr);

#endif
