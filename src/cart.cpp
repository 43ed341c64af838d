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
#include "rpk.h"
#include "file_io.h"
#include "split.h"

namespace {

// Reads the cartridge image at the job's --cart (a plain file, its folder
// held against writers meanwhile) into *rom, and what it holds.
outcome load_cart(const request &job, byte_buffer *rom, file_look *look, std::vector<unsigned char> *memory,
                  cart_contents *contents) {
    const path_parts parts = take_apart(job.cart);
    folder_ref dir;
    if (!open_folder_to_read(parts.folder, &dir))
        return {status::cannot_open, job.cart, ""};
    outcome read = read_whole_at(dir, parts.file, job.cart, 64 * cart_bank_size, rom, look);
    if (read.what != status::done)
        return read;
    const result got = read_cartridge(rom->data(), rom->size, memory, contents);
    if (!got.ok())
        return {status::cart_unreadable, job.cart, got.problem};
    return {status::done};
}

}  // namespace

outcome read_cart_chain(const request &job, read_back *back) {
    file_look look;
    std::vector<unsigned char> memory;
    cart_contents contents;
    outcome read = load_cart(job, &back->disk, &look, &memory, &contents);
    if (read.what != status::done)
        return read;
    for (size_t k = 0; k < contents.pieces.size(); ++k) {
        const region &r = contents.pieces[k];
        chain_link link;
        link.name = "piece " + std::to_string(k + 1);
        link.found = true;
        link.flag = k + 1 == contents.pieces.size() ? 0 : 0xFFFF;
        link.load = r.load;
        link.length_word = static_cast<unsigned>(r.bytes.size);
        link.data.assign(r.bytes.data, r.bytes.data + r.bytes.size);
        back->chain.links.push_back(std::move(link));
    }
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

outcome list_cart(const request &job) {
    file_look look;
    byte_buffer rom;
    std::vector<unsigned char> memory;
    cart_contents contents;
    outcome read = load_cart(job, &rom, &look, &memory, &contents);
    if (read.what != status::done)
        return read;
    std::string text = "Cartridge \"" + take_apart(job.cart).file + "\": " + std::to_string(contents.banks) +
                       (contents.banks == 1 ? " bank" : " banks") + " of 8 KB, \"" + contents.menu_name +
                       "\" in the menu\n";
    text += "piece   addresses      bytes\n";
    for (size_t k = 0; k < contents.pieces.size(); ++k) {
        const region &r = contents.pieces[k];
        text += pad(std::to_string(k + 1), 6) + "  " +
                pad(address_range(r.load, static_cast<unsigned>(r.load + r.bytes.size - 1)), 12) + "  " +
                right(std::to_string(r.bytes.size), 5) + "\n";
    }
    text += "Starts at " + address_text(contents.start) + "\n";
    outcome result{status::done};
    result.listing = text;
    return result;
}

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
    const std::vector<std::string> named =
        is_rpk_path(job.cart) ? std::vector<std::string>() : cart_name_warnings(job.cart);
    warnings.insert(warnings.end(), named.begin(), named.end());
    if (job.strict && !warnings.empty())
        return {status::strict_refused, "", warnings.front()};
    // A .rpk is MAME's package of the image: the ROM inside is named as a
    // .bin of the same stem would be, for every emulator alike.
    if (is_rpk_path(job.cart)) {
        std::string stem = take_apart(job.cart).stem;
        str_toupper(stem);
        std::string rom_name;
        for (const char c : stem)
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
                rom_name += c;
        rom = make_rpk(rom, (rom_name.empty() ? "PROGRAM" : rom_name) + "8.BIN");
    }
    file_slot slot;
    outcome opened = open_slot(job.cart, "Cartridge image", in.kept, &slot);
    if (opened.what != status::done)
        return opened;
    outcome written = replace_file(slot, job.cart, rom.data(), rom.size(), nullptr);
    if (written.what == status::done)
        written.warnings = std::move(warnings);
    return written;
}
