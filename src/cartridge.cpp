// Cartridge image layout. 8 KB banks, each seen at >6000->7FFF; a write to
// >6000 + 2n selects bank n (the non-inverted "378" scheme). The image is
// padded with zeros to a power-of-two number of banks, at least one, as
// MAME and js99er select bank n & (banks - 1).
//
//   every bank
//   >6000  16  standard header: >AA, version >01, 1 program, >00; power-up
//              list 0, program list >6010, DSR list 0, subprogram list 0,
//              two words 0
//   >6010      the program entry: link 0, address >6028, the name's length
//              (1 byte) and the name (19 bytes room, characters 32-95)
//   >6028  12  LIMI 0, CLR @>6000, B @LOADER: bank 0 whatever bank the
//              console found selected
//   bank 0
//   >6034   2  where the program starts (the first piece's load address)
//   >6036      the loader (cart_loader.a99)
//   RUNS       the runs, 5 words each: the word that selects the run's
//              bank (>6000 + 2n; 0 ends the table), where its bytes stand
//              there, where they go, how many, 0 for words or 1 for bytes
//   then       the program's bytes, packed: after the table in bank 0,
//              after the entry in every other bank
//
// Every 16-bit field is big-endian, through write16.
#include "cartridge.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "cart_loader.h"
#include "memory.h"
#include "naming.h"

namespace {


// One run of bytes to copy: from the image, to memory.
struct run {
    size_t bank;
    size_t offset;   // in the bank
    unsigned to;
    size_t count;
    bool bytes;   // an odd byte at a piece's end: copied as a byte
    const unsigned char *data;
};

// What a piece is cut into: an odd first byte, the words, an odd last
// byte; each word run placed at an even offset, all placed after `from`
// in bank 0 (`first_free`) and after the entry in the others, split where
// a bank ends.
std::vector<run> place(const program_image &program, size_t first_free) {
    std::vector<run> runs;
    size_t bank = 0;
    size_t at = first_free;
    const auto put = [&](unsigned to, const unsigned char *data, size_t count, bool bytes) {
        while (count > 0) {
            if (!bytes)
                at = (at + 1) & ~static_cast<size_t>(1);
            if (at + (bytes ? 1 : 2) > cart_bank_size) {
                ++bank;
                at = cart_entry_end;
            }
            const size_t room = cart_bank_size - at;
            const size_t n = std::min(count, bytes ? room : room & ~static_cast<size_t>(1));
            runs.push_back({bank, at, to, n, bytes, data});
            at += n;
            to += static_cast<unsigned>(n);
            data += n;
            count -= n;
        }
    };
    for (const region &r : program.regions) {
        unsigned to = r.load;
        const unsigned char *data = r.bytes.data;
        size_t count = r.bytes.size;
        if (count > 0 && (to & 1) != 0) {
            put(to, data, 1, true);
            ++to;
            ++data;
            --count;
        }
        put(to, data, count & ~static_cast<size_t>(1), false);
        if ((count & 1) != 0)
            put(to + static_cast<unsigned>(count - 1), data + count - 1, 1, true);
    }
    return runs;
}

// Where bytes of the program would go that a cartridge cannot put there,
// or done.
outcome check_places(const program_image &program) {
    struct forbidden {
        span where;
        const char *what;
    };
    static const forbidden places[] = {{cartridge_space, "the cartridge's own space"}, {scratchpad, "the scratchpad"}};
    for (const region &r : program.regions) {
        for (const forbidden &f : places) {
            const span shared = overlap(span_of(r), f.where);
            if (!shared.empty())
                return failure("bytes at " + span_text(shared) + ", " + f.what);
        }
    }
    return done();
}

}   // namespace

std::string cart_menu_name(const std::string &name) {
    std::string upper = name;
    str_toupper(upper);
    std::string shown;
    for (const char c : upper)
        if (c >= 32 && c <= 95 && shown.size() < cart_name_room)
            shown += c;
    return shown.empty() ? default_cart_name : shown;
}

std::string cart_menu_warning(const std::string &name) {
    std::string upper = name;
    str_toupper(upper);
    const std::string shown = cart_menu_name(name);
    if (shown == upper)
        return "";
    return "the menu shows \"" + shown + "\" for \"" + name + "\"";
}

