// Stand-ins for the console and card code the E/A utilities call, as
// traps of the test CPU: each does what the facts say the real code does
// to the state the utilities see, and checks what that code needs on
// entry. A need not met is written down in `problems`, never thrown.
//
//   >000E   the keyboard scan: BL on the GPL workspace (R13 >9800, R15
//           >8C02), interrupts off; key >41 at >8375, >837C bit >20 set;
//           takes GPLWS R11 as its return and leaves it changed
//   >006A   the GPL interpreter: GPLWS, R13 >9800, R15 >8C02, interrupts
//           off; the routine at the GROM address (the one read ahead
//           from) "runs" (it is logged and >834A gets its address), then
//           its RTN pops the subroutine stack (>8373), whose top must
//           point at >0F >4B (XML >4B), which branches through >3FF6
//           with BL on GPLWS
//   >0CFA   the console's table of XML tables; table 1 at >12A0, its
//           entry 9 (XML >19) a routine at >0AC0; another at >0B24
//   cards   >1100: a DSR "DECL" that declines and a DSR "DSK" that is
//           done; >1300: "DECL" again, done, and a subprogram >10; >1500
//           "FERR", which sets the PAB's error bits to 7
#ifndef PAGESAW_TESTS_CONSOLE_STAND_INS_H
#define PAGESAW_TESTS_CONSOLE_STAND_INS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tms9900.h"

struct stand_in_log {
    std::vector<std::string> calls;      // what ran, in order
    std::vector<std::string> problems;   // needs not met
};

// Where the stand-in routines of the cards and the XML tables stand.
constexpr uint16_t xml_routine = 0x0AC0;        // XML >19
constexpr uint16_t xml_direct = 0x0B24;         // called by its address
constexpr uint16_t grom_xml_4b = 0x36B8;        // where >0F >4B stand by default
constexpr uint16_t interpreter_back = 0x0070;   // R11 the XML >4B leaves

inline std::string hex(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = ">";
    for (int shift = 12; shift >= 0; shift -= 4)
        s += digits[(v >> shift) & 15];
    return s;
}

// What code run with BL on the GPL workspace from the console needs.
inline void check_gplws(const tms9900 &cpu, console_bus &bus, const std::string &who, stand_in_log &log) {
    if (cpu.wp != 0x83E0)
        log.problems.push_back(who + ": WP " + hex(cpu.wp));
    if (bus.read_word(0x83FA) != 0x9800)
        log.problems.push_back(who + ": R13 " + hex(bus.read_word(0x83FA)));
    if (bus.read_word(0x83FE) != 0x8C02)
        log.problems.push_back(who + ": R15 " + hex(bus.read_word(0x83FE)));
    if ((cpu.st & 0xF) != 0)
        log.problems.push_back(who + ": interrupts on");
}

// B *R11, as the console's routines return.
inline void return_to_r11(tms9900 &cpu, console_bus &bus) { cpu.pc = cpu.reg(bus, 11); }

inline void stand_in_scan(tms9900 &cpu, stand_in_log &log) {
    cpu.traps[0x000E] = [&log](tms9900 &c, console_bus &bus) {
        check_gplws(c, bus, "scan", log);
        log.calls.push_back("scan");
        bus.write(0x8375, 0x41);
        bus.write(0x837C, static_cast<uint8_t>(bus.read(0x837C) | 0x20));
        const uint16_t back = c.reg(bus, 11);
        c.set_reg(bus, 11, 0x0D0E);   // the scan's own use of R11
        c.pc = back;
    };
}

// The GROMs with >0F >4B at `xml_4b` (none when 0), and the interpreter.
inline void stand_in_gpl(tms9900 &cpu, console_bus &bus, uint16_t xml_4b, stand_in_log &log) {
    if (xml_4b != 0) {
        bus.grom[xml_4b] = 0x0F;
        bus.grom[xml_4b + 1] = 0x4B;
    }
    cpu.traps[0x006A] = [&log](tms9900 &c, console_bus &b) {
        check_gplws(c, b, "interpreter", log);
        // One read ahead: the routine's address is the one before, in its chip.
        const auto routine = static_cast<uint16_t>((b.grom_address & 0xE000) | ((b.grom_address - 1) & 0x1FFF));
        log.calls.push_back("gpl " + hex(routine));
        b.write_word(0x834A, routine);
        b.write(0x837C, 0x20);   // the routine's condition
        // RTN: the address on top of the subroutine stack, popped.
        const uint8_t top = b.read(0x8373);
        const uint16_t back = b.read_word(static_cast<uint16_t>(0x8300 + top));
        b.write(0x8373, static_cast<uint8_t>(top - 2));
        if (back + 1U >= sizeof b.grom || b.grom[back] != 0x0F || b.grom[back + 1] != 0x4B) {
            log.problems.push_back("RTN to " + hex(back) + ", no XML >4B there");
            c.idle = true;
            return;
        }
        // XML >4B: table 4 at >3FE0, entry >B.
        c.set_reg(b, 11, interpreter_back);
        c.pc = b.read_word(0x3FF6);
    };
}

inline void stand_in_xml(tms9900 &cpu, console_bus &bus, stand_in_log &log) {
    const auto word = [&](unsigned at, unsigned v) {
        bus.console_rom[at] = static_cast<uint8_t>(v >> 8);
        bus.console_rom[at + 1] = static_cast<uint8_t>(v & 0xFF);
    };
    word(0x0CFA, 0x0D1A);       // table 0
    word(0x0CFA + 2, 0x12A0);   // table 1
    word(0x12A0 + 18, xml_routine);
    for (const uint16_t at : {xml_routine, xml_direct})
        cpu.traps[at] = [&log, at](tms9900 &c, console_bus &b) {
            if (c.wp != 0x83E0)
                log.problems.push_back("XML: WP " + hex(c.wp));
            log.calls.push_back("xml " + hex(at));
            c.set_reg(b, 0, 0x0F0F);   // the routine's own use of GPLWS
            return_to_r11(c, b);
        };
}

