// What a run is asked to do, as the command line says it.
#ifndef PAGESAW_REQUEST_H
#define PAGESAW_REQUEST_H

#include <string>
#include <vector>

// The job, chosen once from the options.
enum class mode {
    split,   // the inputs as a chain of segment files (the default)
    list,    // --list: a chain, a cartridge or a disk shown, or a dry run
    join,    // --join: the program as one flat image
    cart,    // --cart: the program as a ROM cartridge
};

// Empty strings are options not given.
struct request {
    mode what = mode::split;
    std::string input;                      // the first input's path: the chain is named after it
    std::vector<std::string> more_inputs;   // the other inputs, in order
    unsigned base = 0xA000;                 // --base: where relocatable object code goes
    bool has_base = false;
    unsigned load = 0;   // --load: where a headerless binary loads
    bool has_load = false;
    std::string output;       // --output: the folder for the chain
    std::string name;         // --name: what the chain is named after ("": not given)
    std::string disk;         // --disk: the disk image the split writes onto,
                              // or where the other jobs read the program from
    std::string disk_size;    // --disk-size, for a new disk image
    std::string from;         // --from: the disk image the split's inputs are names on
    std::string join;         // --join: the file the flat image goes to
    bool verbose = false;     // --verbose: list the chain a split wrote; with
                              // --list, every DEF too
    bool sync = true;         // --no-sync turns it off: files are not synced
    bool strict = false;      // --strict: every warning refuses the run
    std::string cart;         // --cart: the cartridge image written, or, with
                              // --list or --join, read
    bool image = false;       // --image: every input is a flat image, whatever
                              // it looks like
    std::string entry_name;   // --entry NAME: the DEF the program starts at
    unsigned entry = 0;       // --entry ADDR: the address it starts at
    bool has_entry = false;
    std::string symbols;   // --symbols: the file the program's DEFs go to
};

#endif
