// The split: program images and object code in, their chain of segment
// files out, into a folder or onto a TI disk image, all or nothing. Its
// steps are shared with the dry run (--list of a flat image).
#ifndef PAGESAW_SPLIT_H
#define PAGESAW_SPLIT_H

#include <string>
#include <vector>

#include "bytes.h"
#include "chain_reader.h"
#include "guard.h"
#include "outcome.h"
#include "request.h"
#include "program.h"
#include "segment.h"

// What a split would write: the segments, their names, and the warnings
// (what the loader cannot load) it would give.
struct split_plan {
    std::string folder;   // where the chain goes, as typed ("" the current one)
    std::vector<segment> segments;
    std::vector<std::string> files;
    std::vector<std::string> warnings;
};

// The split's inputs as read: their buffers, the memory object code
// loaded into, the program they make together, and the files read, which
// nothing the run writes may replace.
struct split_inputs {
    size_t read_already = 0;   // the first inputs, read by the caller
    std::vector<byte_buffer> buffers;
    std::vector<chain_read> chains;   // inputs that start chains, read whole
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

// Takes the first input as a caller read it (`bytes`, from the file
// `look`): read_inputs then reads it no more.
void take_first_input(const std::vector<unsigned char> &bytes, const file_look &look, split_inputs *in);

// Both: the inputs read and the split of what they make planned, as the
// split and its dry run (--list) share them.
outcome prepare_split(const request &job, split_inputs *in, split_plan *plan);

// The planned files as a chain read back, in the plan's folder.
chain_read planned_chain(const split_plan &plan);

// The split itself.
outcome split_job(const request &job);

#endif
