// Editor/Assembler tagged object code (what option 3 loads), loaded as the
// option 3 loader does, into the memory a chain then carries. The format
// is documented in object_records.h.
#ifndef PAGESAW_OBJECT_CODE_H
#define PAGESAW_OBJECT_CODE_H

#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"
#include "outcome.h"
#include "program.h"

// One object file to load: its path (for messages) and bytes.
struct object_file {
    std::string path;
    const unsigned char *bytes;
    size_t size;
};

// The memory the files load: absolute code at its addresses, relocatable
// modules one after another from `base`, REF chains patched with the DEFs
// of all the files. *memory holds the 64 KB the regions of *program point
// into: each memory area's loaded bytes (>0000->1FFF, >2000->3FFF,
// >4000->9FFF, >A000->FFFF) as one piece, gaps zero, the piece at the
// entry first (the END label, or the first byte the first file loads),
// the rest in address order. With SFIRST, SLAST and SLOAD all defined, the
// one piece the E/A SAVE utility saves: SFIRST up to SLAST, loaded at
// SLOAD. Not done: a damaged or unknown record, a symbol defined twice, an
// unresolved REF that is used, two pieces on the same bytes.
// `entry_name`, when given, is the DEF the program starts at (as option 3
// runs a program by the name typed), over the END entry; refused when no
// file DEFs it.
outcome load_objects(const std::vector<object_file> &files, unsigned base, byte_buffer *memory, program_image *program,
                     const std::string &entry_name = "");

#endif
