// --cart: the program read as every job reads it, checked as the loader's
// rules and the cartridge's own require, and written as one file that
// appears whole or not at all, never over a file the run reads.
#include "cart.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "cartridge.h"
#include "file_target.h"
#include "inputs.h"
#include "listing.h"
#include "naming.h"
#include "plan.h"
#include "rpk.h"
#include "symbols.h"

outcome cart_job(const request &job, const inputs &in, job_result *said) {
    if (!in.unloadable.empty())
        return {says::chain_broken, job.input, in.unloadable};
    side_file symbols;
    outcome asked = symbols_file(job, in, &symbols);
    if (!asked.ok())
        return asked;
    std::vector<unsigned char> rom;
    const program_image program = pieces_apart(in.program);
    const outcome built = build_cartridge(program, in.stem, &rom);
    if (!built.ok())
        return {says::cart_refused, job.cart, built.detail()};
    // What the loader's rules say of the bytes, as for a chain; and what
    // the file's name may tell emulators.
    const std::string file = take_apart(job.cart).file;
    std::vector<loaded_file> pieces;
    std::transform(program.regions.begin(), program.regions.end(), std::back_inserter(pieces), [&](const region &r) {
        return loaded_file{file, "", r.load, r.bytes.size};
    });
    std::vector<std::string> warnings = program_warnings(in, pieces, false);
    const std::vector<std::string> named =
        is_rpk_path(job.cart) ? std::vector<std::string>() : cart_name_warnings(job.cart);
    warnings.insert(warnings.end(), named.begin(), named.end());
    const std::string menu = cart_menu_warning(in.stem);
    if (!menu.empty())
        warnings.push_back(menu);
    outcome strict = strict_check(job, warnings);
    if (!strict.ok())
        return strict;
    warnings.insert(warnings.end(), in.notes.begin(), in.notes.end());
    // A .rpk is MAME's package of the image.
    if (is_rpk_path(job.cart))
        rom = make_rpk(rom, rpk_rom_name(job.cart));
    file_slot slot;
    outcome opened = open_slot(job.cart, "Cartridge image", in.kept, &slot);
    if (!opened.ok())
        return opened;
    outcome written = replace_file(slot, job.cart, rom.data(), rom.size(), nullptr, side_of(symbols), in.kept);
    if (output_stands(written))
        said->warnings = std::move(warnings);
    return written;
}