outcome build_cartridge(const program_image &program, const std::string &menu_name, std::vector<unsigned char> *rom) {
    // With nothing to copy, the loader would start whatever stands there.
    if (std::all_of(program.regions.begin(), program.regions.end(), [](const region &r) { return r.bytes.size == 0; }))
        return failure("no bytes to load");
    outcome placed = check_places(program);
    if (!placed.ok())
        return placed;
    // The run table's size decides where the bytes start, and so how runs
    // split at banks' ends: as many tries as it takes to hold them all.
    size_t table_runs = program.regions.size() * 3;
    std::vector<run> runs;
    for (;;) {
        runs = place(program, cart_runs + (table_runs + 1) * cart_run_size);
        if (runs.size() <= table_runs)
            break;
        table_runs = runs.size();
    }
    // The loader reads its table from the first bank only.
    if (cart_runs + (runs.size() + 1) * cart_run_size > cart_bank_size)
        return failure(std::to_string(runs.size()) + " runs of bytes to copy, more than the first bank's table holds");
    const size_t used = runs.empty() ? 1 : runs.back().bank + 1;
    size_t banks = 1;
    while (banks < used)
        banks *= 2;
    if (banks > most_cart_banks)
        return failure("more than " + std::to_string(most_cart_banks) + " banks");
    rom->assign(banks * cart_bank_size, 0);
    unsigned char *image = rom->data();
    for (size_t b = 0; b < banks; ++b)
        std::memcpy(image + b * cart_bank_size, cart_loader, cart_entry_end);
    std::memcpy(image, cart_loader, cart_runs);
    // The name, in every bank's entry alike.
    const std::string name = cart_menu_name(menu_name);
    for (size_t b = 0; b < banks; ++b) {
        unsigned char *entry = image + b * cart_bank_size;
        entry[cart_name_length] = static_cast<unsigned char>(name.size());
        std::memset(entry + cart_name, ' ', cart_name_room);
        std::copy(name.begin(), name.end(), entry + cart_name);
    }
    write16(image + cart_start, program.regions.empty() ? 0 : static_cast<int32_t>(program.regions.front().load));
    unsigned char *table = image + cart_runs;
    for (const run &r : runs) {
        write16(table + cart_run_select, static_cast<int32_t>(cartridge_space.first + 2 * r.bank));
        write16(table + cart_run_from, static_cast<int32_t>(cartridge_space.first + r.offset));
        write16(table + cart_run_to, static_cast<int32_t>(r.to));
        write16(table + cart_run_count, static_cast<int32_t>(r.count));
        write16(table + cart_run_mode, r.bytes ? 1 : 0);
        table += cart_run_size;
        std::memcpy(image + r.bank * cart_bank_size + r.offset, r.data, r.count);
    }
    write16(table, 0);   // the end of the table
    return done();
}

outcome read_cartridge(const unsigned char *rom, size_t size, std::vector<unsigned char> *memory,
                       cart_contents *contents) {
    const size_t banks = size / cart_bank_size;
    if (size > most_cart_banks * cart_bank_size)
        return failure("larger than " + std::to_string(most_cart_banks) + " banks of 8 KB");
    if (size == 0 || size % cart_bank_size != 0)
        return failure(std::to_string(size) + " bytes, not whole banks of 8 KB");
    if ((banks & (banks - 1)) != 0)
        return failure(std::to_string(banks) + " banks of 8 KB, not a power of two");
    // The loader's bytes, but for the name and the start pagesaw writes.
    for (size_t i = 0; i < cart_runs; ++i) {
        const bool written =
            (i >= cart_name_length && i < cart_name + cart_name_room) || i == cart_start || i == cart_start + 1;
        if (!written && rom[i] != cart_loader[i])
            return failure("another loader's (it differs at " + address_text(cartridge_space.first + i) + ")");
    }
    const size_t length = rom[cart_name_length];
    if (length > cart_name_room)
        return failure("a name longer than its room");
    contents->menu_name.assign(reinterpret_cast<const char *>(rom + cart_name), length);
    contents->start = read16(rom + cart_start);
    contents->banks = banks;
    contents->pieces.clear();
    memory->assign(memory_end, 0);
    size_t next = memory_end;   // where the piece being read goes on
    for (size_t at = cart_runs;; at += cart_run_size) {
        if (at + 2 > cart_bank_size)
            return failure("a table of runs with no end");
        const unsigned select = read16(rom + at + cart_run_select);
        if (select == 0)
            break;
        if (at + cart_run_size > cart_bank_size)
            return failure("a table of runs with no end");
        const unsigned from = read16(rom + at + cart_run_from);
        const unsigned to = read16(rom + at + cart_run_to);
        const unsigned count = read16(rom + at + cart_run_count);
        const unsigned mode = read16(rom + at + cart_run_mode);
        const size_t bank = (select - cartridge_space.first) / 2;
        if (select < cartridge_space.first || select % 2 != 0 || bank >= banks || from < cartridge_space.first ||
            from + count > cartridge_space.end || to + count > memory_end || mode > 1 ||
            (mode == 0 && (count % 2 != 0 || from % 2 != 0 || to % 2 != 0)) || count == 0)
            return failure("a run that does not hold together, at >" +
                           address_text(cartridge_space.first + static_cast<unsigned>(at)).substr(1));
        std::memcpy(memory->data() + to, rom + bank * cart_bank_size + (from - cartridge_space.first), count);
        if (to == next && !contents->pieces.empty())
            contents->pieces.back().bytes.size += count;
        else
            contents->pieces.push_back({to, {memory->data() + to, count}});
        next = to + count;
    }
    return done();
}

namespace {

// The file name that every emulator reads as a 378 image: a stem of at
// most 7 characters and "8.bin".
std::string advised_cart_name(const std::string &stem) { return stem.substr(0, 7) + "8.bin"; }

}   // namespace

std::vector<std::string> cart_name_warnings(const std::string &path) {
    std::vector<std::string> warnings;
    const path_parts parts = take_apart(path);
    if (parts.stem.empty())
        return warnings;
    // Emulators read the letter at the end of the name's first part (most)
    // or the one before ".bin" (js99er) as the kind of image.
    std::string letters(1, parts.stem.back());
    if (parts.file.size() >= 5 && ends_in(parts.file, ".bin"))
        letters += parts.file[parts.file.size() - 5];
    static const char misread[] = "CDG39cdg";
    const size_t at = letters.find_first_of(misread);
    if (at != std::string::npos)
        warnings.push_back("emulators misread the " + std::string(1, letters[at]) + " of \"" + parts.file + "\": use " +
                           advised_cart_name(parts.stem));
    if (parts.stem.size() > 8)
        warnings.push_back("\"" + parts.file + "\" is no 8.3 name: use " + advised_cart_name(parts.stem));
    return warnings;
}
