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
#include "result.h"

constexpr size_t cart_bank_size = 0x2000;

// The ROM image of `program` (its first piece where it starts), listed in
// the console's menu as `menu_name`. Not done: bytes the cartridge cannot
// put there (its own space, >6000->7FFF, or the scratchpad, >8000->83FF).
result build_cartridge(const program_image &program, const std::string &menu_name, std::vector<unsigned char> *rom);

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
result read_cartridge(const unsigned char *rom, size_t size, std::vector<unsigned char> *memory,
                      cart_contents *contents);

// The name the menu shows for `name`: in capitals, the characters 32 to 95
// the console loads for it, at most 19.
std::string cart_menu_name(const std::string &name);

// What a cartridge file name tells emulators and flash cartridges, when it
// may mislead them: "" or a warning (the letter before ".bin" read as
// another kind of image, a stem too long for 8.3 names).
std::vector<std::string> cart_name_warnings(const std::string &path);

#endif
