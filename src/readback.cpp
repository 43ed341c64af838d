// Reading a chain back: --list shows what it holds, --join writes the one
// image it loads. Both read the chain whole first, from a folder (held
// against splits for the read) or from a disk image.
#include "chain_reader.h"
#include "disk_target.h"
#include "file_target.h"
#include "join.h"
#include "listing.h"
#include "pagesaw.h"
#include "object_code.h"
#include "program.h"
#include "split.h"

namespace {

// A chain as read, and the files it was read from, which nothing the run
// writes may replace.
struct read_back {
    chain_read chain;
    byte_buffer disk;   // the disk image, when it was read from one
    std::vector<kept_file> kept;
};

// Reads the chain that starts at the job's input, on its disk image when
// one is given.
outcome read_chain(const request &job, read_back *back) {
    if (job.disk.empty()) {
        back->chain = read_folder_chain(job.input);
        for (const chain_link &link : back->chain.links)
            if (link.found && link.look.regular)
                back->kept.push_back({link.look, link.file.data(), link.file.size()});
        return {status::done};
    }
    file_look look;
    disk_catalog catalog;
    outcome loaded = load_disk(job.disk, &back->disk, &look, &catalog);
    if (loaded.what != status::done)
        return loaded;
    back->chain = read_disk_chain(back->disk.data(), catalog, job.input);
    // Names on a TI disk tell capitals from small letters; one that is
    // there in other letters is named, not taken.
    if (!back->chain.links.front().found) {
        const std::string other = name_in_other_case(back->disk.data(), catalog, job.input);
        if (!other.empty())
            return {status::other_case, job.input, other};
    }
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

// --list of a flat image or object code: what a split would write from
// it, and nothing written.
outcome dry_run(const request &job) {
    split_inputs in;
    split_plan plan;
    outcome planned = prepare_split(job, &in, &plan);
    if (planned.what != status::done)
        return planned;
    const chain_report report = list_chain(planned_chain(plan, with_separator(job.input.substr(0, folder_length(job.input)))));
    outcome result{report.loads ? status::done : status::will_not_load};
    result.listing = "Not a chain file: a split of it would write\n" + report.text;
    return result;
}

}  // namespace

outcome list_job(const request &job) {
    // Several inputs: what a split of them would write.
    if (!job.more_inputs.empty())
        return dry_run(job);
    read_back back;
    outcome result = read_chain(job, &back);
    if (result.what != status::done)
        return result;
    // A first file that is no chain file (a flat image, object code) is
    // what a split would make of it.
    const std::vector<unsigned char> &first = back.chain.links.front().file;
    if (!first.empty() && (is_object_code(first.data(), first.size()) || !is_chain_file(first.data(), first.size())))
        return dry_run(job);
    const chain_report report = list_chain(back.chain);
    result.what = report.loads ? status::done : status::will_not_load;
    result.listing = report.text;
    return result;
}

outcome join_job(const request &job) {
    read_back back;
    outcome read = read_chain(job, &back);
    if (read.what != status::done)
        return read;
    std::vector<unsigned char> image;
    std::string why;
    if (!join_image(back.chain, &image, &why))
        return {status::join_refused, job.input, why};

    // The image never replaces a file of the chain, or the disk it is on.
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", back.kept, &slot);
    if (opened.what != status::done)
        return opened;
    return replace_file(slot, job.join, image.data(), image.size(), nullptr);
}
