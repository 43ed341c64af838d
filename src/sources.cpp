// A chain read back follows the loader; a cartridge is read as its own
// loader copies it; a disk image is checked whole before anything on it
// is read.
#include "sources.h"

#include "memory.h"
#include "naming.h"
#include "rpk.h"

namespace {

// Reads the plain file at `path` whole, as read_whole_at does, while runs
// that write its folder wait, as every read of a user's file does.
outcome read_whole(const std::string &path, size_t most, byte_buffer *bytes, file_look *look) {
    const path_parts parts = take_apart(path);
    folder_ref dir;
    if (!open_folder_to_read(parts.folder, &dir).ok())
        return {says::cannot_open, path, ""};
    return read_whole_at(dir, parts.file, path, most, bytes, look);
}

}   // namespace

outcome load_disk(const std::string &path, byte_buffer *disk, file_look *look, disk_catalog *catalog) {
    outcome read = read_whole(path, largest_disk, disk, look);
    if (read.ok())
        read = check_disk_file(disk->data(), disk->size, look->size, path, catalog);
    if (read.what == status::disk_too_large)
        read.set_detail("read");   // the message's verb: this run only reads
    return read;
}

namespace {

// On a disk, the name as typed at the E/A prompt is the name too:
// DSK1.GAME is GAME, and so is dsk1.GAME (the device in any case; the
// file's name is told in capitals and small letters, as the disk does).
std::string name_on_disk(const std::string &typed) {
    const auto letter = [&](size_t k, char upper) { return typed[k] == upper || typed[k] == upper - 'A' + 'a'; };
    const bool device = typed.size() > 5 && letter(0, 'D') && letter(1, 'S') && letter(2, 'K') && typed[3] >= '0' &&
                        typed[3] <= '9' && typed[4] == '.';
    return device ? typed.substr(5) : typed;
}

// Whether a disk file is object code as option 3 loads it: DIS/FIX 80.
bool holds_object_code(const disk_file &file) { return file.found && is_dis_fix_80(file.flags, file.record_length); }

// A disk file as a disk manager exports it in the V9T9 form (its file
// record's first 128 bytes, then its content), which the object loader
// reads.
void take_object_file(const std::string &name, const disk_file &file, read_back *back) {
    std::vector<unsigned char> exported(file.record, file.record + tifiles_size);
    exported.insert(exported.end(), file.content.begin(), file.content.end());
    back->objects.push_back({name, std::move(exported)});
}

// Option 3 loads object files from a disk in the order their names are
// typed: the first (`first`, `head`, object code), then the names `more`.
// Not done: a name that is not there, or no object code.
outcome read_disk_objects(const unsigned char *disk, const disk_catalog &catalog, const std::string &first,
                          const disk_file &head, const std::vector<std::string> &more, read_back *back) {
    take_object_file(first, head, back);
    for (const std::string &typed : more) {
        const std::string name = name_on_disk(typed);
        const disk_file file = find_disk_file(disk, catalog, name);
        if (!file.found) {
            const std::string other = name_in_other_case(disk, catalog, name);
            if (!other.empty())
                return {says::other_case, name, other};
            return {status::missing, name, ""};
        }
        if (!holds_object_code(file))
            return {says::not_object_on_disk, name, file_type(file.flags, file.record_length)};
        take_object_file(name, file, back);
    }
    return {status::done};
}

}   // namespace

outcome read_chain(const std::string &disk, const std::string &typed, read_back *back,
                   const std::vector<std::string> &more) {
    const std::string first = disk.empty() ? typed : name_on_disk(typed);
    if (disk.empty()) {
        back->chain = read_folder_chain(first);
        keep_chain_files(back->chain, &back->kept);
        return {status::done};
    }
    file_look look;
    disk_catalog catalog;
    outcome loaded = load_disk(disk, &back->disk, &look, &catalog);
    if (!loaded.ok())
        return loaded;
    // Object code: the files named, in order, as option 3 loads them.
    const disk_file first_file = find_disk_file(back->disk.data(), catalog, first);
    if (holds_object_code(first_file)) {
        outcome read = read_disk_objects(back->disk.data(), catalog, first, first_file, more, back);
        back->kept.push_back({look, back->disk.data(), back->disk.size});
        return read;
    }
    // A chain is one name, its first file's.
    if (!more.empty())
        return {says::one_chain_on_disk, first, ""};
    back->chain = read_disk_chain(back->disk.data(), catalog, first);
    // Names on a TI disk tell capitals from small letters; one that is
    // there in other letters is named, not taken.
    if (!back->chain.links.front().found) {
        const std::string other = name_in_other_case(back->disk.data(), catalog, first);
        if (!other.empty())
            return {says::other_case, first, other};
    }
    // A later file of a chain is a part of a program, as in a folder.
    std::string head;
    const size_t place =
        back->chain.links.front().found ? place_in_chain(disk_chains(back->disk.data(), catalog), first, &head) : 1;
    if (place > 1)
        return {says::chain_piece, first, head, std::to_string(place)};
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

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
