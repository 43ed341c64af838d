// ELF executables, 32-bit and big-endian (the TMS9900 port of GNU ld, or
// any linker for a big-endian 32-bit machine). Every multi-byte field is
// big-endian, read through read16 and read32.
//
// ELF header, 52 bytes:
//   offset  size  field
//        0     4  magic: 0x7F "ELF"
//        4     1  class: 1 = 32-bit (2 = 64-bit: another machine's)
//        5     1  byte order: 2 = big-endian (1 = little: another machine's)
//        6     1  version: 1
//       16     2  type: 2 = executable (1 = object file, 3 = shared object)
//       18     2  machine: not judged; no number is registered for the
//                 TMS9900, and its tools use more than one
//       24     4  entry: where the program starts
//       28     4  program header table's offset
//       32     4  section header table's offset (0: none)
//       42     2  program header size: 32
//       44     2  program headers
//       46     2  section header size: 40
//       48     2  section headers (0 with a table: extended numbering,
//                 the count in section 0, not taken here)
//       50     2  the section holding the section names (0xFFFF:
//                 extended numbering)
//
// Section header, 40 bytes:
//        0     4  name: offset in the names' section
//        4     4  type: 8 = NOBITS (no bytes in the file: .bss)
//        8     4  flags: 2 = ALLOC (the section is part of the program)
//       12     4  address
//       16     4  offset in the file
//       20     4  size
//
// Program header, 32 bytes:
//        0     4  type: 1 = LOAD
//        4     4  offset in the file
//        8     4  virtual address
//       12     4  physical address: where the bytes are loaded
//       16     4  bytes in the file
//       20     4  bytes in memory
//
// The program is the allocated sections that hold bytes, not the LOAD
// segments: GNU ld puts the ELF header and the program headers at the
// front of the first segment, and loading it whole would put them into
// memory. A section goes to its address, unless a linker script gave it
// another load address (AT): then the LOAD segment that holds it says
// where, at its physical address plus the section's place in it.
#include "elf.h"

#include <algorithm>
#include <cstdint>

#include "bytes.h"
#include "memory.h"

namespace {

constexpr size_t header_size = 52;
constexpr size_t section_header_size = 40;
constexpr size_t program_header_size = 32;
constexpr unsigned type_object = 1;
constexpr unsigned type_executable = 2;
constexpr unsigned type_shared = 3;
constexpr unsigned type_core = 4;
constexpr uint32_t section_nobits = 8;
constexpr uint32_t flag_alloc = 2;
constexpr uint32_t segment_load = 1;
constexpr unsigned extended_index = 0xFFFF;

// The fields read, as the tables above place them.
constexpr size_t sh_name = 0;
constexpr size_t sh_type = 4;
constexpr size_t sh_flags = 8;
constexpr size_t sh_addr = 12;
constexpr size_t sh_offset = 16;
constexpr size_t sh_size = 20;
constexpr size_t p_type = 0;
constexpr size_t p_offset = 4;
constexpr size_t p_vaddr = 8;
constexpr size_t p_paddr = 12;
constexpr size_t p_filesz = 16;
constexpr size_t p_memsz = 20;

// Whether `count` entries of `each` bytes from `offset` lie within `size`
// bytes (64-bit sums: no field can wrap them).
bool fits(uint64_t offset, uint64_t count, uint64_t each, uint64_t size) {
    return offset <= size && count * each <= size - offset;
}

// The NUL-ended name at `offset` in the names' section, or "" where it
// does not fit.
std::string section_name(const unsigned char *bytes, uint64_t names, uint64_t names_size, uint32_t offset) {
    if (offset >= names_size)
        return "";
    const unsigned char *from = bytes + names + offset;
    const unsigned char *end = bytes + names + names_size;
    return {reinterpret_cast<const char *>(from), static_cast<size_t>(std::find(from, end, 0) - from)};
}

// The address the section at file `offset` (meant for `address`) is
// loaded at: its LOAD segment's physical address where that differs.
// *segment: that segment's number, or -1 where none holds it.
uint64_t load_address(const unsigned char *bytes, uint64_t phoff, unsigned phnum, uint32_t offset, uint32_t address,
                      int *segment) {
    *segment = -1;
    for (unsigned k = 0; k < phnum; ++k) {
        const unsigned char *ph = bytes + phoff + static_cast<uint64_t>(k) * program_header_size;
        const uint32_t from = read32(ph + p_offset);
        const uint32_t at = read32(ph + p_vaddr);
        if (read32(ph + p_type) != segment_load || offset < from || offset - from >= read32(ph + p_filesz) ||
            address < at || address - at >= read32(ph + p_memsz))
            continue;
        *segment = static_cast<int>(k);
        return static_cast<uint64_t>(read32(ph + p_paddr)) + (offset - from);
    }
    return address;
}

// Why the header's type is not a program's, or "".
const char *type_problem(unsigned type) {
    switch (type) {
    case type_executable:
        return "";
    case type_object:
        return "an object file, not linked: link it first";
    case type_shared:
        return "a shared object (ET_DYN): not taken";
    case type_core:
        return "a core dump, not a program";
    default:
        return "not an executable";
    }
}

}   // namespace

