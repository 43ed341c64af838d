// --list: what a chain holds and whether the loader loads it; for a flat
// image or object code, what a split of it would write (a dry run).
#ifndef PAGESAW_LIST_H
#define PAGESAW_LIST_H

#include "inputs.h"
#include "outcome.h"
#include "request.h"

// The job, given the program read as its row of the job table says; what
// it lists and warns of goes to *said.
outcome list_job(const request &job, const inputs &in, job_result *said);

#endif
