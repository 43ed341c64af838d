// --cart: the program the inputs make, as one ROM cartridge image, all or
// nothing.
#ifndef PAGESAW_CART_H
#define PAGESAW_CART_H

#include "inputs.h"
#include "outcome.h"
#include "request.h"

// The job, given the program read as its row of the job table says; what
// it lists and warns of goes to *said.
outcome cart_job(const request &job, const inputs &in, job_result *said);

#endif
