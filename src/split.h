// The split: program images and object code in, their chain of segment
// files out, into a folder or onto a TI disk image, all or nothing.
#ifndef PAGESAW_SPLIT_H
#define PAGESAW_SPLIT_H

#include "inputs.h"
#include "outcome.h"
#include "request.h"

// The job, given the program read as its row of the job table says; what
// it lists and warns of goes to *said.
outcome split_job(const request &job, const inputs &in, job_result *said);

#endif
