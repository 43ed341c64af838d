// The program a run reads, one value for every job: its pieces, where it
// starts, what it is named after, the warnings its inputs leave, every file
// read (which nothing the run writes may replace), and the one owner of
// the bytes the pieces point into. The inputs to split are read here; a
// job's other sources in job_inputs.cpp.
#ifndef PAGESAW_INPUTS_H
#define PAGESAW_INPUTS_H

#include <string>
#include <vector>

#include "bytes.h"
#include "disk_image.h"
#include "elf.h"
#include "guard.h"
#include "identify.h"
#include "outcome.h"
#include "program.h"
#include "request.h"
#include "sources.h"

enum class source {
    files,       // images, object code, the first files of chains, standard
                 // input: each at its own addresses, one program together
    chain,       // one chain as the loader follows it, in a folder or on a
                 // disk image
    cartridge,   // a cartridge image read back
    catalog,     // a disk image's files
};

// What the inputs of one run may take together, read: more than any
// program needs, and a bound on a run's memory however many inputs it
// is given.
constexpr size_t most_inputs_bytes = static_cast<size_t>(40) * 1024 * 1024;

// An ELF input as read: for --list, which words it.
struct elf_input {
    std::string path;
    elf_program elf;
};

// The program a run reads, and everything its pieces point into: the
// inputs' own bytes, the chains they start, the memory object code and ELF
// files load into, a chain, cartridge or disk read back. Moved, never
// copied: the pieces point into it.
struct inputs {
    source from = source::files;
    program_image program;               // the start first, each piece named
    std::vector<std::string> warnings;   // what the inputs leave in doubt
    std::vector<std::string> notes;      // said on standard error, never refused:
                                         // an option that was not used
    std::string unloadable;              // a chain the loader cannot follow: why
    std::vector<elf_input> elf_inputs;   // for --list
    read_back back;                      // a chain, cartridge or disk as read back
    disk_catalog catalog;                // a disk's files, for `catalog`
    std::vector<kept_file> kept;         // every file read
    std::string folder;                  // the first input's folder, as typed
    std::string stem;                    // what a chain or menu is named after, as typed
    std::string named_after;             // the same as a message names it
    // The one owner of the bytes the run read, which the pieces point
    // into: never freed or reused before the run ends.
    struct held_bytes {
        std::vector<byte_buffer> inputs;       // each input's, as read
        std::vector<chain_read> chains;        // the chains inputs start
        byte_buffer objects;                   // the 64 KB object code loads
        byte_buffer utilities;                 // the E/A utilities linked in
        std::vector<byte_buffer> elf_memory;   // each ELF file's 64 KB
    } held;
};

// The program a flat EA5 image holds: its bytes 4 and 5 are the load
// address (big-endian), everything from byte 6 on is loaded from there.
// Bytes 0 to 3 are not used. `image` has at least 6 bytes.
program_image flat_program(const unsigned char *image, size_t size);

// Reads an input (`size` bytes of `path`) as a flat image, or, `wrapped`,
// as the one behind its TIFILES header.
// Not done: too short, or a broken wrapper. Its flag is not read: whether
// another file follows is the caller's to say.
outcome decode_image(const std::string &path, bool wrapped, const unsigned char *bytes, size_t size,
                     program_image *program);

// Reads the job's inputs to split (job.input, then job.more_inputs) into
// *in, but for the first `read_already`, which a caller read and *in holds.
// Refused: an input that cannot be read or decoded, object code that
// cannot load, two pieces on the same bytes, a piece outside the range the
// split accepts.
outcome read_files(const request &job, size_t read_already, inputs *in);

#endif
