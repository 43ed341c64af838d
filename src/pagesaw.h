// One run of pagesaw: a request carried out by the job it names.
#ifndef PAGESAW_H
#define PAGESAW_H

#include "job_inputs.h"
#include "outcome.h"
#include "request.h"

// Carries out the request's job, with what every run
// shares (the sync setting, memory that runs out, signals held until the
// files stand).
outcome run_job(const request &job, job_result *said);

// The same, for a caller that prints nothing of what it lists or warns of.
inline outcome run_job(const request &job) {
    job_result said;
    return run_job(job, &said);
}

// What the job `what` reads, as the job table says.
const reads &job_reads(mode what);

// How the command line names a job, as the job table says: the option that
// chooses it ("" for the split) and what its usage line ends with.
struct command_words {
    const char *option;
    const char *operands;
};
const command_words &job_words(mode what);
constexpr size_t job_count = static_cast<size_t>(mode::cart) + 1;

#endif
