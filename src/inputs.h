// What a run reads, decided once for every job: from the options and the
// content, where the program comes from (the inputs to split, a chain read
// back from a folder or a disk image, a cartridge image, a disk's
// catalog), and from there the program itself: its pieces, where it
// starts, what it is named after, and every file read, which nothing the
// run writes may replace.
#ifndef PAGESAW_INPUTS_H
#define PAGESAW_INPUTS_H

#include <string>
#include <vector>

#include "bytes.h"
#include "disk_image.h"
#include "guard.h"
#include "identify.h"
#include "outcome.h"
#include "program.h"
#include "readback.h"
#include "request.h"

enum class source {
    files,       // images, object code, the first files of chains, standard
                 // input: each at its own addresses, one program together
    chain,       // one chain as the loader follows it, in a folder or, with
                 // --disk, on a disk image (--list, --join, --cart)
    cartridge,   // a cartridge image read back (--list or --join with --cart)
    catalog,     // a disk image's files (--list --disk with no name)
};

// What the inputs of one run may take together, read: more than any
// program needs, and a bound on a run's memory however many inputs it
// is given.
constexpr size_t most_inputs_bytes = static_cast<size_t>(40) * 1024 * 1024;

struct inputs {
    source from = source::files;
    program_image program;                    // the start first
    std::vector<std::string> piece_names;     // each piece's name in messages
    std::vector<std::string> cleared_names;   // each cleared span's input
    std::string described;                    // what --list says of the inputs first
    std::vector<std::string> warnings;        // what the inputs leave in doubt
    std::vector<std::string> notes;           // said on standard error, never refused:
                                              // an option that was not used
    std::string unloadable;                   // a chain the loader cannot follow: why
    std::string start_from;                   // the input whose entry starts the program
    read_back back;                           // a chain, cartridge or disk as read back
    disk_catalog catalog;                     // a disk's files, for `catalog`
    std::vector<kept_file> kept;              // every file read
    std::string folder;                       // the first input's folder, as typed
    std::string stem;                         // what a chain or menu is named after, as typed
    std::string named_after;                  // the same as a message names it
    // What the pieces point into.
    std::vector<byte_buffer> buffers;
    std::vector<chain_read> chains;
    byte_buffer memory;
    std::vector<byte_buffer> elf_memory;
};

// Reads what the job names into *in. Refused: an input that cannot be read
// or decoded, object code that cannot load, two pieces on the same bytes,
// a piece outside the range the split accepts, an input that names no file
// when the job would name something after it.
outcome read_inputs(const request &job, inputs *in);

// Reads an input (`size` bytes of `path`, of the `kind` identify gave) as
// a flat image, or, a wrapped image, as the one behind its TIFILES header.
// Not done: too short, or a broken wrapper. Its flag is not read: whether
// another file follows is the caller's to say.
outcome decode_image(const std::string &path, input_kind kind, const unsigned char *bytes, size_t size,
                     program_image *program);

#endif
