// One run of pagesaw: a request from the command line, carried out by the
// job it names.
#include "pagesaw.h"

#include <new>

#include "cart.h"
#include "commit.h"
#include "file_io.h"
#include "join.h"
#include "list.h"
#include "split.h"

namespace {

// The jobs, in the order of `mode`.
outcome (*const jobs[])(const request &) = {split_job, list_job, join_job, cart_job};
static_assert(sizeof jobs / sizeof jobs[0] == static_cast<size_t>(mode::cart) + 1, "a job for every mode");

}   // namespace

outcome run_job(const request &job) {
    outcome result{status::done};
    set_syncing(job.sync);
    try {
        result = jobs[static_cast<size_t>(job.what)](job);
    } catch (const std::bad_alloc &) {
        result = {status::out_of_memory};
    }
    // A signal held while the folder or image changed ends the process
    // here, now that it is whole.
    release_signals();
    return result;
}
