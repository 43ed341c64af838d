// --join: the one flat program image that a chain, a cartridge or the
// inputs to split make, written whole or not at all.
#ifndef PAGESAW_JOIN_H
#define PAGESAW_JOIN_H

#include <vector>

#include "ea5_image.h"
#include "inputs.h"
#include "outcome.h"
#include "program.h"
#include "request.h"

// The job, given the program read as its row of the job table says; what
// it lists and warns of goes to *said.
outcome join_job(const request &job, const inputs &in, job_result *said);

#endif