bool is_elf(const unsigned char *bytes, size_t size) {
    return size >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

namespace {

// The header's fields that lead to the tables, each checked against the
// file.
struct tables {
    uint32_t entry;
    uint32_t phoff;
    unsigned phnum;
    uint32_t shoff;
    unsigned shnum;
    unsigned shstrndx;
};

outcome read_header(const unsigned char *bytes, size_t size, tables *t) {
    if (size > largest_elf)
        return failure("larger than 16 MB");
    if (size < header_size)
        return failure("too short for an ELF header");
    if (bytes[4] == 2)
        return failure("64-bit: another machine's program");
    if (bytes[5] == 1)
        return failure("little-endian: another machine's program");
    if (bytes[4] != 1 || bytes[5] != 2 || bytes[6] != 1)
        return failure("an ELF class, byte order or version not known");
    const std::string problem = type_problem(read16(bytes + 16));
    if (!problem.empty())
        return failure(problem);
    *t = {read32(bytes + 24), read32(bytes + 28), read16(bytes + 44),
          read32(bytes + 32), read16(bytes + 48), read16(bytes + 50)};
    const unsigned phentsize = read16(bytes + 42);
    const unsigned shentsize = read16(bytes + 46);
    if (t->shoff == 0)
        return failure("no section headers");
    if (t->shnum == 0 || t->shstrndx == extended_index)
        return failure("extended section numbering: not taken");
    if (shentsize != section_header_size)
        return failure("section headers of " + std::to_string(shentsize) + " bytes, not 40");
    if (!fits(t->shoff, t->shnum, section_header_size, size))
        return failure("section headers past the end of the file");
    if (t->phnum > 0 && phentsize != program_header_size)
        return failure("program headers of " + std::to_string(phentsize) + " bytes, not 32");
    if (!fits(t->phoff, t->phnum, program_header_size, size))
        return failure("program headers past the end of the file");
    return done();
}

// Where the section names stand: the names' section, where it fits the
// file; else nowhere (every section is then named by its number).
void name_table(const unsigned char *bytes, size_t size, const tables &t, uint64_t *names, uint64_t *names_size) {
    *names = 0;
    *names_size = 0;
    if (t.shstrndx >= t.shnum)
        return;
    const unsigned char *sh = bytes + t.shoff + static_cast<uint64_t>(t.shstrndx) * section_header_size;
    if (read32(sh + sh_type) != section_nobits && fits(read32(sh + sh_offset), read32(sh + sh_size), 1, size)) {
        *names = read32(sh + sh_offset);
        *names_size = read32(sh + sh_size);
    }
}

// Section `k` as the program has it: *s, or *taken false for a section
// that is no part of the program.
outcome read_section(const unsigned char *bytes, size_t size, const tables &t, unsigned k, uint64_t names,
                     uint64_t names_size, elf_section *s, bool *taken) {
    const unsigned char *sh = bytes + t.shoff + static_cast<uint64_t>(k) * section_header_size;
    const uint32_t address = read32(sh + sh_addr);
    const uint32_t offset = read32(sh + sh_offset);
    const uint32_t length = read32(sh + sh_size);
    *taken = (read32(sh + sh_flags) & flag_alloc) != 0 && length != 0;
    if (!*taken)
        return done();
    s->name = section_name(bytes, names, names_size, read32(sh + sh_name));
    if (s->name.empty())
        s->name = "section " + std::to_string(k);
    const bool loaded = read32(sh + sh_type) != section_nobits;
    if (loaded && !fits(offset, length, 1, size))
        return failure("section " + s->name + " past the end of the file");
    s->segment = -1;
    const uint64_t at = loaded ? load_address(bytes, t.phoff, t.phnum, offset, address, &s->segment) : address;
    if (at + length > memory_end)
        return failure("section " + s->name + " runs past >FFFF");
    s->address = static_cast<unsigned>(at);
    s->size = length;
    s->bytes = loaded ? bytes + offset : nullptr;
    return done();
}

}   // namespace

outcome read_elf(const unsigned char *bytes, size_t size, elf_program *program) {
    program->sections.clear();
    tables t{};
    outcome header = read_header(bytes, size, &t);
    if (!header.ok())
        return header;
    uint64_t names = 0;
    uint64_t names_size = 0;
    name_table(bytes, size, t, &names, &names_size);
    for (unsigned k = 0; k < t.shnum; ++k) {
        elf_section s{};
        bool taken = false;
        outcome read = read_section(bytes, size, t, k, names, names_size, &s, &taken);
        if (!read.ok())
            return read;
        if (!taken)
            continue;
        for (const elf_section &other : program->sections) {
            const span shared = overlap({other.address, other.address + other.size}, {s.address, s.address + s.size});
            if (!shared.empty())
                return failure("sections " + other.name + " and " + s.name + " both at " + span_text(shared));
        }
        program->sections.push_back(std::move(s));
    }
    const bool starts = std::any_of(program->sections.begin(), program->sections.end(), [&](const elf_section &s) {
        return s.bytes != nullptr && t.entry >= s.address && t.entry - s.address < s.size;
    });
    if (!starts)
        return failure("its entry, " + address_text(t.entry) + ", is where no section loads");
    program->entry = t.entry;
    return done();
}
