// libFuzzer target: the cartridge reader, in memory, on images made here
// and then damaged.
//
// Input bytes, in order (missing bytes read as 0):
//   0      how many pieces (1 to 8) the program has (those that fit)
//   then   for each piece: its load address (a word), its size (a byte,
//          times 16, plus 1)
//   then   damage: a count, then for each an offset (a word, then a
//          byte for the bank) and a byte
//
// Checks: a package's ROM lies inside the package, however damaged; a
// cartridge pagesaw built reads back to exactly the program's
// pieces (same bytes at the same addresses, the start first); a damaged
// one is refused with a reason or read, and what is read lies inside the
// 64 KB it reads into (sanitizers catch any read outside the image).
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge.h"
#include "rpk.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in{data, size};
    const unsigned count = 1 + in.byte() % 8;
    std::vector<unsigned char> memory(0x10000, 0);
    program_image program;
    unsigned seed = 1;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned load = in.word() & 0xFFFE;
        const size_t length = static_cast<size_t>(in.byte()) * 16 + 1;
        if (load + length > 0x10000)
            continue;
        // Pieces that would overlap earlier ones are left out (the split
        // refuses them before a cartridge is built), and so are pieces in
        // the cartridge's space and the scratchpad (the cartridge refuses
        // them).
        bool clash = load < 0x8400 && load + length > 0x6000;
        for (const region &r : program.regions)
            clash = clash || (load < r.load + r.bytes.size && r.load < load + length);
        if (clash)
            continue;
        for (size_t i = 0; i < length; ++i)
            memory[load + i] = static_cast<unsigned char>(seed = seed * 1103515245 + 12345);
        program.regions.push_back({load, {memory.data() + load, length}});
    }
    std::vector<unsigned char> rom;
    if (!build_cartridge(program, "FUZZ", &rom).ok()) {
        if (!program.regions.empty())
            oracle_failed("a program of whole pieces in RAM has no cartridge");
        return 0;
    }
    std::vector<unsigned char> back;
    cart_contents contents;
    if (!read_cartridge(rom.data(), rom.size(), &back, &contents).ok())
        oracle_failed("a cartridge just built does not read back");
    if (contents.start != program.regions.front().load)
        oracle_failed("the start is not the first piece's");
    for (const region &r : program.regions)
        for (size_t i = 0; i < r.bytes.size; ++i)
            if (back[r.load + i] != r.bytes.data[i])
                oracle_failed("a byte of the program reads back wrong");

    // The same damage to the image and to its package.
    std::vector<unsigned char> zip = make_rpk(rom, "FUZZ8.BIN");
    const unsigned damage = in.byte() % 8;
    for (unsigned d = 0; d < damage; ++d) {
        const size_t at = (static_cast<size_t>(in.byte()) * 0x2000 + in.word()) % rom.size();
        const unsigned char value = static_cast<unsigned char>(in.byte());
        rom[at] = value;
        zip[at % zip.size()] = value;
    }
    byte_span packed{nullptr, 0};
    if (rpk_rom(zip.data(), zip.size(), &packed).ok() &&
        (packed.data < zip.data() || packed.data + packed.size > zip.data() + zip.size()))
        oracle_failed("a package's ROM outside the package");
    const outcome read = read_cartridge(rom.data(), rom.size(), &back, &contents);
    if (!read.ok()) {
        if (read.detail().empty())
            oracle_failed("a refusal with no reason");
        return 0;
    }
    for (const region &r : contents.pieces)
        if (r.bytes.data < back.data() || r.bytes.data + r.bytes.size > back.data() + back.size() ||
            r.load + r.bytes.size > 0x10000)
            oracle_failed("a piece outside memory");
    return 0;
}
