// What a run is asked to do, as the command line says it.
#ifndef PAGESAW_REQUEST_H
#define PAGESAW_REQUEST_H

#include <string>
#include <vector>

// Empty strings are options not given.
struct request {
    std::string input;    // the first input's path: the chain is named after it
    std::vector<std::string> more_inputs;   // the split's other inputs, in order
    unsigned base = 0xA000;   // --base: where relocatable object code goes
    std::string output;   // --output: the folder for the chain
    std::string name;     // --name: what the chain is named after
    bool has_name = false;
    std::string disk;     // --disk: the disk image to write onto
    std::string disk_size;  // --disk-size, for a new disk image
    bool list = false;      // --list: show the chain that starts at `input`
    std::string join;       // --join: rebuild the chain's image into this file
    bool verbose = false;   // --verbose: list the chain a split wrote
    bool sync = true;       // --no-sync turns it off: files are not synced
    bool strict = false;    // --strict: every warning refuses the split
    std::string cart;       // --cart: write the program as this ROM cartridge
    bool image = false;     // --image: every input is a flat image, whatever
                            // it looks like
};

#endif
