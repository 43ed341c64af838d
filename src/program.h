// A program as the E/A option 5 loader puts it into memory: pieces of
// bytes, each at its own load address, in the order their files load.
// Input decoders make one (a flat EA5 image, a TIFILES-wrapped one, a
// chain read back); the split cuts one into segments, --join writes one
// that is a single piece back as a flat image.
#ifndef PAGESAW_PROGRAM_H
#define PAGESAW_PROGRAM_H

#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"
#include "memory.h"
#include "outcome.h"

struct elf_section;

// One piece: `bytes` (standing elsewhere) loaded from `load` up.
struct region {
    unsigned load;
    byte_span bytes;
};

// The addresses a piece covers.
inline span span_of(const region &r) { return {r.load, r.load + r.bytes.size}; }

// Object code as its loader placed it, for messages and the link map: a
// relocatable module, or one file's absolute code, from the lowest byte it
// claims to the highest.
struct placed_code {
    span where;
    bool module;
    std::string name;   // the module's (IDT), "" for none
    std::string file;   // the object file, as typed
};

// A run of bytes one placed_code loaded (an index into `placed`).
struct owned_run {
    span where;
    size_t code;
};

// A DEF: its name and the address it stands for.
struct program_symbol {
    std::string name;
    unsigned value;
};

struct program_image {
    std::vector<region> regions;
    // Memory the program uses but no file loads (a C program's .bss, which
    // its start-up code clears): where, with no bytes.
    std::vector<region> cleared;
    bool has_entry = false;   // object code's END, or an ELF file's entry,
                              // gave where it starts
    unsigned entry = 0;
    std::string entry_from;   // the input that gave it, as typed
    // Each piece's input, and each cleared span's, as messages name them.
    std::vector<std::string> names;
    std::vector<std::string> cleared_names;
    bool relocatable = false;   // object code with a relocatable module in it
    // The E/A utilities object code REFs and no input DEFs, which pagesaw
    // links in: bit k for ea_names[k].
    unsigned utilities = 0;
    // Memory inside the pieces that no input loads, of at least
    // `least_gap` bytes (object code's AORGs far apart): the loader does
    // not clear it, so it is no part of the program. A flat image fills it
    // (zero); a chain or a cartridge leaves it out.
    std::vector<span> gaps;
    // Object code's, all in address order: every run of bytes inside the
    // pieces that no record loads (any length: the zeros a gap or an AORG
    // leaves, which no entry may start on); where each module and each
    // file's absolute code went; who loaded each run; every DEF.
    std::vector<span> unloaded;
    std::vector<placed_code> placed;
    std::vector<owned_run> owners;
    std::vector<program_symbol> symbols;
};

// The smallest run of memory no input loads that keeps a program's pieces
// apart; a smaller one is written as zeros.
constexpr size_t least_gap = 256;

// Puts the piece that holds `start` first, as the loader starts a program
// at its first file's load address: cut at `start` where it lies inside,
// its bytes below staying in their place. `region_of` gives an item's
// region. False when no piece holds `start`.
template <typename item, typename region_getter>
bool put_start_first(std::vector<item> &items, unsigned start, region_getter region_of) {
    for (size_t k = 0; k < items.size(); ++k) {
        region &r = region_of(items[k]);
        if (start < r.load || start >= r.load + r.bytes.size)
            continue;
        item first = items[k];
        const size_t below = start - r.load;
        region_of(first) = {start, {r.bytes.data + below, r.bytes.size - below}};
        if (below == 0)
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(k));
        else
            r.bytes.size = below;
        items.insert(items.begin(), first);
        return true;
    }
    return false;
}

// The pieces a chain or a cartridge writes: the program's pieces with its
// gaps left out, each piece in its place in the order, cut where a gap lies
// (each part named as its piece).
program_image pieces_apart(const program_image &program);

// A piece as an input gave it, before the program is made of them: the
// input it comes from (a path), and from an ELF file its sections, to name
// the one a refusal is about.
struct read_piece {
    region r;
    const std::string *from;
    const std::vector<elf_section> *sections = nullptr;
    bool utilities = false;   // pagesaw's E/A utilities, `from` their name
    // Object code's pieces hold several files' bytes: who loaded which
    // (`placed` and `owners` of the program the object loader made).
    const program_image *objects = nullptr;
};

// The input whose bytes piece `p` holds at `address`, as typed: for
// object code, the object file whose records load it (the first object
// file where none does, as in a gap). piece_input: its own name.
const std::string &piece_path(const read_piece &p, size_t address);
std::string piece_input(const read_piece &p, size_t address);

// The input an entry given by --entry ADDR comes from, as messages name it.
// Made on first use: a run that is given no --entry builds no string.
inline const std::string &given_entry() {
    static const std::string option = "--entry";
    return option;
}

// Where an input says the program starts.
struct entry_point {
    unsigned address;
    const std::string *from;
};

// Makes the program of the pieces the inputs gave, in the order given, and
// the memory they clear: the piece the entry lies in first (the first
// entry; every entry must be the same address). Refused: a piece outside
// the range a chain may load, with the E/A utilities a piece in their area
// (ea_utility_area), two pieces of different inputs on the same bytes
// (cleared memory among them), two entries, an entry no piece holds.
outcome make_program(std::vector<read_piece> pieces, const std::vector<read_piece> &cleared,
                     const std::vector<entry_point> &entries, program_image *program);


#endif
