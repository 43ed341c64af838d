// Reading a chain back: --list shows what it holds, --join writes the one
// image it loads. Both read the chain whole first, from a folder (held
// against splits for the read) or from a disk image.
#include "chain_reader.h"
#include "disk_target.h"
#include "file_target.h"
#include "join.h"
#include "listing.h"
#include "pagesaw.h"

// The chain that starts at `first`, on the disk image `disk` when given;
// *kept gets the files it was read from, which nothing may replace.
namespace {

outcome read_chain(const std::string &disk, const std::string &first, chain_read *chain,
                          byte_buffer *disk_bytes, std::vector<kept_file> *kept) {
    kept->clear();
    if (disk.empty()) {
        *chain = read_folder_chain(first);
        for (const chain_link &link : chain->links)
            if (link.found && link.look.regular)
                kept->push_back({link.look, link.file.data(), link.file.size()});
        return {status::done};
    }
    file_look look;
    disk_catalog catalog;
    outcome loaded = load_disk(disk, disk_bytes, &look, &catalog);
    if (loaded.what != status::done)
        return loaded;
    *chain = read_disk_chain(disk_bytes->data(), catalog, first);
    kept->push_back({look, disk_bytes->data(), disk_bytes->size});
    return {status::done};
}

}  // namespace

outcome list_job(const request &job) {
    chain_read chain;
    byte_buffer disk;
    std::vector<kept_file> kept;
    outcome result = read_chain(job.disk, job.input, &chain, &disk, &kept);
    if (result.what != status::done)
        return result;
    const chain_report report = list_chain(chain);
    result.what = report.loads ? status::done : status::will_not_load;
    result.listing = report.text;
    return result;
}

outcome join_job(const request &job) {
    chain_read chain;
    byte_buffer disk;
    std::vector<kept_file> kept;
    outcome read = read_chain(job.disk, job.input, &chain, &disk, &kept);
    if (read.what != status::done)
        return read;
    std::vector<unsigned char> image;
    std::string why;
    if (!join_image(chain, &image, &why))
        return {status::join_refused, job.input, why};

    // The image never replaces a file of the chain, or the disk it is on.
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", kept, &slot);
    if (opened.what != status::done)
        return opened;
    if (slot.exists && !slot.found.writable)
        return {status::cannot_replace, job.join, "no permission to write it"};
    return replace_file(slot, job.join, image.data(), image.size(), nullptr);
}
