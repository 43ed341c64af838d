// What a chain holds, as a person reads it (--list, --verbose, the dry
// run), and the loader's verdict on it, which the split's warnings share.
#ifndef PAGESAW_LISTING_H
#define PAGESAW_LISTING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chain_reader.h"
#include "elf.h"
#include "memory.h"
#include "program.h"
#include "outcome.h"

// One file as the loader loads it: `size` bytes from `load` up (which may
// run past >FFFF). Its names are views into names its maker holds, unchanged,
// for as long as the check runs: a plan's file names, a listing's rows.
struct loaded_file {
    std::string_view name;      // its own name, without a folder
    std::string_view ti_name;   // the name a TI disk would hold it under
    unsigned load;
    size_t size;
};

// What the loader makes of a chain's files: problems (it cannot load
// them as they are: bytes outside expansion RAM, past >FFFF, a name a TI
// disk cannot hold) and notes (it loads them, but: an overlap, where the
// later bytes stay). Each a line of its own, at most 80 columns with
// names of up to 10 characters.
struct load_check {
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

// `ti_names`: whether the files' names must be ones a TI disk holds (not
// for a cartridge, which has no files).
load_check check_loading(const std::vector<loaded_file> &files, bool ti_names = true);

// The same rule for memory a program clears when it starts (a C program's
// .bss): a line for each run of it outside expansion RAM. `names` are the
// inputs the spans come from.
std::vector<std::string> check_cleared(const std::vector<region> &cleared, const std::vector<std::string> &names);

struct chain_report {
    std::string text;   // the whole listing, lines of at most 80 columns
    bool loads;         // every file loads, every byte lands in expansion
                        // RAM, every name is one a TI disk can hold
    bool warns;         // it loads, but with a note (files over others), or
                        // under a name no TI disk holds
};

// One file of a listing: of a chain read back, or one a split would write.
struct listed_file {
    std::string name;      // its own name, without a folder
    std::string problem;   // why the loader cannot use it; "" when it can
    bool found;
    unsigned flag;
    unsigned load;
    size_t size;   // the image bytes it loads
    int sectors;   // what it takes on a TI disk, its record included
    length_kind convention;
    std::string header_name{};   // the TI name its V9T9 header gives, if any
};

// The listing of `files` in chain order, the loader's verdict, and a map
// of memory, with the memory the program clears when it starts (`cleared`,
// from the inputs `cleared_names`) and why the chain does not end where a
// file says it is the last (`end_problem`, "" when it does).
chain_report list_files(const std::vector<listed_file> &files, const std::string &end_problem,
                        const std::vector<region> &cleared, const std::vector<std::string> &cleared_names);

// The same for a chain as read.
chain_report list_chain(const chain_read &chain, const std::vector<region> &cleared = {},
                        const std::vector<std::string> &cleared_names = {});

// What --list says of an ELF input before the files a split would write:
// its sections and where it starts.
std::string elf_listing(const std::string &path, const elf_program &elf);


// A listing's columns: `text` padded with spaces to `width` on the right,
// or on the left (numbers).
std::string pad(std::string text, size_t width);
std::string right(const std::string &text, size_t width);

// The sentences a listing, a warning and a refusal share:
// "GAME" cannot be a TI file name (why)
std::string ti_name_line(std::string_view name, std::string_view why);
// "GAME" runs past >FFFF, to >10005
std::string past_top_line(std::string_view name, unsigned end);

// What --list says of object code before the files a split would write:
// where each module and each file's absolute code went, by address, and
// with `defs` (--verbose) every DEF by address. "" for no object code.
std::string placed_listing(const program_image &program, bool defs);

#endif
