// --join: the one flat program image a chain loads.
#ifndef PAGESAW_JOIN_H
#define PAGESAW_JOIN_H

#include <string>
#include <vector>

#include "chain_reader.h"
#include "outcome.h"
#include "program.h"
#include "request.h"
#include "result.h"

// The program the loader loads from the chain: each file's bytes at its
// load address, in order (pointing into the chain's links). Not done when
// the loader could not follow the chain.
result chain_program(const chain_read &chain, program_image *program);

// The one EA5 image the chain loads: flag 0, length word (0xFFFF when more
// than fit), the first file's load address, then the memory image. Not
// done when the loader could not follow the chain or it is not one
// contiguous run of memory.
result join_image(const chain_read &chain, std::vector<unsigned char> *image);

// --join: the chain read whole, then its one image written to the job's
// file, all or nothing, never over a file of the chain or its disk image.
outcome join_job(const request &job);

#endif
