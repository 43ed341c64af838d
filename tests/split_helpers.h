// The split called as the command line calls it, for tests that drive the
// run in process, and how many segment files an image makes.
#ifndef PAGESAW_TESTS_SPLIT_HELPERS_H
#define PAGESAW_TESTS_SPLIT_HELPERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "chain_reader.h"
#include "naming.h"
#include "pagesaw.h"
#include "chain_input.h"
#include "join.h"
#include "segment.h"

// The flat image --join writes of a chain read back: the program the chain
// loads, then its one image, each piece named by its file's own name.
inline outcome join_chain(const chain_read &chain, std::vector<unsigned char> *image) {
    program_image program;
    const outcome followed = chain_program(chain, &program);
    if (!followed.ok())
        return followed;
    return flat_image(program, image);
}

// A split of `job` (never another job).
inline outcome split(request job) {
    job.what = mode::split;
    return run_job(job);
}

inline outcome split(const char *path) {
    request job;
    job.input = path;
    return run_job(job);
}

// Segment files for an image of `image_size` bytes (>= 6): its data in
// pieces of at most 8186 bytes.
inline int32_t segment_count(long long image_size) {
    const long long data = image_size - ea5_header_size;
    return static_cast<int32_t>((data + max_data_length - 1) / max_data_length);
}

#endif
