// --join: the one flat program image that a chain, a cartridge or the
// inputs to split make, written whole or not at all.
#ifndef PAGESAW_JOIN_H
#define PAGESAW_JOIN_H

#include <vector>

#include "inputs.h"
#include "outcome.h"
#include "program.h"
#include "request.h"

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

// The job, given the program read as its row of the job table says; what
// it lists and warns of goes to *said.
outcome join_job(const request &job, const inputs &in, job_result *said);

#endif
