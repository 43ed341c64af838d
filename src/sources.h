// The sources a program is read back from, which pagesaw also writes, a
// reader each in a file of its own: a chain in a folder or on a TI disk
// image (chain_source.cpp), a disk image and the object files on it
// (disk_source.cpp), a cartridge image (cart_source.cpp); each keeps the
// files it was read from, which nothing the run writes may replace.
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

// Reads the plain file at `path` whole (at most `most` bytes), as
// read_whole_at does, while runs that write its folder wait, as every read
// of a user's file does.
outcome read_whole(const std::string &path, size_t most, byte_buffer *bytes, file_look *look);

// On a disk, the name as typed at the E/A prompt is the name too:
// DSK1.GAME is GAME, and so is dsk1.GAME.
std::string name_on_disk(const std::string &typed);

// Whether a disk file is object code as option 3 loads it: DIS/FIX 80.
bool holds_object_code(const disk_file &file);

// The object files option 3 loads from a disk, in the order typed: the
// first (`first`, `head`, object code), then the names `more`, into
// back->objects. Not done: a name that is not there, or no object code.
outcome read_disk_objects(const unsigned char *disk, const disk_catalog &catalog, const std::string &first,
                          const disk_file &head, const std::vector<std::string> &more, read_back *back);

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
