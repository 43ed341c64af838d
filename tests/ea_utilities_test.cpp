// pagesaw's E/A utilities run on the test CPU, linked as a program gets
// them, each called with BLWP as E/A's are: what each does, what it needs
// of the console (stand-ins check it), and what the caller gets back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console_stand_ins.h"
#include "ea_link.h"
#include "ea_names.h"
#include "tms9900.h"

namespace {

unsigned bit_of(const std::string &name) {
    for (size_t k = 0; k < sizeof ea_names / sizeof ea_names[0]; ++k)
        if (name == ea_names[k].name)
            return 1U << k;
    ADD_FAILURE() << name;
    return 0;
}

uint16_t vector_of(const std::string &name) { return static_cast<uint16_t>(find_ea_name(name)->value); }

struct machine {
    console_bus bus;
    tms9900 cpu;
    stand_in_log log;
    span utilities{0, 0};   // where they were put
};

// The utilities `names` linked as for a program, put in memory.
void put_utilities(machine &m, const std::vector<std::string> &names) {
    unsigned wanted = 0;
    for (const std::string &name : names)
        wanted |= bit_of(name);
    byte_buffer memory;
    program_image linked;
    const outcome made = link_ea_utilities(wanted, &memory, &linked);
    ASSERT_TRUE(made.ok()) << made.detail();
    ASSERT_EQ(linked.regions.size(), 1U);
    const region &r = linked.regions.front();
    for (size_t k = 0; k < r.bytes.size; ++k)
        m.bus.write(static_cast<uint16_t>(r.load + k), r.bytes.data[k]);
    m.utilities = span_of(r);
}

// A caller: its workspace, registers and status.
struct caller {
    uint16_t wp = 0x8300;
    uint16_t regs[16] = {0x1000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
                         0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};
    uint16_t st = 0xC002;   // L> A>, interrupt mask 2
};

constexpr uint16_t caller_code = 0xA000;

// Calls `name` with BLWP from >A000, its DATA word after the call when
// `data` is not negative; runs up to the instruction after. True when
// the call came back there.
bool call(machine &m, const caller &c, const std::string &name, long data = -1, uint64_t most = 2000000) {
    uint16_t at = caller_code;
    const auto word = [&](uint16_t w) {
        m.bus.write_word(at, w);
        at = static_cast<uint16_t>(at + 2);
    };
    word(0x0420);   // BLWP @vector
    word(vector_of(name));
    if (data >= 0)
        word(static_cast<uint16_t>(data));
    const uint16_t after = at;
    word(0x0340);   // IDLE
    for (unsigned r = 0; r < 16; ++r)
        m.bus.write_word(static_cast<uint16_t>(c.wp + 2 * r), c.regs[r]);
    m.cpu.wp = c.wp;
    m.cpu.pc = caller_code;
    m.cpu.st = c.st;
    m.cpu.idle = false;
    return m.cpu.run_until(m.bus, after, most) && m.cpu.wp == c.wp;
}

// The caller's registers as they were, but for those in `outputs` (a bit
// a register); its status as it was, but for the bits in `status_out`.
void expect_kept(machine &m, const caller &c, unsigned outputs, uint16_t status_out, const std::string &what) {
    for (unsigned r = 0; r < 16; ++r) {
        if ((outputs >> r & 1U) == 0) {
            EXPECT_EQ(m.cpu.reg(m.bus, r), c.regs[r]) << what << ": R" << r;
        }
    }
    EXPECT_EQ(m.cpu.st & ~status_out, c.st & ~status_out) << what << ": status";
    EXPECT_TRUE(m.log.problems.empty()) << what << ": " << m.log.problems.front();
}

// Bytes the utilities must never write: UTLTAB, and the workspace E/A may
// give an option 5 program.
void fill_guarded(console_bus &bus) {
    for (uint16_t a = 0x2022; a < 0x202C; ++a)
        bus.write(a, 0x5A);
    for (uint16_t a = 0x20B4; a < 0x20DA; ++a)
        bus.write(a, 0xA5);
}
void expect_guarded(console_bus &bus, const std::string &what) {
    for (uint16_t a = 0x2022; a < 0x202C; ++a)
        ASSERT_EQ(bus.read(a), 0x5A) << what << ": UTLTAB at >" << std::hex << a;
    for (uint16_t a = 0x20B4; a < 0x20DA; ++a)
        ASSERT_EQ(bus.read(a), 0xA5) << what << ": option 5's workspace at >" << std::hex << a;
}

TEST(EaUtilities, TheVdpRoutinesMoveWhatTheySayAndNothingElse) {
    const struct {
        const char *what;
        const char *name;
        uint16_t r0, r1, r2;
        unsigned outputs;   // caller registers written
        std::function<void(console_bus &)> before;
        std::function<void(machine &, const caller &)> check;
    } cases[] = {
        {"VSBW writes R1's high byte", "VSBW", 0x0123, 0x5A77, 0, 0, nullptr,
         [](machine &m, const caller &) {
             EXPECT_EQ(m.bus.vdp_ram[0x0123], 0x5A);
             EXPECT_EQ(m.bus.vdp_ram[0x0124], 0x00);
         }},
        {"VSBW takes the address modulo 16 KB", "VSBW", 0xC123, 0x5A00, 0, 0, nullptr,
         [](machine &m, const caller &) { EXPECT_EQ(m.bus.vdp_ram[0x0123], 0x5A); }},
        {"VMBW moves R2 bytes", "VMBW", 0x0400, 0xB000, 3, 0,
         [](console_bus &bus) {
             for (uint16_t k = 0; k < 4; ++k)
                 bus.write(static_cast<uint16_t>(0xB000 + k), static_cast<uint8_t>(0x41 + k));
         },
         [](machine &m, const caller &) {
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(m.bus.vdp_ram + 0x0400), 4), std::string("ABC\0", 4));
         }},
        {"VMBW with a count of 0 moves nothing", "VMBW", 0x0400, 0xB000, 0, 0,
         [](console_bus &bus) { bus.write(0xB000, 0x41); },
         [](machine &m, const caller &) { EXPECT_EQ(m.bus.vdp_ram[0x0400], 0); }},
        {"VSBR writes only R1's high byte", "VSBR", 0x0200, 0x1177, 0, 1U << 1,
         [](console_bus &bus) { bus.vdp_ram[0x0200] = 0x9C; },
         [](machine &m, const caller &) { EXPECT_EQ(m.cpu.reg(m.bus, 1), 0x9C77); }},
        {"VMBR moves R2 bytes", "VMBR", 0x0300, 0xB100, 2, 0,
         [](console_bus &bus) {
             bus.vdp_ram[0x0300] = 0x12;
             bus.vdp_ram[0x0301] = 0x34;
             bus.vdp_ram[0x0302] = 0x56;
             bus.write(0xB102, 0xEE);
         },
         [](machine &m, const caller &) {
             EXPECT_EQ(m.bus.read_word(0xB100), 0x1234);
             EXPECT_EQ(m.bus.read(0xB102), 0xEE);
         }},
        {"VMBR with a count of 0 moves nothing", "VMBR", 0x0300, 0xB100, 0, 0,
         [](console_bus &bus) { bus.vdp_ram[0x0300] = 0x12; },
         [](machine &m, const caller &) { EXPECT_EQ(m.bus.read(0xB100), 0); }},
        {"VWTR register 7", "VWTR", 0x07F5, 0, 0, 0, [](console_bus &bus) { bus.write(0x83D4, 0x11); },
         [](machine &m, const caller &) {
             EXPECT_EQ(m.bus.vdp_reg[7], 0xF5);
             EXPECT_EQ(m.bus.read(0x83D4), 0x11);
         }},
        {"VWTR register 1 keeps the console's copy", "VWTR", 0x01E2, 0, 0, 0, nullptr,
         [](machine &m, const caller &) {
             EXPECT_EQ(m.bus.vdp_reg[1], 0xE2);
             EXPECT_EQ(m.bus.read(0x83D4), 0xE2);
         }},
    };
    // From a workspace of the program's own, and from the one E/A may give
    // an option 5 program.
    for (const uint16_t wp : {uint16_t{0x8300}, uint16_t{0x20BA}})
        for (const auto &k : cases) {
            machine m;
            put_utilities(m, {k.name});
            if (wp == 0x8300)
                fill_guarded(m.bus);
            if (k.before)
                k.before(m.bus);
            caller c;
            c.wp = wp;
            c.regs[0] = k.r0;
            c.regs[1] = k.r1;
            c.regs[2] = k.r2;
            const std::string what = std::string(k.what) + " from WP " + hex(wp);
            ASSERT_TRUE(call(m, c, k.name)) << what << ": pc " << hex(m.cpu.pc) << " " << m.cpu.fault;
            k.check(m, c);
            expect_kept(m, c, k.outputs, 0, what);
            if (wp == 0x8300)
                expect_guarded(m.bus, what);
        }
}

