// A splitting run: one program image in, a chain of segment files out,
// into a folder or onto a TI disk image.
#ifndef PAGESAW_H
#define PAGESAW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory.h"
#include "naming.h"
#include "outcome.h"
#include "segment.h"


// What a run is asked to do. Empty strings are options not given.
struct request {
    std::string input;    // the first input's path: the chain is named after it
    std::vector<std::string> more_inputs;   // the split's other inputs, in order
    unsigned base = 0xA000;   // --base: where relocatable object code goes
    std::string output;   // --output: the folder for the chain
    std::string name;     // --name: what the chain is named after
    bool has_name = false;
    std::string disk;     // --disk: the disk image to write onto
    std::string disk_size;  // --disk-size, for a new disk image
    bool list = false;      // --list: show the chain that starts at `input`
    std::string join;       // --join: rebuild the chain's image into this file
    bool verbose = false;   // --verbose: list the chain a split wrote
    bool sync = true;       // --no-sync turns it off: files are not synced
    bool strict = false;    // --strict: every warning refuses the split
};

// Carries out the request: a split, --list or --join.
outcome run_job(const request &job);

// Reads the image and writes its whole chain of segment files, or
// nothing at all.
outcome split(const request &job);
outcome split(const char *path);

// The three jobs, without what run_job adds (the sync setting, memory
// that runs out, held signals).
outcome split_job(const request &job);
outcome list_job(const request &job);
outcome join_job(const request &job);

// The one-line message for a run that did not end with `done`.
std::string message(const outcome &result);

// The warning lines for standard error, or "" for none.
std::string warning_line(const outcome &result);


// Segment files needed for an image of `image_size` bytes (>= 6).
int32_t segment_count(long long image_size);

#endif
