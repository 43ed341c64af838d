// MAME's cartridge package (.rpk): a ZIP archive holding layout.xml, which
// names the board ("paged378") and the socket the ROM goes in, and the
// ROM image. The format is documented in rpk.cpp.
#ifndef PAGESAW_RPK_H
#define PAGESAW_RPK_H

#include <string>
#include <vector>

// The package of `rom`, stored under `rom_name` (a plain file name).
std::vector<unsigned char> make_rpk(const std::vector<unsigned char> &rom, const std::string &rom_name);

// layout.xml for a 378 image stored as `rom_name`.
std::string rpk_layout(const std::string &rom_name);

// Whether `path` names a package: it ends in ".rpk", in any case.
bool is_rpk_path(const std::string &path);

#endif
