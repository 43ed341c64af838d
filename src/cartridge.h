// A program as a ROM cartridge for the TI-99/4A: a "378" bank-switched
// image that starts from the console's menu, copies the program where the
// E/A loader would put it, and starts it as E/A option 5 does. The layout
// is documented in cartridge.cpp, the loader in cart_loader.a99.
#ifndef PAGESAW_CARTRIDGE_H
#define PAGESAW_CARTRIDGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "program.h"
#include "outcome.h"

constexpr size_t cart_bank_size = 0x2000;
constexpr size_t most_cart_banks = 64;      // 512 KB, what MAME's 378 takes
constexpr unsigned char cart_mark = 0xAA;   // a cartridge header's first byte

// A run of the loader's table, five words: the word that selects its bank
// (>6000 + 2n; 0 ends the table), where its bytes stand there, where they
// go, how many, and 0 to copy words or 1 to copy bytes.
constexpr size_t cart_run_select = 0;
constexpr size_t cart_run_from = 2;
constexpr size_t cart_run_to = 4;
constexpr size_t cart_run_count = 6;
constexpr size_t cart_run_mode = 8;
constexpr size_t cart_run_size = 10;

// What the menu shows when no name is given or left: the package's ROM
// is named after it too.
constexpr const char *default_cart_name = "PROGRAM";


// The ROM image of `program` (its first piece where it starts), listed in
// the console's menu as `menu_name`. Not done: bytes the cartridge cannot
// put there (its own space, >6000->7FFF, or the scratchpad, >8000->83FF).
outcome build_cartridge(const program_image &program, const std::string &menu_name, std::vector<unsigned char> *rom);

// A cartridge read back: an image in this loader's layout (bank 0 as the
// loader's bytes but for the name and the start, the runs within the
// image), the program's pieces in *memory (64 KB), each run that goes on
// from the one before part of its piece.
struct cart_contents {
    std::string menu_name;
    unsigned start = 0;
    size_t banks = 0;
    std::vector<region> pieces;
};
outcome read_cartridge(const unsigned char *rom, size_t size, std::vector<unsigned char> *memory,
                       cart_contents *contents);

// The name the menu shows for `name`: in capitals, the characters 32 to 95
// the console loads for it, at most 19; the default name where none is
// left.
std::string cart_menu_name(const std::string &name);

// A warning when the menu shows other than `name` in capitals (cut short,
// characters it cannot show left out, the default put in), else "".
std::string cart_menu_warning(const std::string &name);

// What a cartridge file name tells emulators and flash cartridges, when it
// may mislead them: "" or a warning (the letter before ".bin" read as
// another kind of image, a stem too long for 8.3 names).
std::vector<std::string> cart_name_warnings(const std::string &path);

#endif
