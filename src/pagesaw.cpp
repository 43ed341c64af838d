// One run of pagesaw: a request from the command line, carried out by the
// job it names.
#include "pagesaw.h"

#include <new>

#include "cart.h"
#include "commit.h"
#include "file_io.h"
#include "job_inputs.h"
#include "join.h"
#include "list.h"
#include "split.h"

namespace {

// The jobs, in the order of `mode`, the one table of them: what each reads
// (a cartridge given --cart, a chain or catalog from a disk given --disk,
// one path as the chain that starts there; whether it names something
// after its input, and writes beside it), and how the command line names
// it (the option that chooses it, what its usage line ends with).
struct job_entry {
    outcome (*run)(const request &, const inputs &, job_result *);
    reads what;
    command_words words;
};
const job_entry jobs[] = {
    //           cartridge  from_disk  chain_at_path  names_output  beside_input
    {split_job, {false, false, false, true, true}, {"", "INPUT..."}},
    {list_job, {true, true, true, true, false}, {"list", "[--cart FILE | INPUT...]"}},
    {join_job, {true, true, true, false, false}, {"join", "[--cart FILE | INPUT...]"}},
    {cart_job, {false, true, false, true, false}, {"cart", "INPUT..."}},
};
static_assert(sizeof jobs / sizeof jobs[0] == job_count, "a job for every mode");

}   // namespace

const reads &job_reads(mode what) { return jobs[static_cast<size_t>(what)].what; }

const command_words &job_words(mode what) { return jobs[static_cast<size_t>(what)].words; }

outcome run_job(const request &job, job_result *said) {
    outcome result{status::done};
    set_syncing(job.sync);
    try {
        const job_entry &entry = jobs[static_cast<size_t>(job.what)];
        inputs in;
        result = read_inputs(job, entry.what, &in);
        if (result.ok())
            result = entry.run(job, in, said);
    } catch (const std::bad_alloc &) {
        result = {status::out_of_memory};
    }
    // A signal held while the folder or image changed ends the process
    // here, now that it is whole.
    release_signals();
    return result;
}
