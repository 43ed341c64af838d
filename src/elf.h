// ELF executables as the TMS9900 C compiler's linker writes them (32-bit,
// big-endian): the program is its allocated sections, each at its load
// address, and it starts at the entry. The layout is documented in elf.cpp.
#ifndef PAGESAW_ELF_H
#define PAGESAW_ELF_H

#include <cstddef>
#include <string>
#include <vector>

#include "outcome.h"

// The largest ELF file read: debug sections can make a small program's
// file large, but never this large.
constexpr size_t largest_elf = static_cast<size_t>(16) * 1024 * 1024;

// Whether `bytes` starts with the ELF magic, "\x7f" "ELF".
bool is_elf(const unsigned char *bytes, size_t size);

// One allocated section: where it goes, and its bytes in the file (none
// for .bss and the like, which the program's start-up code clears).
struct elf_section {
    std::string name;
    unsigned address;
    size_t size;
    const unsigned char *bytes;   // nullptr: not loaded, cleared
    int segment;                  // the LOAD segment that holds it (its
                                  // program header's number), or -1
};

struct elf_program {
    unsigned entry = 0;
    std::vector<elf_section> sections;   // in the file's order
};

// Reads the ELF file `bytes` (`size` bytes, all of it). Not done, saying
// why: a file that is not a linked 32-bit big-endian executable, a header
// or table that does not fit the file, a section past >FFFF or on
// another's bytes, an entry where no section loads.
outcome read_elf(const unsigned char *bytes, size_t size, elf_program *program);

#endif
