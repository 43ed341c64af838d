// pagesaw's own E/A utilities, linked into a program written for E/A
// option 3 that REFs them: option 5 and a cartridge load none.
//
// Where they go, as E/A's own: the BLWP vectors at E/A's addresses (GPLLNK
// >2100 ... DSRLNK >2120, unused ones left zero), the code from >2128 on,
// all of it inside E/A's utility area, >2000->2675 (ea_utility_area), whose
// other bytes a program with the utilities must leave alone: UTLTAB at
// >2022->202B, the workspace the routines share at >2094->20B3, and the
// workspace E/A may give an option 5 program at >20BA->20D9.
#ifndef PAGESAW_EA_LINK_H
#define PAGESAW_EA_LINK_H

#include <string>

#include "bytes.h"
#include "outcome.h"
#include "program.h"

// The name their piece goes by.
inline const std::string ea_utilities_piece = "E/A utilities";

// Links the utilities `wanted` asks for (bit k for ea_names[k]) into
// *memory, which *linked's one piece then points into. Not done: no memory.
outcome link_ea_utilities(unsigned wanted, byte_buffer *memory, program_image *linked);

// The names `wanted` asks for, in E/A's order, ", " between them.
std::string ea_utility_names(unsigned wanted);

#endif
