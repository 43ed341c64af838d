// Following a chain as the E/A option 5 loader does: open the first file,
// load its segment, and while its flag says another file follows, open
// the file whose name is this one's with its last byte advanced by one.
#ifndef PAGESAW_CHAIN_READER_H
#define PAGESAW_CHAIN_READER_H

#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"
#include "disk_image.h"
#include "file_io.h"
#include "program.h"
#include "segment.h"

// One file of a chain as read.
struct chain_link {
    std::string name;   // as followed: a path in a folder, a TI name on a disk
    bool found = false;
    std::string problem;   // why the loader cannot use it; "" when it can
    unsigned flag = 0;
    unsigned length_word = 0;
    unsigned load = 0;
    length_kind convention = length_kind::data_only;
    std::vector<unsigned char> data;   // the image bytes this file loads
    int sectors = 0;                   // what it takes on a TI disk, its record included:
                                       // in a folder, as its TIFILES header (or size) says
    file_look look;                    // in a folder: the file read
    std::vector<unsigned char> file;   // in a folder: its bytes as read
};

struct chain_read {
    std::vector<chain_link> links;
    bool endless = false;      // stopped after the most files a chain may have
    bool no_next = false;      // the last file says another follows, but its
                               // name has no next one (its last byte is >FF)
    std::string ambiguous{};   // the last file's name leads to two files, and
                               // neither alone goes on from it: which
    // Memory the program clears when it starts, which no file loads (a C
    // program's .bss), and the inputs it comes from: for a listing.
    std::vector<region> cleared{};
    std::vector<std::string> cleared_names{};
};

// A chain of more files than this never ends (a flag that is never 0).
constexpr size_t most_chain_files = 64;

// Reads the chain that starts at the file `first` in a folder, holding the
// folder against runs that write it, for the whole read. A file behind a
// TIFILES header is read as its content; one without (as cross-assemblers
// write chains) as a raw segment. Where the names have an extension
// ("game.img", as such tools name them) the byte before it advances
// ("game.imh" is not looked for unless no "gamf.img" stands there).
chain_read read_folder_chain(const std::string &first);

// The same in `dir`, already held by the caller: `first` is a path into it.
chain_read read_chain_in(const folder_ref &dir, const std::string &first);

// Reads the chain that starts at the TI file `first` on a checked disk
// (its catalog as checking read it).
chain_read read_disk_chain(const unsigned char *disk, const disk_catalog &catalog, const std::string &first);

// Reads a file's content (what follows the TIFILES header, or what the
// disk holds, `length` bytes) as one EA5 segment into *link.
void read_segment_content(const unsigned char *content, size_t length, chain_link *link);

#endif
