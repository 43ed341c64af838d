// MAME's cartridge package (.rpk): a ZIP archive holding layout.xml, which
// names the board ("paged378") and the socket the ROM goes in, and the
// ROM image. The format is documented in rpk.cpp.
#ifndef PAGESAW_RPK_H
#define PAGESAW_RPK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "outcome.h"

// What a package may hold beyond its image: layout.xml, the headers, the
// directory and a comment.
constexpr size_t rpk_room = 0x10000;

// The package of `rom`, stored under `rom_name` (a plain file name).
std::vector<unsigned char> make_rpk(const std::vector<unsigned char> &rom, const std::string &rom_name);

// The name the ROM goes by inside the package at `package_path`: as a .bin
// of the same stem would be named for every emulator alike (GAME8.BIN for
// game.rpk), of the characters any archive tool takes.
std::string rpk_rom_name(const std::string &package_path);


// The CRC-32 of `size` bytes, as ZIP records it.
uint32_t crc32(const unsigned char *data, size_t size);

// The member `name` of the stored ZIP archive `zip`, as *data (pointing
// into it). Not done: no such member, a compressed one, or an archive that
// does not hold together.
outcome rpk_member(const unsigned char *zip, size_t size, const std::string &name, byte_span *data);

// The ROM a package's layout.xml puts in its rom_socket, as *rom.
outcome rpk_rom(const unsigned char *zip, size_t size, byte_span *rom);

#endif