TEST(EaUtilities, OnlyTheRoutinesAskedForAreLinked) {
    machine one;
    put_utilities(one, {"VSBW"});
    EXPECT_EQ(one.utilities.first, 0x210CU) << "the vector at E/A's address";
    EXPECT_EQ(one.bus.read_word(0x210C), 0x2094) << "the shared workspace";
    EXPECT_EQ(one.bus.read_word(0x210E), 0x2128) << "the code after the vectors";
    EXPECT_EQ(one.bus.read_word(0x2120), 0) << "no DSRLNK";
    machine all;
    put_utilities(all, {"GPLLNK", "XMLLNK", "KSCAN", "VSBW", "VMBW", "VSBR", "VMBR", "VWTR", "DSRLNK"});
    EXPECT_EQ(all.utilities.first, 0x2100U);
    EXPECT_LE(all.utilities.end, ea_utility_area.end);
    EXPECT_GT(all.utilities.end - all.utilities.first, one.utilities.end - one.utilities.first);
    for (const char *name : {"GPLLNK", "XMLLNK", "KSCAN", "VSBW", "VMBW", "VSBR", "VMBR", "VWTR", "DSRLNK"}) {
        EXPECT_EQ(all.bus.read_word(vector_of(name)), 0x2094) << name;
        const uint16_t code = all.bus.read_word(static_cast<uint16_t>(vector_of(name) + 2));
        EXPECT_GE(code, 0x2128) << name;
        EXPECT_LT(code, all.utilities.end) << name;
    }
}

