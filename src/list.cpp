// --list: the chain read whole first, from a folder (held against splits
// for the read) or from a disk image, then shown; an input that is no
// chain file is shown as the split would write it.
#include "list.h"

#include "chain_reader.h"
#include "identify.h"
#include "listing.h"
#include "split.h"

namespace {

// The listing's exit: 1 when the chain will not load, and with --strict
// when the listing warns.
status verdict(const request &job, const chain_report &report) {
    return report.loads && !(job.strict && report.warns) ? status::done : status::will_not_load;
}

// What a split would write from the inputs, and nothing written.
outcome dry_run(const request &job, split_inputs *in) {
    split_plan plan;
    outcome planned = prepare_split(job, in, &plan);
    if (planned.what != status::done)
        return planned;
    const chain_report report = list_chain(planned_chain(plan));
    outcome result{verdict(job, report)};
    result.listing = "Not a chain file: a split of it would write\n" + report.text;
    return result;
}

}  // namespace

outcome list_job(const request &job) {
    split_inputs in;
    // Several inputs, or standard input: what a split would write.
    if (!job.more_inputs.empty() || job.input == "-")
        return dry_run(job, &in);
    read_back back;
    outcome result = read_chain(job.disk, job.input, &back);
    if (result.what != status::done)
        return result;
    // A first file that is no chain file (a flat image, object code) is
    // what a split would make of it: the bytes read are the split's input.
    const chain_link &first = back.chain.links.front();
    if (!first.file.empty() && !listed_as_chain(identify(first.file.data(), first.file.size()))) {
        take_first_input(first.file, first.look, &in);
        return dry_run(job, &in);
    }
    const chain_report report = list_chain(back.chain);
    result.what = verdict(job, report);
    result.listing = report.text;
    return result;
}
