// A TMS9900 at the instruction level, for tests that run TI-99/4A machine
// code: every instruction and addressing mode of the data manual, the
// status bits as it gives them, and a memory bus for the console as a
// cartridge program sees it (ROM banks and their switching, 32K RAM,
// scratchpad, the VDP and GROM ports, peripheral cards' ROMs paged in by
// CRU bit 0). No cycle timing, no interrupts. A test may stand in for
// console or card code with a trap: C++ run when the CPU reaches its
// address, in place of the instruction there.
#ifndef PAGESAW_TESTS_TMS9900_H
#define PAGESAW_TESTS_TMS9900_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// The GROM address after `a`: a chip's counter wraps within its 8 KB
// (after G>1FFF comes G>0000), as the chips and MAME's GROM device count.
inline uint16_t grom_next(uint16_t a) { return static_cast<uint16_t>((a & 0xE000) | ((a + 1) & 0x1FFF)); }

// The console's memory as the CPU sees it.
//   >0000->1FFF  console ROM: zero here (a test may put code there)
//   >2000->3FFF  low 32K expansion (when `expansion`)
//   >4000->5FFF  the ROM of the peripheral card turned on (CRU bit 0 of
//                its base, >1000->1F00), when exactly one is; else >00
//   >6000->7FFF  cartridge ROM, 8 KB banks; a write to >6000 + 2n
//                selects bank n & (banks - 1) (the 378 scheme)
//   >8000->83FF  scratchpad, 256 bytes seen four times
//   >8800/>8802  VDP read data, status;  >8C00/>8C02 write data, address
//   >9800/>9802  GROM read data, address;  >9C02 write address
//   >A000->FFFF  high 32K expansion (when `expansion`)
// Everything else reads >00 and ignores writes. A port is one byte at its
// even address; reading a port that only takes writes does nothing.
struct console_bus {
    std::vector<uint8_t> cartridge;   // the ROM image, whole banks
    size_t bank = 0;
    bool expansion = true;
    uint8_t low_ram[0x2000] = {};
    uint8_t high_ram[0x6000] = {};
    uint8_t console_rom[0x2000] = {};
    uint8_t scratchpad[0x100] = {};
    // The VDP: 16 KB, 8 registers, the address and its two-byte latch.
    uint8_t vdp_ram[0x4000] = {};
    uint8_t vdp_reg[8] = {};
    uint16_t vdp_address = 0;
    bool vdp_latched = false;
    uint8_t vdp_first = 0;
    uint8_t vdp_prefetch = 0;
    // The GROMs, eight chips of 8 KB each from G>0000 (the console's three,
    // then a cartridge's): the address and its latch. The address counts
    // as a chip's does, wrapping within its own 8 KB.
    uint8_t grom[0x10000] = {};
    uint16_t grom_address = 0;
    bool grom_high_next = true;
    uint8_t grom_prefetch = 0;
    size_t bank_writes = 0;       // how many times a bank was selected
    std::vector<uint8_t> sound;   // the bytes written to the sound chip
    // Peripheral cards: each one's ROM (up to 8 KB) by its CRU base, and
    // the bases whose bit 0 is on.
    std::map<uint16_t, std::vector<uint8_t>> cards;
    std::set<uint16_t> cards_on;

    // A CRU bit set (SBO) or cleared (SBZ): `bit` is the CRU address,
    // R12 / 2 plus the displacement.
    void cru_write(unsigned bit, bool on);

    uint8_t read(uint16_t address);
    void write(uint16_t address, uint8_t value);
    uint16_t read_word(uint16_t address);
    void write_word(uint16_t address, uint16_t value);
};

struct tms9900 {
    uint16_t pc = 0;
    uint16_t wp = 0;
    uint16_t st = 0;
    bool idle = false;
    uint64_t executed = 0;   // instructions run
    std::string fault;       // an illegal opcode, with where
    // Stand-ins: run in place of the instruction at their address; each
    // sets pc (and whatever else the code it stands for would).
    std::map<uint16_t, std::function<void(tms9900 &, console_bus &)>> traps;

    // Status register bits.
    static constexpr uint16_t lgt = 0x8000;   // logical greater than
    static constexpr uint16_t agt = 0x4000;   // arithmetic greater than
    static constexpr uint16_t eq = 0x2000;
    static constexpr uint16_t carry = 0x1000;
    static constexpr uint16_t overflow = 0x0800;
    static constexpr uint16_t parity = 0x0400;   // odd parity (bytes)
    static constexpr uint16_t xop = 0x0200;

    // Runs one instruction, or the trap at pc.
    void step(console_bus &bus);
    // Runs until pc is `until`, the CPU idles or faults, or `most`
    // instructions have run. True when pc reached `until`.
    bool run_until(console_bus &bus, uint16_t until, uint64_t most);

    uint16_t reg(console_bus &bus, unsigned n) { return bus.read_word(static_cast<uint16_t>(wp + 2 * n)); }
    void set_reg(console_bus &bus, unsigned n, uint16_t v) { bus.write_word(static_cast<uint16_t>(wp + 2 * n), v); }
};

#endif
