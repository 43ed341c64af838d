// --list: a chain as the loader follows it (from a folder, held against
// splits for the read, or from a disk image), a cartridge, a disk's files,
// or, for inputs to split, what a split would write; nothing written.
#include "list.h"

#include <utility>

#include "chain_reader.h"
#include "file_target.h"
#include "inputs.h"
#include "listing.h"
#include "naming.h"
#include "plan.h"
#include "symbols.h"

namespace {

// --list --disk with no name: every file of the disk with its type and
// size, and for a program file whether it starts a chain (and how many
// files the loader reads from it) or is a later file of one.
outcome list_disk(const inputs &in, std::string *listing) {
    const unsigned char *disk = in.back.disk.data();
    const disk_catalog &catalog = in.catalog;
    const disk_summary summary = summarize_disk(disk, catalog);
    const chain_place chains = disk_chains(disk, catalog);
    std::string text = "file        type        sectors\n";
    for (const disk_listing_entry &f : summary.files) {
        std::string line = pad(escaped(f.name), 10) + "  " + pad(file_type(f.flags, f.record_length), 10) + "  " +
                           right(std::to_string(f.sectors + file_record_sectors), 7);
        // A later file of a chain by the rule every job follows; else how
        // many files the loader reads from it.
        std::string first;
        if (is_program(f.flags) && place_in_chain(chains, f.name, &first) > 1) {
            line += "  in the chain of " + escaped(first);
        } else if (is_program(f.flags)) {
            const size_t files = read_disk_chain(disk, catalog, f.name).links.size();
            line += files == 1 ? "  a program of one file" : "  starts a chain of " + std::to_string(files) + " files";
        }
        text += line + "\n";
    }
    text += "Disk \"" + escaped(summary.volume) + "\": " + std::to_string(summary.files.size()) + " files, " +
            std::to_string(summary.total) + " sectors, " + std::to_string(summary.free) + " free\n";
    *listing = std::move(text);
    return {status::done};
}

// --list --cart: what the cartridge holds, piece by piece.
outcome list_cart(const request &job, const inputs &in, std::string *listing) {
    const cart_contents &contents = in.back.cart;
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
    *listing = std::move(text);
    return {status::done};
}

}   // namespace

namespace {

outcome listed(const request &job, const inputs &in, std::string *listing) {
    switch (in.from) {
    case source::catalog:
        return list_disk(in, listing);
    case source::cartridge:
        return list_cart(job, in, listing);
    case source::files:
        return dry_run(job, in, listing);
    case source::chain:
        break;
    }
    const chain_report report = list_chain(in.back.chain);
    *listing = report.text;
    return listing_status(job, report);
}

}   // namespace

outcome list_job(const request &job, const inputs &in, job_result *said) {
    said->warnings = in.notes;
    side_file symbols;
    outcome asked = symbols_file(job, in, &symbols);
    if (!asked.ok())
        return asked;
    outcome result = listed(job, in, &said->listing);
    // The DEFs of a program that loads, the one file --list writes.
    if (!result.ok() || symbols.path.empty())
        return result;
    file_slot slot;
    outcome opened = open_slot(symbols.path, "Symbols file", in.kept, &slot);
    if (!opened.ok())
        return opened;
    return replace_file(slot, symbols.path, reinterpret_cast<const unsigned char *>(symbols.bytes.data()),
                        symbols.bytes.size(), nullptr);
}
