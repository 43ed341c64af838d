// --join: the program read as every job reads it, then its one image
// written to the job's file, never over a file the run read (a file of
// the chain, its disk image, the cartridge).
#include "join.h"

#include "file_target.h"
#include "inputs.h"
#include "plan.h"

outcome join_job(const request &job) {
    inputs in;
    outcome read = read_inputs(job, &in);
    if (read.what != status::done)
        return read;
    const std::string &from = job.cart.empty() ? job.input : job.cart;
    if (!in.unloadable.empty())
        return {status::join_refused, from, in.unloadable};
    // A start above the lowest byte is the doing of the input whose entry
    // starts the program: named as such.
    const outcome starts = check_starts_lowest(in.program);
    if (!starts.ok())
        return {status::join_refused, in.start_from.empty() ? from : in.start_from, starts.detail()};
    std::vector<unsigned char> image;
    const outcome joined = flat_image(in.program, in.piece_names, &image);
    if (!joined.ok())
        return {status::join_refused, from, joined.detail()};
    // What the inputs leave in doubt (a lone first file, say) refuses the
    // join with --strict, as it refuses a split.
    outcome strict = strict_check(job, in.warnings);
    if (!strict.ok())
        return strict;
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", in.kept, &slot);
    if (opened.what != status::done)
        return opened;
    outcome written = replace_file(slot, job.join, image.data(), image.size(), nullptr);
    std::vector<std::string> warnings = in.warnings;
    warnings.insert(warnings.end(), in.notes.begin(), in.notes.end());
    if (output_stands(written) && !warnings.empty())
        written.set_warnings(std::move(warnings));
    return written;
}
