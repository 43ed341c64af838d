// --list: the chain read whole first, from a folder (held against splits
// for the read) or from a disk image, then shown; an input that is no
// chain file is shown as the split would write it.
#include "list.h"

#include <algorithm>
#include <map>

#include "cart.h"
#include "chain_reader.h"
#include "disk_target.h"
#include "naming.h"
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

// --list --disk with no name: every file of the disk with its type and
// size, and for a program file whether it starts a chain (and how many
// files the loader reads from it) or is a later file of one.
outcome list_disk(const request &job) {
    byte_buffer disk;
    file_look look;
    disk_catalog catalog;
    outcome loaded = load_disk(job.disk, &disk, &look, &catalog);
    if (loaded.what != status::done)
        return loaded;
    const disk_summary summary = summarize_disk(disk.data(), catalog);
    // Which chain each program file is a later file of, and how many files
    // the loader reads from each that starts one.
    std::map<std::string, std::string> later;
    std::map<std::string, size_t> chain_length;
    for (const disk_listing_entry &f : summary.files) {
        if (!is_program(f.flags) || later.count(f.name) != 0)
            continue;
        const chain_read chain = read_disk_chain(disk.data(), catalog, f.name);
        chain_length[f.name] = chain.links.size();
        for (size_t k = 1; k < chain.links.size(); ++k)
            if (chain.links[k].found && later.count(chain.links[k].name) == 0)
                later[chain.links[k].name] = f.name;
    }
    std::string text = "file        type        sectors\n";
    for (const disk_listing_entry &f : summary.files) {
        std::string line = pad(escaped(f.name), 10) + "  " + pad(file_type(f.flags, f.record_length), 10) + "  " +
                           right(std::to_string(f.sectors + 1), 7);
        if (is_program(f.flags)) {
            const auto in = later.find(f.name);
            if (in != later.end()) {
                line += "  in the chain of " + escaped(in->second);
            } else {
                const size_t files = chain_length[f.name];
                line += files == 1 ? "  a program of one file" : "  starts a chain of " + std::to_string(files) + " files";
            }
        }
        text += line + "\n";
    }
    text += "Disk \"" + escaped(summary.volume) + "\": " + std::to_string(summary.files.size()) + " files, " +
            std::to_string(summary.total) + " sectors, " + std::to_string(summary.free) + " free\n";
    outcome result{status::done};
    result.listing = text;
    return result;
}

}  // namespace

outcome list_job(const request &job) {
    if (!job.cart.empty())
        return list_cart(job);
    if (job.input.empty())
        return list_disk(job);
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
