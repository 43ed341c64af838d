// The sources a program is read back from, which pagesaw also writes: a
// chain (in a folder, or on a TI disk image), a cartridge image and a
// disk image, each with the files it was read from, which nothing the run
// writes may replace.
#ifndef PAGESAW_SOURCES_H
#define PAGESAW_SOURCES_H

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

// A chain or a cartridge as read back: the bytes its pieces point into.
struct read_back {
    chain_read chain;
    byte_buffer disk;   // the disk image or cartridge, when read from one
    std::vector<kept_file> kept;
    std::vector<unsigned char> memory;   // a cartridge's program, 64 KB
    cart_contents cart;
    // Object files read from a disk image, each with its name there.
    struct object_on_disk {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    std::vector<object_on_disk> objects;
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
// On a disk image, when the file named is DIS/FIX 80 object code: the
// files `typed` and `more` name, in order, into back->objects, as option 3
// loads them (a name that is not there or is no object code refused);
// else a chain is one name (`more` refused).
outcome read_chain(const std::string &disk, const std::string &typed, read_back *back,
                   const std::vector<std::string> &more = {});

// Reads the cartridge image at `path` (a plain file, its folder held
// against writers meanwhile): what it holds, its pieces each where the
// loader copies it, the start first.
outcome read_cart(const std::string &path, read_back *back);

// A cartridge image (or, `package`, a ZIP archive: a MAME package or not)
// given as a program to split: refused for what it is, saying whether it
// is one in pagesaw's layout, which --cart reads back.
outcome refuse_cartridge(bool package, const std::string &path, const unsigned char *bytes, size_t size);

#endif
