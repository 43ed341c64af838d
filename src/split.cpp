// The split: the program the inputs make, as a chain of segment files in
// a folder or on a TI disk image, all or nothing.
#include "split.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "chain_reader.h"
#include "disk_target.h"
#include "folder_target.h"
#include "inputs.h"
#include "listing.h"
#include "naming.h"
#include "plan.h"
#include "segment.h"
#include "symbols.h"

namespace {

// The chain onto a disk image; with --verbose, the listing of the image
// as written, which is the image now on the disk (read back from the file,
// it could be a later run's). *broken: the chains it breaks.
outcome split_onto_disk(const request &job, const split_plan &plan, const std::vector<kept_file> &kept,
                        const disk_read_from &from, const side_file *side, std::vector<std::string> *broken,
                        std::string *listing) {
    byte_buffer disk;
    std::vector<std::string> removed;
    outcome result = write_disk(job.disk, job.disk_size, plan.files, plan.segments, kept, from, job.strict, &disk,
                                &removed, broken, side);
    if (output_stands(result) && job.verbose && !plan.files.empty()) {
        disk_catalog catalog;
        (void)check_disk(disk.data(), disk.size, &catalog);
        *listing = list_chain(read_disk_chain(disk.data(), catalog, plan.files.front())).text;
        if (!removed.empty()) {
            std::string names;
            for (const std::string &name : removed)
                names += (names.empty() ? "" : ", ") + name;
            *listing += "Removed the rest of the older chain: " + names + "\n";
        }
    }
    return result;
}

// The chain into a folder; with --verbose, its listing read back while
// the run still holds the folder. *broken: the chains it breaks.
outcome split_into_folder(const request &job, const split_plan &plan, const std::vector<kept_file> &kept,
                          const side_file *side, std::vector<std::string> *broken, std::string *listing) {
    const std::string &folder = plan.folder;
    // Files of other chains at the new names are replaced, as every file
    // there is; the user hears which chains no longer load.
    const std::function<outcome(const folder_ref &)> look_at_chains = [&](const folder_ref &dir) -> outcome {
        std::vector<std::string> paths;
        std::transform(plan.files.begin(), plan.files.end(), std::back_inserter(paths),
                       [&](const std::string &file) { return with_separator(folder) + file; });
        *broken = broken_chain_lines(chains_broken(folder_chains(&dir), paths));
        if (job.strict && !broken->empty())
            return {says::strict_refused, "", broken->front()};
        return {status::done};
    };
    const std::function<void(const folder_ref &)> list_written = [&](const folder_ref &dir) {
        *listing = list_chain(read_chain_in(dir, with_separator(folder) + plan.files.front())).text;
    };
    return write_folder(folder, plan.files, plan.segments, kept, look_at_chains,
                        job.verbose && !plan.files.empty() ? list_written : std::function<void(const folder_ref &)>(),
                        side);
}

}   // namespace

outcome split_job(const request &job, const inputs &in, job_result *said) {
    // A chain read from a disk image (--from) that the loader cannot follow.
    if (!in.unloadable.empty())
        return {says::chain_broken, job.input, in.unloadable};
    side_file symbols;
    outcome asked = symbols_file(job, in, &symbols);
    if (!asked.ok())
        return asked;
    split_plan plan;
    outcome planned = plan_split(job, in, &plan);
    if (!planned.ok())
        return planned;
    std::fill(empty_sector, empty_sector + sector_size, 0);
    std::vector<std::string> broken;
    // Object files read from a disk image (--from): that image may be the
    // one written.
    disk_read_from from;
    if (!in.back.objects.empty() && !in.back.kept.empty()) {
        from.read = true;
        from.look = in.back.kept.back().look;
        from.named = !job.name.empty();
        for (const read_back::object_on_disk &file : in.back.objects)
            from.names.push_back(file.name);
    }
    const side_file *side = side_of(symbols);
    outcome result = job.disk.empty() ? split_into_folder(job, plan, in.kept, side, &broken, &said->listing)
                                      : split_onto_disk(job, plan, in.kept, from, side, &broken, &said->listing);
    // The listing names every problem of the chain; with it the warnings
    // would say each fact twice. Other chains broken it does not name.
    if (!output_stands(result))
        return result;
    if (said->listing.empty())
        said->warnings = std::move(plan.warnings);
    said->warnings.insert(said->warnings.end(), broken.begin(), broken.end());
    said->warnings.insert(said->warnings.end(), in.notes.begin(), in.notes.end());
    return result;
}
