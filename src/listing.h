// What a chain holds, as a person reads it (--list), and the one image it
// loads (--join).
#ifndef PAGESAW_LISTING_H
#define PAGESAW_LISTING_H

#include <string>
#include <vector>

#include "chain_reader.h"

struct chain_report {
    std::string text;   // the whole listing, lines of at most 80 columns
    bool loads;         // every file loads, every byte lands in expansion
                        // RAM, every name is one a TI disk can hold
};

chain_report list_chain(const chain_read &chain);

// The one EA5 image the chain loads: flag 0, length word (0xFFFF when more
// than fit), the first file's load address, then the memory image. False,
// with *why, when the loader could not follow the chain or it is not one
// contiguous run of memory.
bool join_image(const chain_read &chain, std::vector<unsigned char> *image, std::string *why);

// The file's own name in a link's name (a path in a folder).
std::string own_name(const std::string &name);

#endif
