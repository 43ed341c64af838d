// The test TMS9900 against its data manual: a table of instructions, each
// from a known state, with the registers, memory and status bits after.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tms9900.h"

namespace {

// The workspace sits in the scratchpad (>8000->83FF), so R0 to R15 are the words at >8300 to
// >831E, and each case sets and reads them through the bus.
constexpr uint16_t workspace = 0x8300;
// Code goes in the high 32K expansion, which the bus maps only while `expansion` is true, its
// default. The >B000 and >C000 addresses the cases use lie in that same RAM.
constexpr uint16_t code = 0xA000;

// One row of the table: the instruction's words, the state before, and what must hold after a
// single step. Registers and memory left out of the lists are neither set nor checked.
struct instruction_case {
    const char *what;
    std::vector<uint16_t> words;                         // at >A000
    std::vector<std::pair<unsigned, uint16_t>> regs;     // before
    std::vector<std::pair<uint16_t, uint16_t>> memory;   // before
    uint16_t st;                                         // before
    std::vector<std::pair<unsigned, uint16_t>> regs_after;
    std::vector<std::pair<uint16_t, uint16_t>> memory_after;
    // A bit outside the mask is not compared, so a case with mask 0 checks no status at all, as
    // for MPY and CLR.
    uint16_t st_mask;   // the status bits checked
    uint16_t st_after;
    // A case that jumps or branches gives its target here. A two-word instruction that does not
    // jump falls through to >A004.
    uint16_t pc_after;   // 0: the word after the instruction
};

// One-letter bit names keep the rows short. P is compared only in the byte cases whose mask
// includes it.
constexpr uint16_t L = tms9900::lgt, A = tms9900::agt, E = tms9900::eq, C = tms9900::carry, V = tms9900::overflow,
                   P = tms9900::parity;
// The three compare bits set by moves, logic and compares. LAECV adds carry and overflow for
// arithmetic and shifts.
constexpr uint16_t LAE = L | A | E;
constexpr uint16_t LAECV = L | A | E | C | V;

// Each row runs on its own fresh bus and CPU, so no state carries from one case to the next.
TEST(Tms9900, InstructionsAsTheManualGivesThem) {
    // A with >8000 and >8000 gives >10000, kept as 0 with a carry out, and two negatives giving a
    // non-negative sum sets overflow. DIV divides the 32-bit R2:R3 = >00000123 by >0010, leaving
    // >12 in R2 and 3 in R3; with divisor 1 not above R2's 1, it sets overflow and R2 keeps its
    // value. MOVB *R1+,*R2+ from the odd >B001 takes >22, the low byte of the word at >B000, and
    // steps each register by one.
    const instruction_case cases[] = {
        // Format I, each addressing mode.
        {"MOV R1,R2", {0xC081}, {{1, 0x1234}}, {}, 0, {{2, 0x1234}}, {}, LAE, L | A, 0},
        {"MOV *R1,R2", {0xC091}, {{1, 0xB000}}, {{0xB000, 0x8001}}, 0, {{2, 0x8001}}, {}, LAE, L, 0},
        {"MOV *R1+,@>B010", {0xC831, 0xB010}, {{1, 0xB000}}, {{0xB000, 0}}, 0, {{1, 0xB002}}, {{0xB010, 0}}, LAE, E, 0},
        {"MOV @>0002(R1),R3", {0xC0E1, 0x0002}, {{1, 0xB000}}, {{0xB002, 0x7777}}, 0, {{3, 0x7777}}, {}, LAE, L | A, 0},
        {"MOVB R1,R2: the high byte only",
         {0xD081},
         {{1, 0x8012}, {2, 0x3456}},
         {},
         0,
         {{2, 0x8056}},
         {},
         LAE | P,
         L | P,
         0},
        {"MOVB *R1+,*R2+ twice over bytes",
         {0xDCB1},
         {{1, 0xB001}, {2, 0xB010}},
         {{0xB000, 0x1122}, {0xB010, 0}},
         0,
         {{1, 0xB002}, {2, 0xB011}},
         {{0xB010, 0x2200}},
         LAE | P,
         L | A,
         0},
        {"A R1,R2 with carry and overflow",
         {0xA081},
         {{1, 0x8000}, {2, 0x8000}},
         {},
         0,
         {{2, 0}},
         {},
         LAECV,
         E | C | V,
         0},
        {"A R1,R2", {0xA081}, {{1, 0x0001}, {2, 0x7FFF}}, {}, 0, {{2, 0x8000}}, {}, LAECV, L | V, 0},
        {"AB R1,R2", {0xB081}, {{1, 0x0100}, {2, 0xFF00}}, {}, 0, {{2, 0x0000}}, {}, LAECV, E | C, 0},
        {"S R1,R2: no borrow sets C",
         {0x6081},
         {{1, 0x0001}, {2, 0x0003}},
         {},
         0,
         {{2, 0x0002}},
         {},
         LAECV,
         L | A | C,
         0},
        {"S R1,R2: a borrow", {0x6081}, {{1, 0x0003}, {2, 0x0001}}, {}, 0, {{2, 0xFFFE}}, {}, LAECV, L, 0},
        {"SB R1,R2", {0x7081}, {{1, 0x0100}, {2, 0x0000}}, {}, 0, {{2, 0xFF00}}, {}, LAECV, L, 0},
        {"C R1,R2 equal", {0x8081}, {{1, 5}, {2, 5}}, {}, 0, {}, {}, LAE, E, 0},
        {"C R1,R2 logical but not arithmetic", {0x8081}, {{1, 0x8000}, {2, 1}}, {}, 0, {}, {}, LAE, L, 0},
        {"CB R1,R2", {0x9081}, {{1, 0x0700}, {2, 0x0300}}, {}, 0, {}, {}, LAE | P, L | A | P, 0},
        {"SZC R1,R2", {0x4081}, {{1, 0x00FF}, {2, 0x1234}}, {}, 0, {{2, 0x1200}}, {}, LAE, L | A, 0},
        {"SOC R1,R2", {0xE081}, {{1, 0x8000}, {2, 0x0001}}, {}, 0, {{2, 0x8001}}, {}, LAE, L, 0},
        {"SOCB R1,R2", {0xF081}, {{1, 0x0100}, {2, 0x0000}}, {}, 0, {{2, 0x0100}}, {}, LAE | P, L | A | P, 0},
        {"SZCB R1,R2", {0x5081}, {{1, 0xFF00}, {2, 0x1234}}, {}, 0, {{2, 0x0034}}, {}, LAE, E, 0},
        // Format II: jumps by the status, two words back or on.
        {"JMP $+4", {0x1001}, {}, {}, 0, {}, {}, 0, 0, code + 4},
        {"JEQ taken", {0x1301}, {}, {}, E, {}, {}, 0, 0, code + 4},
        {"JEQ not taken", {0x1301}, {}, {}, 0, {}, {}, 0, 0, 0},
        {"JNE back", {0x16FF}, {}, {}, 0, {}, {}, 0, 0, code},
        {"JGT", {0x1501}, {}, {}, A, {}, {}, 0, 0, code + 4},
        {"JLT", {0x1101}, {}, {}, L, {}, {}, 0, 0, code + 4},
        {"JLE on EQ", {0x1201}, {}, {}, L | E, {}, {}, 0, 0, code + 4},
        {"JHE", {0x1401}, {}, {}, L, {}, {}, 0, 0, code + 4},
        {"JH not on EQ", {0x1B01}, {}, {}, L | E, {}, {}, 0, 0, 0},
        {"JL", {0x1A01}, {}, {}, 0, {}, {}, 0, 0, code + 4},
        {"JOC", {0x1801}, {}, {}, C, {}, {}, 0, 0, code + 4},
        {"JNC", {0x1701}, {}, {}, C, {}, {}, 0, 0, 0},
        {"JNO", {0x1901}, {}, {}, 0, {}, {}, 0, 0, code + 4},
        {"JOP", {0x1C01}, {}, {}, P, {}, {}, 0, 0, code + 4},
        // Format III and IX.
        {"COC", {0x2081}, {{1, 0x0101}, {2, 0x0F0F}}, {}, 0, {}, {}, E, E, 0},
        {"CZC", {0x2481}, {{1, 0x0101}, {2, 0x0F0F}}, {}, 0, {}, {}, E, 0, 0},
        {"XOR", {0x2881}, {{1, 0x00FF}, {2, 0x0F0F}}, {}, 0, {{2, 0x0FF0}}, {}, LAE, L | A, 0},
        {"MPY R1,R2", {0x3881}, {{1, 0x1000}, {2, 0x0100}}, {}, 0, {{2, 0x0010}, {3, 0x0000}}, {}, 0, 0, 0},
        {"DIV R1,R2",
         {0x3C81},
         {{1, 0x0010}, {2, 0x0000}, {3, 0x0123}},
         {},
         0,
         {{2, 0x0012}, {3, 0x0003}},
         {},
         V,
         0,
         0},
        {"DIV overflow", {0x3C81}, {{1, 0x0001}, {2, 0x0001}, {3, 0}}, {}, 0, {{2, 0x0001}}, {}, V, V, 0},
        // Format V: shifts, by a count or by R0.
        {"SLA R1,1 into the sign", {0x0A11}, {{1, 0x4000}}, {}, 0, {{1, 0x8000}}, {}, LAECV, L | V, 0},
        {"SRA R1,4", {0x0841}, {{1, 0x8010}}, {}, 0, {{1, 0xF801}}, {}, LAECV, L, 0},
        {"SRL R1,1 into carry", {0x0911}, {{1, 0x0001}}, {}, 0, {{1, 0}}, {}, LAECV, E | C, 0},
        {"SRC R1,4", {0x0B41}, {{1, 0x1234}}, {}, 0, {{1, 0x4123}}, {}, LAE, L | A, 0},
        {"SRL R1,R0 (count 8)", {0x0901}, {{0, 8}, {1, 0xAB00}}, {}, 0, {{1, 0x00AB}}, {}, 0, 0, 0},
        {"SRL R1,R0 (count 0 is 16)", {0x0901}, {{0, 0}, {1, 0x8000}}, {}, 0, {{1, 0}}, {}, C | E, C | E, 0},
        // Format VI.
        {"CLR @>B000", {0x04E0, 0xB000}, {}, {{0xB000, 0x1234}}, 0, {}, {{0xB000, 0}}, 0, 0, 0},
        {"SETO R1", {0x0701}, {}, {}, 0, {{1, 0xFFFF}}, {}, 0, 0, 0},
        {"INV R1", {0x0541}, {{1, 0x00FF}}, {}, 0, {{1, 0xFF00}}, {}, LAE, L, 0},
        {"NEG R1", {0x0501}, {{1, 0x0001}}, {}, 0, {{1, 0xFFFF}}, {}, LAE, L, 0},
        {"ABS R1", {0x0741}, {{1, 0xFFFE}}, {}, 0, {{1, 0x0002}}, {}, LAE, L, 0},
        {"INC R1", {0x0581}, {{1, 0xFFFF}}, {}, 0, {{1, 0}}, {}, LAECV, E | C, 0},
        {"INCT R1", {0x05C1}, {{1, 0x7FFF}}, {}, 0, {{1, 0x8001}}, {}, LAECV, L | V, 0},
        {"DEC R1", {0x0601}, {{1, 1}}, {}, 0, {{1, 0}}, {}, LAECV, E | C, 0},
        {"DECT R1", {0x0641}, {{1, 0}}, {}, 0, {{1, 0xFFFE}}, {}, LAECV, L, 0},
        {"SWPB R1", {0x06C1}, {{1, 0x1234}}, {}, 0, {{1, 0x3412}}, {}, 0, 0, 0},
        {"B @>B000", {0x0460, 0xB000}, {}, {}, 0, {}, {}, 0, 0, 0xB000},
        {"B *R11", {0x045B}, {{11, 0xC000}}, {}, 0, {}, {}, 0, 0, 0xC000},
        {"BL @>B000", {0x06A0, 0xB000}, {}, {}, 0, {{11, code + 4}}, {}, 0, 0, 0xB000},
        {"X R1 (runs INC R2)", {0x0481}, {{1, 0x0582}, {2, 4}}, {}, 0, {{2, 5}}, {}, 0, 0, 0},
        // Format VIII.
        {"LI R1,>8000", {0x0201, 0x8000}, {}, {}, 0, {{1, 0x8000}}, {}, LAE, L, 0},
        {"AI R1,-1", {0x0221, 0xFFFF}, {{1, 1}}, {}, 0, {{1, 0}}, {}, LAECV, E | C, 0},
        {"ANDI R1,>0F0F", {0x0241, 0x0F0F}, {{1, 0xFFFF}}, {}, 0, {{1, 0x0F0F}}, {}, LAE, L | A, 0},
        {"ORI R1,>8000", {0x0261, 0x8000}, {{1, 1}}, {}, 0, {{1, 0x8001}}, {}, LAE, L, 0},
        {"CI R1,>A000", {0x0281, 0xA000}, {{1, 0xA000}}, {}, 0, {}, {}, LAE, E, 0},
        {"STWP R1", {0x02A1}, {}, {}, 0, {{1, workspace}}, {}, 0, 0, 0},
        {"STST R1", {0x02C1}, {}, {}, L | C | 2, {{1, L | C | 2}}, {}, 0, 0, 0},
        {"LIMI 2", {0x0300, 0x0002}, {}, {}, 0, {}, {}, 0x000F, 2, 0},
    };
    // Setup goes code, then registers, then memory, so a memory entry at the same address as
    // either would be the value the step sees.
    for (const instruction_case &c : cases) {
        console_bus bus;
        tms9900 cpu;
        cpu.wp = workspace;
        cpu.pc = code;
        cpu.st = c.st;
        for (size_t k = 0; k < c.words.size(); ++k)
            bus.write_word(static_cast<uint16_t>(code + 2 * k), c.words[k]);
        for (const auto &[r, v] : c.regs)
            cpu.set_reg(bus, r, v);
        for (const auto &[a, v] : c.memory)
            bus.write_word(a, v);
        // Exactly one step, so X's target instruction (INC R2, held in R1) must run within this
        // single step for R2 to read 5.
        cpu.step(bus);
        // An illegal opcode fills `fault`, so an empty string means the word was decoded.
        EXPECT_EQ(cpu.fault, "") << c.what;
        for (const auto &[r, v] : c.regs_after)
            EXPECT_EQ(cpu.reg(bus, r), v) << c.what << ": R" << r;
        for (const auto &[a, v] : c.memory_after)
            EXPECT_EQ(bus.read_word(a), v) << c.what << ": >" << std::hex << a;
        // The whole status word is printed in hex, unmasked bits included, to show everything the
        // step left.
        EXPECT_EQ(cpu.st & c.st_mask, c.st_after) << c.what << ": status >" << std::hex << cpu.st;
        // The fall-through address. For the one-word JEQ not taken it is >A002; for LI's two words
        // it is >A004.
        const uint16_t next = static_cast<uint16_t>(code + 2 * c.words.size());
        EXPECT_EQ(cpu.pc, c.pc_after == 0 ? next : c.pc_after) << c.what;
    }
}

// BLWP saves the old WP, PC and status in the new workspace's R13, R14 and R15, and RTWP reads
// them back.
TEST(Tms9900, ContextSwitches) {
    console_bus bus;
    tms9900 cpu;
    cpu.wp = workspace;
    cpu.pc = code;
    // The 2 in the low bits is the interrupt mask (the bits LIMI's case checks). Carrying it with
    // EQ shows that the whole status word travels, not only the compare bits.
    cpu.st = tms9900::eq | 2;
    // BLWP @>B000 with the vector there: WP >8320, PC >B100; then RTWP.
    bus.write_word(code, 0x0420);
    bus.write_word(code + 2, 0xB000);
    bus.write_word(0xB000, 0x8320);
    bus.write_word(0xB002, 0xB100);
    bus.write_word(0xB100, 0x0380);
    cpu.step(bus);
    EXPECT_EQ(cpu.wp, 0x8320);
    EXPECT_EQ(cpu.pc, 0xB100);
    // The new workspace at >8320 is also scratchpad, so R13 is the word at >833A.
    EXPECT_EQ(cpu.reg(bus, 13), workspace);
    // The return PC is the word after BLWP's two words, >A004.
    EXPECT_EQ(cpu.reg(bus, 14), code + 4);
    EXPECT_EQ(cpu.reg(bus, 15), tms9900::eq | 2);
    // Clearing the status before RTWP makes its restore of EQ | 2 visible.
    cpu.st = 0;
    cpu.step(bus);
    EXPECT_EQ(cpu.wp, workspace);
    EXPECT_EQ(cpu.pc, code + 4);
    EXPECT_EQ(cpu.st, tms9900::eq | 2);
}

// The ports are driven by byte reads and writes on the bus alone, with no CPU.
TEST(Tms9900, TheConsolesPortsAndBanks) {
    console_bus bus;
    // VDP: a register, then an address to write at and two bytes.
    for (const unsigned b : {0xE0U, 0x81U, 0x00U, 0x43U})
        bus.write(0x8C02, static_cast<uint8_t>(b));
    bus.write(0x8C00, 0x11);
    // The address advances after each data write, so the second byte lands at >0301.
    bus.write(0x8C00, 0x22);
    EXPECT_EQ(bus.vdp_reg[1], 0xE0);
    EXPECT_EQ(bus.vdp_ram[0x0300], 0x11);
    EXPECT_EQ(bus.vdp_ram[0x0301], 0x22);
    // A read address: the bytes in order.
    bus.write(0x8C02, 0x00);
    bus.write(0x8C02, 0x03);
    EXPECT_EQ(bus.read(0x8800), 0x11);
    EXPECT_EQ(bus.read(0x8800), 0x22);
    // GROM: an address, then its bytes in order, and the address read back
    // one ahead.
    bus.grom[0x0018] = 0xAB;
    bus.grom[0x0019] = 0xCD;
    // GROM address bytes go high then low, the reverse of the VDP's order.
    bus.write(0x9C02, 0x00);
    bus.write(0x9C02, 0x18);
    EXPECT_EQ(bus.read(0x9800), 0xAB);
    EXPECT_EQ(bus.read(0x9800), 0xCD);
    // Reading the address also gives high then low. After two data reads the counter has passed
    // >0019, and the prefetch puts it one further on, so the low byte reads >1B.
    EXPECT_EQ(bus.read(0x9802), 0x00);
    EXPECT_EQ(bus.read(0x9802), 0x1B);
    // Banks: a write to >6000 + 2n selects bank n of a power-of-two count.
    bus.cartridge.assign(4 * 0x2000, 0);
    for (size_t b = 0; b < 4; ++b)
        bus.cartridge[b * 0x2000] = static_cast<uint8_t>(0xA0 + b);
    // Bank 0 is the one in before any bank write.
    EXPECT_EQ(bus.read(0x6000), 0xA0);
    // >6004 is >6000 + 2 x 2, so it selects bank 2.
    bus.write_word(0x6004, 0);
    EXPECT_EQ(bus.read(0x6000), 0xA2);
    bus.write_word(0x600E, 0);   // bank 7 of 4: bank 3
    EXPECT_EQ(bus.read(0x6000), 0xA3);
    // No 32K: reads >00, writes go nowhere.
    bus.expansion = false;
    bus.write(0xA000, 0x55);
    EXPECT_EQ(bus.read(0xA000), 0x00);
}

}   // namespace
