// Planning the chain a program is written as, beside the segment format.
#ifndef PAGESAW_SEGMENT_PLAN_H
#define PAGESAW_SEGMENT_PLAN_H

#include <vector>

#include "program.h"
#include "segment.h"

// The segments of a program, in chain order: each piece (its gaps left
// out) cut into files of at most 8186 bytes at their own load addresses;
// only the last is last.
std::vector<segment> plan_segments(const program_image &program);

#endif
