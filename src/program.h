// A program as the E/A option 5 loader puts it into memory: pieces of
// bytes, each at its own load address, in the order their files load.
// Input decoders make one (a flat EA5 image, a TIFILES-wrapped one, a
// chain read back); the split cuts one into segments, --join writes one
// that is a single piece back as a flat image.
#ifndef PAGESAW_PROGRAM_H
#define PAGESAW_PROGRAM_H

#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"
#include "identify.h"
#include "outcome.h"
#include "segment.h"

// One piece: `bytes` (standing elsewhere) loaded from `load` up.
struct region {
    unsigned load;
    byte_span bytes;
};

struct program_image {
    std::vector<region> regions;
    bool has_entry = false;   // object code's END gave where it starts
    unsigned entry = 0;
};

// The largest input read: object code for all 64 KB of memory takes about
// three bytes of text a byte, so this is room for any program and a bound
// on the memory a run takes. Reading one byte more tells a larger input.
constexpr size_t largest_input = static_cast<size_t>(512) * 1024;

// The program a flat EA5 image holds: its bytes 4 and 5 are the load
// address (big-endian), everything from byte 6 on is loaded from there.
// Bytes 0 to 3 are not used. `image` has at least 6 bytes.
program_image flat_program(const unsigned char *image, size_t size);

// Reads the input (`size` bytes of `path`, of the `kind` identify gave)
// as a flat image, or, a wrapped image, as the one behind its TIFILES
// header. Not done: too short, a broken wrapper, or a wrapped piece of a
// chain.
outcome decode_image(const std::string &path, input_kind kind, const unsigned char *bytes, size_t size,
                     program_image *program);

// The segments of a program, in chain order: each piece cut into files of
// at most 8186 bytes at their own load addresses; only the last is last.
std::vector<segment> plan_segments(const program_image &program);

#endif