// One card ROM: the header, then the DSR list and the subprogram list,
// each entry link, routine, name length, name. Routines stand at >4100 on.
struct card_entry {
    bool subprogram;
    std::string name;
    uint16_t routine;
};

inline void stand_in_card(console_bus &bus, uint16_t base, const std::vector<card_entry> &entries) {
    std::vector<uint8_t> rom(0x2000, 0);
    rom[0] = 0xAA;
    rom[1] = 0x01;
    size_t at = 0x20;
    size_t last_of[2] = {0x08, 0x0A};   // where the link to the next goes
    for (const card_entry &e : entries) {
        const size_t link = last_of[e.subprogram ? 1 : 0];
        rom[link] = static_cast<uint8_t>((0x4000 + at) >> 8);
        rom[link + 1] = static_cast<uint8_t>((0x4000 + at) & 0xFF);
        last_of[e.subprogram ? 1 : 0] = at;
        rom[at + 2] = static_cast<uint8_t>(e.routine >> 8);
        rom[at + 3] = static_cast<uint8_t>(e.routine & 0xFF);
        rom[at + 4] = static_cast<uint8_t>(e.name.size());
        for (size_t k = 0; k < e.name.size(); ++k)
            rom[at + 5 + k] = static_cast<uint8_t>(e.name[k]);
        at = (at + 5 + e.name.size() + 1) & ~static_cast<size_t>(1);
    }
    bus.cards[base] = rom;
}

// A DSR routine: checks what DSRLNK sets up, logs, and returns plainly
// (declines), or skip-returns (done) after setting the PAB's error bits.
inline void stand_in_dsr(tms9900 &cpu, uint16_t base, uint16_t routine, const std::string &name, bool declines,
                         uint8_t error, stand_in_log &log) {
    cpu.traps[routine] = [=, &log](tms9900 &c, console_bus &b) {
        if (b.cards_on.size() != 1 || *b.cards_on.begin() != base) {
            c.fault = "called " + hex(routine) + " with card " + hex(base) + " off";
            return;
        }
        const std::string who = name + " on " + hex(base);
        if (c.wp != 0x83E0)
            log.problems.push_back(who + ": WP " + hex(c.wp));
        if (c.reg(b, 12) != base || b.read_word(0x83D0) != base)
            log.problems.push_back(who + ": R12 " + hex(c.reg(b, 12)) + ", >83D0 " + hex(b.read_word(0x83D0)));
        if (c.reg(b, 9) != routine)
            log.problems.push_back(who + ": R9 " + hex(c.reg(b, 9)));
        const uint16_t entry = b.read_word(0x83D2);
        if (b.read_word(static_cast<uint16_t>(entry + 2)) != routine)
            log.problems.push_back(who + ": >83D2 " + hex(entry));
        if ((c.st & 0xF) != 0)
            log.problems.push_back(who + ": interrupts on");
        log.calls.push_back(who + " call " + std::to_string(c.reg(b, 1)));
        const uint16_t back = c.reg(b, 11);
        c.set_reg(b, 2, 0x2222);   // a DSR's own use of GPLWS
        if (declines) {
            c.pc = back;
            return;
        }
        // The PAB's status byte: 8 below the name's length byte.
        const uint16_t status = static_cast<uint16_t>(b.read_word(0x8356) - b.read_word(0x8354) - 1 - 8);
        b.vdp_ram[status & 0x3FFF] = static_cast<uint8_t>((b.vdp_ram[status & 0x3FFF] & 0x1F) | (error << 5));
        c.pc = static_cast<uint16_t>(back + 2);
    };
}

// The cards of the header comment, their routines' traps.
inline void stand_in_cards(tms9900 &cpu, console_bus &bus, stand_in_log &log) {
    stand_in_card(bus, 0x1100, {{false, "DECL", 0x4100}, {false, "DSK", 0x4110}});
    stand_in_card(bus, 0x1300, {{false, "DECL", 0x4200}, {true, std::string(1, '\x10'), 0x4210}});
    stand_in_card(bus, 0x1500, {{false, "FERR", 0x4300}});
    stand_in_dsr(cpu, 0x1100, 0x4100, "DECL", true, 0, log);
    stand_in_dsr(cpu, 0x1100, 0x4110, "DSK", false, 0, log);
    stand_in_dsr(cpu, 0x1300, 0x4200, "DECL", false, 0, log);
    stand_in_dsr(cpu, 0x1300, 0x4210, ">10", false, 0, log);
    stand_in_dsr(cpu, 0x1500, 0x4300, "FERR", false, 7, log);
}

// A PAB at VDP >1000 naming `name`; >8356 at its length byte (>1009).
inline void put_pab(console_bus &bus, const std::string &name, uint8_t status = 0x14) {
    bus.vdp_ram[0x1001] = status;
    bus.vdp_ram[0x1009] = static_cast<uint8_t>(name.size());
    for (size_t k = 0; k < name.size(); ++k)
        bus.vdp_ram[0x100A + k] = static_cast<uint8_t>(name[k]);
    bus.write_word(0x8356, 0x1009);
}

#endif
