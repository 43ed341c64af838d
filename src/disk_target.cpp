#include "disk_target.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <ctime>

#include "chain_reader.h"
#include "disk_image.h"
#include "disk_layout.h"
#include "file_io.h"
#include "file_target.h"
#include "naming.h"

namespace {

// Record dates: SOURCE_DATE_EPOCH when set, so that builds are
// reproducible; else now.
long long stamp_seconds() {
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch != '\0') {
        char *end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (*end == '\0')
            return seconds;
    }
    return static_cast<long long>(std::time(nullptr));
}

}   // namespace

outcome write_disk(const std::string &path, const std::string &size, const std::vector<std::string> &files,
                   const std::vector<segment> &segments, const std::vector<kept_file> &kept, const disk_read_from &from,
                   bool strict, byte_buffer *disk, std::vector<std::string> *removed, std::vector<std::string> *broken,
                   const side_file *side) {
    // The image the object files came from is no input the image would
    // replace; the files read from it are, on it.
    std::vector<kept_file> others;
    std::copy_if(kept.begin(), kept.end(), std::back_inserter(others),
                 [&](const kept_file &k) { return !from.read || !same_file(k.look.id, from.look.id); });
    file_slot slot;
    outcome opened = open_slot(path, "Disk image", others, &slot);
    if (!opened.ok())
        return opened;
    if (from.read && slot.exists && same_file(slot.found.id, from.look.id)) {
        const auto input = std::find_first_of(files.begin(), files.end(), from.names.begin(), from.names.end());
        if (input != files.end())
            return {from.named ? says::replaces_input : says::chain_over_input, *input, ""};
    }

    std::vector<unsigned char> before;
    disk_catalog catalog;
    if (slot.exists) {
        file_look look;
        outcome read = read_whole_at(slot.dir, slot.file, path, largest_disk, disk, &look);
        if (read.ok())
            read = check_disk_file(disk->data(), disk->size, look.size, path, &catalog);
        if (!read.ok())
            return read;
        // A size asked for is a size promised: an image of another size is
        // not silently kept.
        disk_geometry asked{};
        if (!size.empty() && find_geometry(size, &asked) &&
            static_cast<size_t>(asked.sectors) * sector_size != disk->size)
            return {says::wrong_disk_size, path,
                    std::to_string(disk->size / sector_size) + " sectors, not " + std::to_string(asked.sectors)};
        before.assign(disk->data(), disk->data() + disk->size);
    } else {
        disk_geometry geometry{};
        find_geometry(size.empty() ? "dssd" : size, &geometry);
        if (!disk->make(static_cast<size_t>(geometry.sectors) * sector_size))
            return {status::out_of_memory};
        format_disk(disk->data(), geometry, volume_name(path));
        (void)check_disk(disk->data(), disk->size, &catalog);
    }

    unsigned char stamp[4];
    disk_stamp(stamp_seconds(), stamp);
    // The older chain at the first name, as the loader follows it: its
    // files beyond the new chain's go with it. A file there that is a later
    // file of another chain starts no older chain of this name: nothing
    // of that chain goes but what the new files replace, and the user hears
    // which chains no longer load.
    std::vector<std::string> older;
    const chain_place chains = disk_chains(disk->data(), catalog);
    // Only where a file stands at one of the names (a new disk has none).
    const bool replaces = std::any_of(files.begin(), files.end(), [&](const std::string &file) {
        return entry_named(disk->data(), catalog, file) != nullptr;
    });
    if (replaces)
        *broken = broken_chain_lines(chains_broken(chains, files));
    if (strict && !broken->empty())
        return {says::strict_refused, "", broken->front()};
    std::string head;
    if (replaces && place_in_chain(chains, files.front(), &head) == 1) {
        const chain_read chain = read_disk_chain(disk->data(), catalog, files.front());
        std::transform(chain.links.begin(), chain.links.end(), std::back_inserter(older),
                       [](const chain_link &link) { return link.name; });
    }
    outcome put = put_chain(disk->data(), disk->size, catalog, files, segments, older, stamp, removed);
    if (!put.ok()) {
        put.set_subject(path);
        return put;
    }
    return replace_file(slot, path, disk->data(), disk->size, slot.exists ? &before : nullptr, side, kept);
}
