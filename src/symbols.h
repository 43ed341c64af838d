// The program's DEFs written out (--symbols): assembler source that xas99
// takes through COPY and debuggers read, one EQU a line.
#ifndef PAGESAW_SYMBOLS_H
#define PAGESAW_SYMBOLS_H

#include <string>

#include "file_target.h"
#include "inputs.h"
#include "outcome.h"
#include "program.h"
#include "request.h"

// Every DEF of the object code, and the BLWP vector of each E/A utility
// linked in, as
//   NAME   EQU  >ADDR
// by address (then name), names in upper case, after one comment line.
// The names E/A predefines for fixed addresses are not the program's.
std::string symbols_source(const program_image &program);

// The file --symbols asks for into *side (its path "" when not asked).
// Refused: no input is object code, so there are no DEFs to write.
outcome symbols_file(const request &job, const inputs &in, side_file *side);

// The side file to write with the output, or none.
inline const side_file *side_of(const side_file &side) { return side.path.empty() ? nullptr : &side; }

#endif
