// The one flat EA5 image of a program (what --join writes): its layout
// is a segment file's content with flag >0000 (segment.cpp).
#ifndef PAGESAW_EA5_IMAGE_H
#define PAGESAW_EA5_IMAGE_H

#include <vector>

#include "inputs.h"
#include "outcome.h"
#include "program.h"

// Where the program's lowest byte loads (0 for no pieces).
unsigned lowest_load(const program_image &program);

// Whether the program starts at its lowest byte, as a flat image must: not
// done, saying where it starts, when it starts above it.
outcome check_starts_lowest(const program_image &program);

// The one flat EA5 image of a program that is one run of memory from
// where it starts: flag 0, the length word (0xFFFF when more than fit),
// the first piece's load address, then the bytes. Not done: pieces on the
// same bytes, a gap, a start above the lowest byte, bytes past >FFFF
// (each named by its pieces' names, or their sections where `elves`, the
// ELF inputs, hold them; *names_inputs, when given, says whether the
// refusal names the inputs themselves).
outcome flat_image(const program_image &program, std::vector<unsigned char> *image,
                   const std::vector<elf_input> &elves = {}, bool *names_inputs = nullptr);

#endif
