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

// The split's inputs as read: their buffers, the memory object code
// loaded into, the program they make together, and the files read, which
// nothing the run writes may replace.
struct split_inputs {
    std::vector<byte_buffer> buffers;
    byte_buffer memory;
    program_image program;
    std::vector<kept_file> kept;
};

// Reads every input of the request: program images (each a piece at its
// own load address, in the order given) and object files (loaded
// together, their memory where the first of them stands). Refused: an
// input that cannot be read or decoded, object code that cannot load, two
// pieces on the same bytes.
outcome read_inputs(const request &job, split_inputs *in);

// An input that names no file a chain could be named after or stand
// beside: a pipe given as /dev/fd/N, or the like.
bool pseudo_input(const std::string &input, const file_look &look);

// Checks the program as the split does (range, names, --strict) and plans
// its files.
outcome plan_split(const request &job, const program_image &program, const file_look &input, split_plan *plan);

// Both: the inputs read and the split of what they make planned, as the
// split and its dry run (--list) share them.
outcome prepare_split(const request &job, split_inputs *in, split_plan *plan);

// The planned files as a chain read back, in `folder` (with separator).
chain_read planned_chain(const split_plan &plan, const std::string &folder);

#endif
