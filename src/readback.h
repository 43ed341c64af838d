// Reading back what pagesaw writes, for --list and --join and for the
// inputs that are one: a chain (in a folder, or on a TI disk image) and a
// cartridge image, each with the files it was read from, which nothing
// the run writes may replace.
#ifndef PAGESAW_READBACK_H
#define PAGESAW_READBACK_H

#include <string>
#include <vector>

#include "bytes.h"
#include "cartridge.h"
#include "chain_reader.h"
#include "disk_image.h"
#include "file_io.h"
#include "guard.h"
#include "outcome.h"
#include "program.h"

// A chain or a cartridge as read back.
struct read_back {
    chain_read chain;
    byte_buffer disk;   // the disk image or cartridge, when read from one
    std::vector<kept_file> kept;
    std::vector<unsigned char> memory;   // a cartridge's program, 64 KB
    cart_contents cart;
};

// Reads and checks the disk image at `path` into *disk, its folder held
// against runs that write it for the read: *look is the file read,
// *catalog its files. Not done: it cannot be read, or is no disk image
// pagesaw can read and update.
outcome load_disk(const std::string &path, byte_buffer *disk, file_look *look, disk_catalog *catalog);

// Reads the chain that starts at `typed`: a path, or, with a `disk` image
// given, a TI file name on it (DSK1.GAME as GAME). Not done: the disk
// image cannot be read or is not one, or holds the name only in other
// letters. A chain that breaks is read as far as it goes: its links say
// why.
outcome read_chain(const std::string &disk, const std::string &typed, read_back *back);

// Reads the cartridge image at `path` (a plain file, its folder held
// against writers meanwhile): what it holds, and its pieces as a chain
// ("piece 1", ...), each where the loader copies it, the start first.
outcome read_cart(const std::string &path, read_back *back);

// The program the loader loads from the chain: each file's bytes at its
// load address, in order (pointing into the chain's links). Not done when
// the loader could not follow the chain.
outcome chain_program(const chain_read &chain, program_image *program);

// Whether the program starts at its lowest byte, as a flat image must: not
// done, saying where it starts, when it starts above it.
outcome check_starts_lowest(const program_image &program);

// The one flat EA5 image of a program that is one run of memory from
// where it starts: flag 0, the length word (0xFFFF when more than fit),
// the first piece's load address, then the bytes. `names` says what each
// piece is called in messages. Not done: pieces on the same bytes, a gap,
// a start above the lowest byte, bytes past >FFFF.
outcome flat_image(const program_image &program, const std::vector<std::string> &names,
                   std::vector<unsigned char> *image);


#endif