TEST(EaUtilities, KscanCallsTheConsoleScanOnTheGplWorkspace) {
    machine m;
    put_utilities(m, {"KSCAN"});
    fill_guarded(m.bus);
    stand_in_scan(m.cpu, m.log);
    m.bus.write_word(0x83F6, 0x4321);   // GPLWS R11
    m.bus.write_word(0x83FA, 0x0000);   // R13 and R15 not yet the ports
    m.bus.write_word(0x83FE, 0x0000);
    m.bus.write(0x8375, 0xFF);
    const caller c;
    ASSERT_TRUE(call(m, c, "KSCAN")) << hex(m.cpu.pc);
    EXPECT_EQ(m.log.calls, std::vector<std::string>{"scan"});
    EXPECT_EQ(m.bus.read(0x8375), 0x41);
    EXPECT_EQ(m.bus.read(0x837C) & 0x20, 0x20);
    EXPECT_EQ(m.bus.read_word(0x83F6), 0x4321) << "GPLWS R11 as it was";
    expect_kept(m, c, 0, 0, "KSCAN");
    expect_guarded(m.bus, "KSCAN");
}

TEST(EaUtilities, DsrlnkFindsTheCardsRoutineAndSaysHowItWent) {
    const struct {
        const char *what;
        std::string name;   // the PAB's
        unsigned data;      // 8 a device, >A a subprogram
        std::vector<std::string> calls;
        int error;          // -1: done; else the code in R0's high byte
        uint16_t name_at;   // >8356 after, when a name was read
    } cases[] = {
        {"a device", "DSK.FILE", 8, {"DSK on >1100 call 1"}, -1, 0x100D},
        {"an entry that declines passes to the next card",
         "DECL",
         8,
         {"DECL on >1100 call 1", "DECL on >1300 call 2"},
         -1,
         0x100E},
        {"a subprogram from its own list", std::string(1, '\x10'), 0xA, {">10 on >1300 call 1"}, -1, 0x100B},
        {"a device is not looked for among subprograms", "DSK", 0xA, {}, 0, 0x100D},
        {"the file's error", "FERR.X", 8, {"FERR on >1500 call 1"}, 7, 0x100E},
        {"no card has it", "NONE.X", 8, {}, 0, 0x100E},
        {"a name of eight characters", "LONGNAME", 8, {}, 0, 0x1009},
        {"a name of none", ".X", 8, {}, 0, 0x1009},
    };
    for (const auto &k : cases) {
        machine m;
        put_utilities(m, {"DSRLNK"});
        fill_guarded(m.bus);
        stand_in_cards(m.cpu, m.bus, m.log);
        put_pab(m.bus, k.name);
        caller c;
        c.st = 0x2002;   // EQ set before: done clears it
        ASSERT_TRUE(call(m, c, "DSRLNK", k.data)) << k.what << ": pc " << hex(m.cpu.pc) << " " << m.cpu.fault;
        EXPECT_EQ(m.log.calls, k.calls) << k.what;
        EXPECT_TRUE(m.bus.cards_on.empty()) << k.what << ": a card left on";
        if (k.error < 0) {
            EXPECT_EQ(m.cpu.st & tms9900::eq, 0) << k.what;
            expect_kept(m, c, 0, tms9900::eq, k.what);
        } else {
            EXPECT_EQ(m.cpu.st & tms9900::eq, tms9900::eq) << k.what;
            EXPECT_EQ(m.cpu.reg(m.bus, 0), (k.error << 8) | (c.regs[0] & 0xFF)) << k.what;
            expect_kept(m, c, 1U << 0, tms9900::eq, k.what);
        }
        EXPECT_EQ(m.bus.read_word(0x8356), k.name_at) << k.what;
        expect_guarded(m.bus, k.what);
    }
}

