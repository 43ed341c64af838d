// A cartridge read back as its own loader copies it; a cartridge given as
// a program, refused for what it is.
#include "sources.h"

#include "memory.h"
#include "naming.h"
#include "rpk.h"

outcome read_cart(const std::string &path, read_back *back) {
    file_look look;
    // A package holds the image and a little more: its layout and headers.
    const bool package = is_rpk_path(path);
    const size_t most = most_cart_banks * cart_bank_size + (package ? rpk_room : 0);
    outcome read = read_whole(path, most, &back->disk, &look);
    if (!read.ok())
        return read;
    byte_span rom{back->disk.data(), back->disk.size};
    outcome got = package ? rpk_rom(back->disk.data(), back->disk.size, &rom) : outcome{status::done};
    if (got.ok())
        got = read_cartridge(rom.data, rom.size, &back->memory, &back->cart);
    if (!got.ok())
        return {says::cart_unreadable, path, got.detail()};
    // The loader copies every run, then starts the program at the start
    // word: the piece that holds it comes first, cut there (its bytes
    // below stay in their place), as for a chain that starts there.
    std::vector<region> &pieces = back->cart.pieces;
    const unsigned start = back->cart.start;
    if (!put_start_first(pieces, start, [](region &r) -> region & { return r; }))
        return {says::cart_unreadable, path, "it starts at " + address_text(start) + ", where nothing loads"};
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

outcome refuse_cartridge(bool package, const std::string &path, const unsigned char *bytes, size_t size) {
    std::vector<unsigned char> memory;
    cart_contents contents;
    if (!package) {
        const bool ours = read_cartridge(bytes, size, &memory, &contents).ok();
        return {ours ? says::cart_input : says::other_cart_input, path, ""};
    }
    byte_span rom{nullptr, 0};
    if (!rpk_member(bytes, size, "layout.xml", &rom).ok())
        return {says::archive_input, path, ""};
    const bool ours = rpk_rom(bytes, size, &rom).ok() && read_cartridge(rom.data, rom.size, &memory, &contents).ok();
    return {ours ? says::cart_input : says::package_input, path, ""};
}
