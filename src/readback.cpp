// Reading a chain back: --list shows what it holds, --join writes the one
// image it loads. Both read the chain whole first, from a folder (held
// against splits for the read) or from a disk image.
#include "chain_reader.h"
#include "disk_target.h"
#include "file_target.h"
#include "join.h"
#include "listing.h"
#include "pagesaw.h"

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
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

}  // namespace

outcome list_job(const request &job) {
    read_back back;
    outcome result = read_chain(job, &back);
    if (result.what != status::done)
        return result;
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
    if (slot.exists && !slot.found.writable)
        return {status::cannot_replace, job.join, "no permission to write it"};
    return replace_file(slot, job.join, image.data(), image.size(), nullptr);
}