TEST(EaUtilities, GpllnkRunsTheGromRoutineAndComesBack) {
    // The >0F >4B bytes where one console has them (GROM 1), and in each
    // of the other chips: a GROM's address wraps within its own 8 KB, so
    // reading on from GROM 0 never reaches GROMs 1 and 2.
    for (const uint16_t xml_4b : {grom_xml_4b, uint16_t{0x1E21}, uint16_t{0x4010}, uint16_t{0x5FFE}}) {
        machine m;
        put_utilities(m, {"GPLLNK"});
        fill_guarded(m.bus);
        stand_in_gpl(m.cpu, m.bus, xml_4b, m.log);
        m.bus.write_word(0x3FF6, 0xBEEF);   // the program's own word there
        m.bus.write(0x8373, 0x80);          // the subroutine stack's top
        m.bus.write_word(0x8382, 0x1357);   // the word above it
        m.bus.write_word(0x83F6, 0x4321);   // GPLWS R11
        caller c;
        c.st = 0x2002;
        const std::string what = "bytes at " + hex(xml_4b);
        ASSERT_TRUE(call(m, c, "GPLLNK", 0x0016)) << what << ": pc " << hex(m.cpu.pc) << " " << m.cpu.fault;
        EXPECT_EQ(m.log.calls, std::vector<std::string>{"gpl >0016"}) << what;
        EXPECT_EQ(m.bus.read_word(0x834A), 0x0016) << what;
        EXPECT_EQ(m.bus.read_word(0x3FF6), 0xBEEF) << what;
        EXPECT_EQ(m.bus.read(0x8373), 0x80) << what;
        EXPECT_EQ(m.bus.read_word(0x8382), 0x1357) << what;
        EXPECT_EQ(m.bus.read_word(0x83F6), 0x4321) << what << ": GPLWS R11";
        EXPECT_EQ(m.cpu.st & tms9900::eq, 0) << what;
        expect_kept(m, c, 0, tms9900::eq, what);
        expect_guarded(m.bus, what);
        // The bytes are looked for once: the second call reads no GROM.
        const uint64_t first = m.cpu.executed;
        m.cpu.executed = 0;
        ASSERT_TRUE(call(m, c, "GPLLNK", 0x004A)) << what;
        EXPECT_EQ(m.log.calls.back(), "gpl >004A") << what;
        EXPECT_LT(m.cpu.executed * 20, first) << what;
    }
    // No >0F >4B in the console GROMs, or only split between two chips,
    // or only in a cartridge's GROM 3: EQ set, nothing run.
    for (const uint16_t split_at : {uint16_t{0}, uint16_t{0x1FFF}, uint16_t{0x3FFF}, uint16_t{0x6000}}) {
        machine none;
        put_utilities(none, {"GPLLNK"});
        stand_in_gpl(none.cpu, none.bus, 0, none.log);
        if (split_at != 0) {
            none.bus.grom[split_at] = 0x0F;
            none.bus.grom[split_at + 1] = 0x4B;
        }
        const caller c;
        const std::string what = "bytes at " + hex(split_at);
        ASSERT_TRUE(call(none, c, "GPLLNK", 0x0016)) << what;
        EXPECT_TRUE(none.log.calls.empty()) << what;
        EXPECT_EQ(none.cpu.st & tms9900::eq, tms9900::eq) << what;
        expect_kept(none, c, 0, tms9900::eq, what);
    }
}

TEST(EaUtilities, XmllnkRunsAConsoleRoutineByTableOrAddress) {
    const struct {
        unsigned data;
        const char *call;
    } cases[] = {
        {0x0019, "xml >0AC0"},   // XML >19: table 1, entry 9
        {0x0B24, "xml >0B24"},   // an address
    };
    for (const auto &k : cases) {
        machine m;
        put_utilities(m, {"XMLLNK"});
        fill_guarded(m.bus);
        stand_in_xml(m.cpu, m.bus, m.log);
        m.bus.write_word(0x83F6, 0x4321);
        m.bus.write_word(0x83E0, 0x0000);
        const caller c;
        ASSERT_TRUE(call(m, c, "XMLLNK", k.data)) << hex(k.data) << ": pc " << hex(m.cpu.pc) << " " << m.cpu.fault;
        EXPECT_EQ(m.log.calls, std::vector<std::string>{k.call});
        EXPECT_EQ(m.bus.read_word(0x83E0), 0x0F0F) << "the routine ran on GPLWS";
        EXPECT_EQ(m.bus.read_word(0x83F6), 0x4321) << "GPLWS R11 as it was";
        expect_kept(m, c, 0, 0, k.call);
        expect_guarded(m.bus, k.call);
    }
}

}   // namespace
