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

// The file's own name in a link's name (a path in a folder).
std::string own_name(const std::string &name);

// ">A000->BFF9", as TI programmers write a range.
std::string address_range(unsigned first, unsigned last);

// Why the chain ends where no file says it is the last (it never ends, or
// the next name cannot be made), or "".
std::string chain_end_problem(const chain_read &chain);

#endif
