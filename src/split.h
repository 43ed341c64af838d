// The split's steps, shared by the split itself and the dry run (--list
// of a flat image).
#ifndef PAGESAW_SPLIT_H
#define PAGESAW_SPLIT_H

#include <string>
#include <vector>

#include "bytes.h"
#include "chain_reader.h"
#include "guard.h"
#include "outcome.h"
#include "pagesaw.h"
#include "program.h"
#include "segment.h"

// What a split would write: the segments, their names, and the warnings
// (what the loader cannot load) it would give.
struct split_plan {
    std::vector<segment> segments;
    std::vector<std::string> files;
    std::vector<std::string> warnings;
};

// An input that names no file a chain could be named after or stand
// beside: a pipe given as /dev/fd/N, or the like.
bool pseudo_input(const std::string &input, const file_look &look);

// Reads the image at `path` into *buffer, as a program; *kept is the file
// read, which nothing the run writes may replace.
outcome read_image(const std::string &path, byte_buffer *buffer, program_image *program, kept_file *kept);

// Checks the program as the split does (range, names, --strict) and plans
// its files.
outcome plan_split(const request &job, const program_image &program, const file_look &input, split_plan *plan);

// The planned files as a chain read back, in `folder` (with separator).
chain_read planned_chain(const split_plan &plan, const std::string &folder);

#endif
