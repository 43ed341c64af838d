// A chain read back as the loader follows it, from a folder or a TI disk
// image; on a disk, object code named there is read instead.
#include "sources.h"

#include "naming.h"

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
