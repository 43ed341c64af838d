// The names the Editor/Assembler loader predefines: option 3 resolves a
// REF of one of them that no file DEFs, from its own table (copied to
// >3F38->3FFF with its utilities).
//
//   name     value  what
//   GPLLNK   >2100  BLWP vectors of E/A's utilities, which option 3 copies
//   XMLLNK   >2104  to >2000->2675 and option 5 does not: a chain or a
//   KSCAN    >2108  cartridge has them only where something puts them
//   VSBW     >210C  there
//   VMBW     >2110
//   VSBR     >2114
//   VMBR     >2118
//   VWTR     >211C
//   DSRLNK   >2120
//   LOADER   >2124  E/A's object loader: no chain or cartridge has one
//   UTLTAB   >2022  E/A's utility table (option 3 fills it, nothing else)
//   SCAN     >000E  the console's keyboard scan (BL, on the GPL workspace)
//   PAD      >8300  scratch-pad RAM
//   GPLWS    >83E0  the GPL workspace
//   FAC      >834A  the floating-point accumulator
//   STATUS   >837C  the GPL status byte
//   SOUND    >8400  the sound chip
//   VDPRD    >8800  VDP read data
//   VDPSTA   >8802  VDP status (VDPST, as some tools spell it)
//   VDPWD    >8C00  VDP write data
//   VDPWA    >8C02  VDP write address
//   SPCHRD   >9000  speech read
//   SPCHWT   >9400  speech write
//   GRMRD    >9800  GROM read data
//   GRMRA    >9802  GROM read address
//   GRMWD    >9C00  GROM write data
//   GRMWA    >9C02  GROM write address
//   NUMASG, NUMREF, STRASG, STRREF, ERR: BASIC's interface routines,
//                    which work on BASIC's value stack and symbol table,
//                    under CALL LINK only
#ifndef PAGESAW_EA_NAMES_H
#define PAGESAW_EA_NAMES_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "memory.h"

enum class ea_kind {
    utility,   // a BLWP vector of one of E/A's utilities
    cell,      // a fixed address: resolved wherever it is REF'd
    basic,     // BASIC's interface: no program outside CALL LINK has it
    loader,    // E/A's object loader
};

struct ea_name {
    const char *name;
    unsigned value;
    ea_kind kind;
};

inline constexpr ea_name ea_names[] = {
    {"GPLLNK", 0x2100, ea_kind::utility}, {"XMLLNK", 0x2104, ea_kind::utility}, {"KSCAN", 0x2108, ea_kind::utility},
    {"VSBW", 0x210C, ea_kind::utility},   {"VMBW", 0x2110, ea_kind::utility},   {"VSBR", 0x2114, ea_kind::utility},
    {"VMBR", 0x2118, ea_kind::utility},   {"VWTR", 0x211C, ea_kind::utility},   {"DSRLNK", 0x2120, ea_kind::utility},
    {"LOADER", 0x2124, ea_kind::loader},  {"UTLTAB", 0x2022, ea_kind::cell},    {"SCAN", 0x000E, ea_kind::cell},
    {"PAD", 0x8300, ea_kind::cell},       {"GPLWS", 0x83E0, ea_kind::cell},     {"FAC", 0x834A, ea_kind::cell},
    {"STATUS", 0x837C, ea_kind::cell},    {"SOUND", 0x8400, ea_kind::cell},     {"VDPRD", 0x8800, ea_kind::cell},
    {"VDPSTA", 0x8802, ea_kind::cell},    {"VDPST", 0x8802, ea_kind::cell},     {"VDPWD", 0x8C00, ea_kind::cell},
    {"VDPWA", 0x8C02, ea_kind::cell},     {"SPCHRD", 0x9000, ea_kind::cell},    {"SPCHWT", 0x9400, ea_kind::cell},
    {"GRMRD", 0x9800, ea_kind::cell},     {"GRMRA", 0x9802, ea_kind::cell},     {"GRMWD", 0x9C00, ea_kind::cell},
    {"GRMWA", 0x9C02, ea_kind::cell},     {"NUMASG", 0x2008, ea_kind::basic},   {"NUMREF", 0x200C, ea_kind::basic},
    {"STRASG", 0x2010, ea_kind::basic},   {"STRREF", 0x2014, ea_kind::basic},   {"ERR", 0x2018, ea_kind::basic},
};

// The utilities lead the table: a program asks for them by a bit each,
// bit k for ea_names[k].
constexpr size_t ea_utility_count = 9;
static_assert(ea_names[ea_utility_count - 1].kind == ea_kind::utility &&
                  ea_names[ea_utility_count].kind != ea_kind::utility,
              "the utilities first in ea_names");

// E/A's utility area, which option 3 fills with its utilities and
// pagesaw with its own (ea_link.h).
constexpr span ea_utility_area{0x2000, 0x2676};

// The predefined name `name` (as a REF gives it, trimmed), or null.
inline const ea_name *find_ea_name(const std::string &name) {
    const ea_name *found =
        std::find_if(std::begin(ea_names), std::end(ea_names), [&](const ea_name &n) { return name == n.name; });
    return found == std::end(ea_names) ? nullptr : found;
}

#endif
