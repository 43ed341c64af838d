// What an input is, decided once, by its content (never by its name), for
// the split, its dry run and --list alike. The rules, in the order they
// are tried, stand in identify.cpp.
#ifndef PAGESAW_IDENTIFY_H
#define PAGESAW_IDENTIFY_H

#include <cstddef>

enum class input_kind {
    flat_image,      // an EA5 image: load address in bytes 4-5, then memory
    wrapped_image,   // the same behind a TIFILES header that says PROGRAM
    object_code,     // E/A tagged object code, text or compressed
    elf,             // an ELF file: a C program as its linker wrote it
    chain_file,      // a segment file as the loader reads one: behind any
                     // other TIFILES header, or raw in the segment form
    disk_image,      // a TI disk image (sector dump)
    broken_v9t9,     // a V9T9 header whose file is not the size it says
    data_file,       // a TIFILES file that is no PROGRAM file (DIS/VAR 80,
                     // INT/FIX ...) and no object code
    cartridge,       // a ROM cartridge image: >AA at its start, whole 8 KB
                     // banks
    archive,         // a ZIP archive: a cartridge package (.rpk) or another
    text,            // printable characters and line ends: a source, a
                     // listing, notes
};

input_kind identify(const unsigned char *bytes, size_t size);

// Whether --list and --join read the input as the first file of a chain
// (a data file among them, which the listing says is no PROGRAM file);
// else they read it as the split does.
inline bool listed_as_chain(input_kind kind) {
    return kind == input_kind::wrapped_image || kind == input_kind::chain_file || kind == input_kind::data_file;
}

#endif
