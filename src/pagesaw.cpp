// One run of pagesaw: a request from the command line, carried out by the
// split, the listing or the join.
#include "pagesaw.h"

#include <new>

#include "file_io.h"

namespace {

// Runs one job with what every run shares: the sync setting, memory that
// runs out, signals held until the files stand.
outcome guarded_run(const request &job, outcome (*job_run)(const request &)) {
    outcome result{status::done, "", ""};
    set_syncing(job.sync);
    try {
        result = job_run(job);
    } catch (const std::bad_alloc &) {
        result = {status::out_of_memory, "", ""};
    }
    // A signal held while the folder or image changed ends the process
    // here, now that it is whole.
    release_signals();
    return result;
}

}  // namespace

outcome run_job(const request &job) {
    return guarded_run(job, job.list ? list_job : !job.join.empty() ? join_job : split_job);
}

outcome split(const request &job) { return guarded_run(job, split_job); }

outcome split(const char *path) {
    request job;
    job.input = path;
    return split(job);
}
