// One run of pagesaw: a request from the command line, carried out by the
// split, the listing or the join.
#include "pagesaw.h"

#include <new>

#include "file_io.h"
#include "cart.h"
#include "join.h"
#include "list.h"
#include "split.h"

outcome run_job(const request &job) {
    outcome (*const job_run)(const request &) = job.list            ? list_job
                                                : !job.join.empty() ? join_job
                                                : !job.cart.empty() ? cart_job
                                                                    : split_job;
    outcome result{status::done};
    set_syncing(job.sync);
    try {
        result = job_run(job);
    } catch (const std::bad_alloc &) {
        result = {status::out_of_memory};
    }
    // A signal held while the folder or image changed ends the process
    // here, now that it is whole.
    release_signals();
    return result;
}
