// libFuzzer target: the ELF reader, in memory, on files as they come.
//
// Checks: a file is refused with a reason, or read; a program read lies
// inside the file it was read from (every section's bytes), inside 64 KB
// of memory (every section), no two sections share an address, and its
// entry lies in a section whose bytes load. Sanitizers catch any read
// outside the file.
#include <cstdint>
#include <vector>

#include "elf.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly `size` bytes: a read past it is caught.
    const std::vector<unsigned char> file(data, data + size);
    elf_program program;
    const outcome read = read_elf(file.data(), file.size(), &program);
    if (!read.ok()) {
        if (read.detail().empty())
            oracle_failed("a refusal with no reason");
        return 0;
    }
    bool starts = false;
    for (size_t k = 0; k < program.sections.size(); ++k) {
        const elf_section &s = program.sections[k];
        if (s.size == 0 || s.address + s.size > 0x10000)
            oracle_failed("a section outside memory");
        if (s.bytes != nullptr && (s.bytes < file.data() || s.bytes + s.size > file.data() + file.size()))
            oracle_failed("a section's bytes outside the file");
        for (size_t j = 0; j < k; ++j) {
            const elf_section &o = program.sections[j];
            if (s.address < o.address + o.size && o.address < s.address + s.size)
                oracle_failed("two sections on the same bytes");
        }
        starts = starts || (s.bytes != nullptr && program.entry >= s.address && program.entry < s.address + s.size);
    }
    if (!starts)
        oracle_failed("an entry where no section loads");
    return 0;
}
