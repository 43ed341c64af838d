// A chain read back follows the loader; a cartridge is read as its own
// loader copies it; a disk image is checked whole before anything on it
// is read.
#include "readback.h"

#include <algorithm>
#include <iterator>

#include "file_target.h"
#include "listing.h"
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
        return {status::cannot_open, path, ""};
    return read_whole_at(dir, parts.file, path, most, bytes, look);
}

}   // namespace

outcome load_disk(const std::string &path, byte_buffer *disk, file_look *look, disk_catalog *catalog) {
    outcome read = read_whole(path, largest_disk, disk, look);
    if (read.what == status::done)
        read = check_disk_file(disk->data(), disk->size, look->size, path, catalog);
    if (read.what == status::disk_too_large)
        read.set_detail("read");   // the message's verb: this run only reads
    return read;
}

outcome read_chain(const std::string &disk, const std::string &typed, read_back *back) {
    // On a disk, the name as typed at the E/A prompt is the name too:
    // DSK1.GAME is GAME, and so is dsk1.GAME (the device in any case; the
    // file's name is told in capitals and small letters, as the disk does).
    const auto letter = [&](size_t k, char upper) { return typed[k] == upper || typed[k] == upper - 'A' + 'a'; };
    const bool device = !disk.empty() && typed.size() > 5 && letter(0, 'D') && letter(1, 'S') && letter(2, 'K') &&
                        typed[3] >= '0' && typed[3] <= '9' && typed[4] == '.';
    const std::string first = device ? typed.substr(5) : typed;
    if (disk.empty()) {
        back->chain = read_folder_chain(first);
        for (const chain_link &link : back->chain.links)
            if (link.found && link.look.regular)
                back->kept.push_back({link.look, link.file.data(), link.file.size()});
        return {status::done};
    }
    file_look look;
    disk_catalog catalog;
    outcome loaded = load_disk(disk, &back->disk, &look, &catalog);
    if (loaded.what != status::done)
        return loaded;
    back->chain = read_disk_chain(back->disk.data(), catalog, first);
    // Names on a TI disk tell capitals from small letters; one that is
    // there in other letters is named, not taken.
    if (!back->chain.links.front().found) {
        const std::string other = name_in_other_case(back->disk.data(), catalog, first);
        if (!other.empty())
            return {status::other_case, first, other};
    }
    // A later file of a chain is a part of a program, as in a folder.
    std::string head;
    const size_t place =
        back->chain.links.front().found ? place_in_chain(disk_chains(back->disk.data(), catalog), first, &head) : 1;
    if (place > 1)
        return {status::chain_piece, first, head, std::to_string(place)};
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

outcome read_cart(const std::string &path, read_back *back) {
    file_look look;
    // A package holds the image and a little more: its layout and headers.
    const bool package = is_rpk_path(path);
    const size_t most = most_cart_banks * cart_bank_size + (package ? rpk_room : 0);
    outcome read = read_whole(path, most, &back->disk, &look);
    if (read.what != status::done)
        return read;
    byte_span rom{back->disk.data(), back->disk.size};
    outcome got = package ? rpk_rom(back->disk.data(), back->disk.size, &rom) : outcome{status::done};
    if (got.ok())
        got = read_cartridge(rom.data, rom.size, &back->memory, &back->cart);
    if (!got.ok())
        return {status::cart_unreadable, path, got.detail()};
    // The loader copies every run, then starts the program at the start
    // word: the piece that holds it comes first, cut there (its bytes
    // below stay in their place), as for a chain that starts there.
    std::vector<region> &pieces = back->cart.pieces;
    const unsigned start = back->cart.start;
    if (!put_start_first(pieces, start, [](region &r) -> region & { return r; }))
        return {status::cart_unreadable, path, "it starts at " + address_text(start) + ", where nothing loads"};
    for (size_t k = 0; k < pieces.size(); ++k) {
        chain_link link;
        link.name = "piece " + std::to_string(k + 1);
        link.found = true;
        link.flag = k + 1 == pieces.size() ? last_file_flag : more_files_flag;
        link.load = pieces[k].load;
        link.length_word = static_cast<unsigned>(pieces[k].bytes.size);
        link.set_data(pieces[k].bytes.data, pieces[k].bytes.size);
        back->chain.links.push_back(std::move(link));
    }
    back->kept.push_back({look, back->disk.data(), back->disk.size});
    return {status::done};
}

outcome chain_program(const chain_read &chain, program_image *program) {
    program->regions.clear();
    if (chain.links.empty())
        return failure("no files");
    const auto broken = std::find_if(chain.links.begin(), chain.links.end(),
                                     [](const chain_link &link) { return !link.problem.empty(); });
    if (broken != chain.links.end()) {
        // The first file is the one the message names already.
        return failure((broken == chain.links.begin() ? "" : "\"" + own_name(broken->name) + "\": ") + broken->problem);
    }
    outcome ended = chain_end_problem(chain);
    if (!ended.ok())
        return ended;
    for (const chain_link &link : chain.links)
        program->regions.push_back({link.load, {link.data(), link.data_size()}});
    return done();
}

outcome check_starts_lowest(const program_image &program) {
    // A flat image starts where its lowest byte loads: a program that
    // starts above it (its entry first, as object code's chains do) has
    // no flat image.
    const std::vector<region> &pieces = program.regions;
    if (pieces.empty())
        return done();
    const auto lowest = std::min_element(pieces.begin(), pieces.end(),
                                         [](const region &x, const region &y) { return x.load < y.load; });
    if (lowest->load < pieces.front().load)
        return failure("it starts at " + address_text(pieces.front().load) + ", above its lowest byte at " +
                       address_text(lowest->load));
    return done();
}

outcome flat_image(const program_image &program, const std::vector<std::string> &names,
                   std::vector<unsigned char> *image) {
    image->clear();
    const std::vector<region> &pieces = program.regions;
    if (pieces.empty())
        return failure("no bytes");
    // Pieces that load on the same bytes: the later ones' bytes would stay.
    for (size_t b = 1; b < pieces.size(); ++b)
        for (size_t a = 0; a < b; ++a) {
            const span shared = overlap(span_of(pieces[a]), span_of(pieces[b]));
            if (!shared.empty())
                return failure("an overlap at " + address_range(shared.first, shared.end - 1) + " before \"" +
                               names[b] + "\"");
        }
    outcome starts = check_starts_lowest(program);
    if (!starts.ok())
        return starts;
    // One flat image holds one run of memory: every piece must load right
    // after the one before.
    size_t total = 0;
    unsigned next = pieces.front().load;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const region &r = pieces[k];
        if (k > 0 && r.load != next) {
            const bool gap = r.load > next;
            const unsigned from = gap ? next : r.load;
            const unsigned to = gap ? r.load - 1 : next - 1;
            return failure(std::string(gap ? "a gap" : "an overlap") + " at " + address_range(from, to) + " before \"" +
                           names[k] + "\"");
        }
        next = static_cast<unsigned>(r.load + r.bytes.size);
        total += r.bytes.size;
        // The loader would wrap to >0000; an image cannot say that.
        if (next > memory_end)
            return failure(past_top_line(names[k], next - 1));
    }
    image->resize(ea5_header_size);
    write16(image->data(), last_file_flag);
    write16(image->data() + 2, total > 0xFFFF ? 0xFFFF : static_cast<int32_t>(total));
    write16(image->data() + 4, static_cast<int32_t>(pieces.front().load));
    for (const region &r : pieces)
        image->insert(image->end(), r.bytes.data, r.bytes.data + r.bytes.size);
    return done();
}
