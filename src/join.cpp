// --join: the program read as every job reads it, then its one image
// written to the job's file, never over a file the run read (a file of
// the chain, its disk image, the cartridge).
#include "join.h"

#include <algorithm>

#include "file_target.h"
#include "inputs.h"
#include "listing.h"
#include "naming.h"
#include "plan.h"
#include "symbols.h"

outcome join_job(const request &job, const inputs &in, job_result *said) {
    const std::string &from = job.cart.empty() ? job.input : job.cart;
    if (!in.unloadable.empty())
        return {says::join_refused, from, in.unloadable};
    side_file symbols;
    outcome asked = symbols_file(job, in, &symbols);
    if (!asked.ok())
        return asked;
    // pagesaw's E/A utilities lie apart from the program, at E/A's own
    // addresses: no one image holds both.
    if (in.program.utilities != 0)
        return {says::join_refused, from, "the E/A utilities lie apart: split or --cart"};
    // A start above the lowest byte is the doing of the input whose entry
    // starts the program (or of --entry): named as such.
    const outcome starts = check_starts_lowest(in.program);
    if (!starts.ok() && in.program.entry_from == given_entry())
        return {says::join_refused, "",
                given_entry() + " " + address_text(in.program.entry) + " starts it above its lowest byte, " +
                    address_text(lowest_load(in.program))};
    if (!starts.ok())
        return {says::join_refused, in.program.entry_from.empty() ? from : in.program.entry_from, starts.detail()};
    std::vector<unsigned char> image;
    // Where the refusal names the inputs, it names nothing else.
    bool names_inputs = false;
    const outcome joined = flat_image(in.program, &image, in.elf_inputs, &names_inputs);
    if (!joined.ok())
        return {says::join_refused, names_inputs ? "" : from, joined.detail()};
    // What the loader's rule says of the bytes (outside expansion RAM), as
    // the split says it of its files; what the inputs leave in doubt (a
    // lone first file, say). --strict refuses either, as for a split.
    std::vector<loaded_file> pieces;
    for (size_t k = 0; k < in.program.regions.size(); ++k) {
        const region &r = in.program.regions[k];
        pieces.push_back({in.program.names[k], in.program.names[k], r.load, r.bytes.size});
    }
    std::vector<std::string> warnings = program_warnings(in, pieces, false);
    outcome strict = strict_check(job, warnings);
    if (!strict.ok())
        return strict;
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", in.kept, &slot);
    if (!opened.ok())
        return opened;
    outcome written = replace_file(slot, job.join, image.data(), image.size(), nullptr, side_of(symbols), in.kept);
    warnings.insert(warnings.end(), in.notes.begin(), in.notes.end());
    if (output_stands(written))
        said->warnings = std::move(warnings);
    return written;
}
