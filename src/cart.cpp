// --cart: the inputs read as the split reads them, the program checked as
// the loader's rules and the cartridge's own require, and written as one
// file that appears whole or not at all, never over a file the run reads.
#include "cart.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "cartridge.h"
#include "file_target.h"
#include "listing.h"
#include "naming.h"
#include "split.h"

outcome cart_job(const request &job) {
    split_inputs in;
    outcome read = read_inputs(job, &in);
    if (read.what != status::done)
        return read;
    if (job.input == "-" && !job.has_name)
        return {status::pseudo_name, job.input, ""};
    std::vector<unsigned char> rom;
    const result built = build_cartridge(in.program, job.has_name ? job.name : take_apart(job.input).stem, &rom);
    if (!built.ok())
        return {status::cart_refused, job.cart, built.problem};
    // What the loader's rules say of the bytes, as for a chain; and what
    // the file's name may tell emulators.
    const std::string file = take_apart(job.cart).file;
    std::vector<loaded_file> pieces;
    std::transform(in.program.regions.begin(), in.program.regions.end(), std::back_inserter(pieces),
                   [&](const region &r) { return loaded_file{file, "", r.load, r.bytes.size}; });
    std::vector<std::string> warnings = check_loading(pieces, false).problems;
    const std::vector<std::string> named = cart_name_warnings(job.cart);
    warnings.insert(warnings.end(), named.begin(), named.end());
    if (job.strict && !warnings.empty())
        return {status::strict_refused, "", warnings.front()};
    file_slot slot;
    outcome opened = open_slot(job.cart, "Cartridge image", in.kept, &slot);
    if (opened.what != status::done)
        return opened;
    outcome written = replace_file(slot, job.cart, rom.data(), rom.size(), nullptr);
    if (written.what == status::done)
        written.warnings = std::move(warnings);
    return written;
}
