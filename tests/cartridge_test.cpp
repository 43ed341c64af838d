// Cartridges run on the test TMS9900 from the console menu's entry state,
// with every bank as the one the console finds selected: every byte of the
// program lands at its address, the VDP is set up as E/A leaves it, and
// the program itself runs (it sums its own words and stores the sum).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart_loader.h"
#include "cartridge.h"
#include "memory.h"
#include "rpk.h"
#include "tms9900.h"

namespace {

using words = std::vector<uint16_t>;

// A program at `load` of `size` bytes: code that sums the words from
// `load` up to `sum_to` into >B000 (or >3000 when it lives low) and
// idles, then data up to `size`.
std::vector<unsigned char> summing_program(unsigned load, size_t size, unsigned sum_to, unsigned out) {
    const words code = {
        0x0201, static_cast<uint16_t>(load),     // LI   R1,load
        0x04C2,                                  // CLR  R2
        0xA0B1,                                  // LOOP A *R1+,R2
        0x0281, static_cast<uint16_t>(sum_to),   // CI   R1,sum_to
        0x16FC,                                  // JNE  LOOP
        0xC802, static_cast<uint16_t>(out),      // MOV  R2,@out
        0x0340,                                  // IDLE
    };
    std::vector<unsigned char> bytes(size);
    for (size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<unsigned char>((k * 7 + 3) & 0xFF);
    for (size_t k = 0; k < code.size(); ++k) {
        bytes[2 * k] = static_cast<unsigned char>(code[k] >> 8);
        bytes[2 * k + 1] = static_cast<unsigned char>(code[k] & 0xFF);
    }
    return bytes;
}

// The console GROM as the loader reads it: the routines at G>0018 and
// G>004A branch to code whose word at offset 3 is the table.
void fake_console_grom(console_bus &bus) {
    const auto word = [&](unsigned at, unsigned value) {
        bus.grom[at] = static_cast<uint8_t>(value >> 8);
        bus.grom[at + 1] = static_cast<uint8_t>(value & 0xFF);
    };
    word(0x0018, 0x4100);   // B G>0100
    word(0x0103, 0x06B4);   // ... the upper-case table
    word(0x004A, 0x4200);   // B G>0200
    word(0x0203, 0x0874);   // ... the lower-case table
    for (unsigned k = 0; k < 64 * 7; ++k)
        bus.grom[0x06B4 + k] = static_cast<uint8_t>(0x80 | (k % 7));
    for (unsigned k = 0; k < 31 * 7; ++k)
        bus.grom[0x0874 + k] = static_cast<uint8_t>(0x40 | (k % 7));
}

struct started {
    bool reached;
    uint64_t instructions;
    console_bus bus;
    tms9900 cpu;
};

// Runs the cartridge from the menu: GPL workspace, the program list's
// address, `bank` selected; until the program's start.
void run_cartridge(const std::vector<unsigned char> &rom, size_t bank, unsigned start, bool expansion, started *out) {
    console_bus &bus = out->bus;
    bus.cartridge = rom;
    bus.bank = bank;
    bus.expansion = expansion;
    fake_console_grom(bus);
    // The console's own characters 0-31, which E/A leaves blank.
    std::fill(bus.vdp_ram + 0x0800, bus.vdp_ram + 0x0900, 0xFF);
    tms9900 &cpu = out->cpu;
    cpu.wp = 0x83E0;
    cpu.st = 0x0002;
    const uint16_t list = bus.read_word(0x6006);
    cpu.pc = bus.read_word(static_cast<uint16_t>(list + 2));
    out->reached = cpu.run_until(bus, static_cast<uint16_t>(start), 5000000);
    out->instructions = cpu.executed;
}

struct piece {
    unsigned load;
    std::vector<unsigned char> bytes;
};

TEST(Cartridge, ProgramsLoadAndRunFromEveryBank) {
    const struct {
        const char *what;
        std::vector<piece> pieces;
        unsigned sum_to;
        unsigned out;
    } cases[] = {
        {"one piece at >A000", {{0xA000, summing_program(0xA000, 0x100, 0xA100, 0xB000)}}, 0xA100, 0xB000},
        {"24 KB of high memory", {{0xA000, summing_program(0xA000, 0x6000, 0x10000 - 2, 0x2000)}}, 0, 0x2000},
        {"low and high memory",
         {{0xA000, summing_program(0xA000, 0x2000, 0xC000, 0xC100)}, {0x2000, std::vector<unsigned char>(0x1FFF, 9)}},
         0xC000,
         0xC100},
        {"an odd length and a last piece of one byte",
         {{0xA000, summing_program(0xA000, 0x1235, 0xB234, 0xD000)}, {0x3001, std::vector<unsigned char>(1, 0x5A)}},
         0xB234,
         0xD000},
    };
    for (const auto &c : cases) {
        program_image program;
        for (const piece &p : c.pieces)
            program.regions.push_back({p.load, {p.bytes.data(), p.bytes.size()}});
        std::vector<unsigned char> rom;
        ASSERT_TRUE(build_cartridge(program, "sum test", &rom).ok()) << c.what;
        const size_t banks = rom.size() / cart_bank_size;
        ASSERT_EQ(banks & (banks - 1), 0U) << c.what << ": a power of two";
        EXPECT_EQ(std::memcmp(rom.data() + 0x15, "SUM TEST", 8), 0) << c.what;
        for (size_t bank = 0; bank < banks; ++bank) {
            const std::string in = std::string(c.what) + ", bank " + std::to_string(bank);
            started s{};
            run_cartridge(rom, bank, c.pieces.front().load, true, &s);
            ASSERT_TRUE(s.reached) << in << ": pc >" << std::hex << s.cpu.pc << " " << s.cpu.fault;
            for (const piece &p : c.pieces)
                for (size_t k = 0; k < p.bytes.size(); ++k)
                    ASSERT_EQ(s.bus.read(static_cast<uint16_t>(p.load + k)), p.bytes[k])
                        << in << ": >" << std::hex << p.load + k;
            EXPECT_EQ(s.bus.bank, 0U) << in << ": bank 0 selected again";
            const uint8_t regs[8] = {0x00, 0xE0, 0x00, 0x0E, 0x01, 0x06, 0x00, 0xF3};
            EXPECT_EQ(std::memcmp(s.bus.vdp_reg, regs, 8), 0) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x0000], 0x20) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x02FF], 0x20) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x0380], 0x13) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x039F], 0x13) << in;
            // Character 32's rows: the top one blank, then the table's.
            EXPECT_EQ(s.bus.vdp_ram[0x0900], 0x00) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x0901], 0x80) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x0AFF], 0x86) << in;
            EXPECT_EQ(s.bus.vdp_ram[0x0B01], 0x40) << in;
            // Characters 0-31 blank, and the four voices silenced first.
            EXPECT_TRUE(std::all_of(s.bus.vdp_ram + 0x0800, s.bus.vdp_ram + 0x0900, [](uint8_t b) { return b == 0; }))
                << in;
            EXPECT_EQ(s.bus.sound, (std::vector<uint8_t>{0x9F, 0xBF, 0xDF, 0xFF})) << in;
            EXPECT_EQ(s.cpu.wp, 0x83E0) << in << ": started from the GPL workspace";
            // Nothing else in the 32K: beyond the pieces, zero as it was.
            if (c.pieces.size() == 1 && c.pieces[0].load + c.pieces[0].bytes.size() < 0x10000) {
                EXPECT_EQ(s.bus.read(static_cast<uint16_t>(0xA000 + c.pieces[0].bytes.size())), 0) << in;
            }
            // A word in at most 3 instructions: the loader's own work is
            // a few thousand more (the screen, the character sets).
            size_t total = 0;
            for (const piece &p : c.pieces)
                total += p.bytes.size();
            EXPECT_LT(s.instructions, 3 * total / 2 + 12000) << in;
            if (bank == 0)
                std::printf("%s: %llu instructions to the start\n", c.what,
                            static_cast<unsigned long long>(s.instructions));
            // The program runs: it sums its words.
            s.cpu.run_until(s.bus, 0, 2000000);
            EXPECT_TRUE(s.cpu.idle) << in;
            if (c.sum_to != 0) {
                unsigned sum = 0;
                for (unsigned a = c.pieces.front().load; a < c.sum_to; a += 2)
                    sum += s.bus.read_word(static_cast<uint16_t>(a));
                EXPECT_EQ(s.bus.read_word(static_cast<uint16_t>(c.out)), sum & 0xFFFF) << in;
            }
            // A program that returns resets the console: BLWP @>0000.
        }
    }
}

TEST(Cartridge, WithoutTheMemoryExpansionItSaysSoAndWaits) {
    const std::vector<unsigned char> bytes = summing_program(0xA000, 0x100, 0xA100, 0xB000);
    program_image program;
    program.regions.push_back({0xA000, {bytes.data(), bytes.size()}});
    std::vector<unsigned char> rom;
    ASSERT_TRUE(build_cartridge(program, "X", &rom).ok());
    started s{};
    run_cartridge(rom, 0, 0xA000, false, &s);
    EXPECT_FALSE(s.reached);
    EXPECT_EQ(s.cpu.fault, "");
    const char note[] = "32K MEMORY EXPANSION NEEDED";
    EXPECT_EQ(std::memcmp(s.bus.vdp_ram + 0x0162, note, sizeof note - 1), 0);
    // Waiting: the same instruction over and over.
    const uint16_t pc = s.cpu.pc;
    s.cpu.step(s.bus);
    EXPECT_EQ(s.cpu.pc, pc);
}

TEST(Cartridge, WhatNoCartridgeCanHold) {
    const std::vector<unsigned char> bytes(0x10, 1);
    const struct {
        unsigned load;
        const char *problem;
    } cases[] = {
        {0x7FF8, "bytes at >7FF8->7FFF, the cartridge's own space"},
        {0x5FF8, "bytes at >6000->6007, the cartridge's own space"},
        {0x83F8, "bytes at >83F8->83FF, the scratchpad"},
    };
    for (const auto &c : cases) {
        program_image program;
        program.regions.push_back({c.load, {bytes.data(), bytes.size()}});
        std::vector<unsigned char> rom;
        EXPECT_EQ(build_cartridge(program, "X", &rom).detail(), c.problem);
    }
    // An image of its six header bytes alone: nothing to copy, nowhere to
    // start.
    program_image empty;
    empty.regions.push_back({0xA000, {bytes.data(), 0}});
    std::vector<unsigned char> rom;
    EXPECT_EQ(build_cartridge(empty, "X", &rom).detail(), "no bytes to load");
    // Many small pieces: their runs must fit the first bank's table, which
    // is all the loader reads, or no cartridge is made.
    static const unsigned char one[1] = {7};
    program_image scattered;
    for (unsigned k = 0; k < 800; ++k)
        scattered.regions.push_back({0xA001 + 8 * k, {one, 1}});
    EXPECT_EQ(build_cartridge(scattered, "X", &rom).detail(),
              "800 runs of bytes to copy, more than the first bank's table holds");
    scattered.regions.resize(700);
    ASSERT_TRUE(build_cartridge(scattered, "X", &rom).ok());
    std::vector<unsigned char> memory;
    cart_contents contents;
    ASSERT_TRUE(read_cartridge(rom.data(), rom.size(), &memory, &contents).ok());
    EXPECT_EQ(contents.pieces.size(), 700U);
    for (const region &r : scattered.regions)
        ASSERT_EQ(memory[r.load], 7) << r.load;
}

TEST(Cartridge, NamesAndFileNames) {
    // What the menu shows, and a warning whenever that is not the name in
    // capitals (capitals alone are no reason).
    const struct {
        const char *name;
        const char *shown;
        std::string warning;
    } menu[] = {
        {"game", "GAME", ""},
        {"Space Invaders", "SPACE INVADERS", ""},
        {"space invaders~", "SPACE INVADERS", "the menu shows \"SPACE INVADERS\" for \"space invaders~\""},
        {"a name much longer than the menu", "A NAME MUCH LONGER ",
         "the menu shows \"A NAME MUCH LONGER \" for \"a name much longer than the menu\""},
        {"~~~", "PROGRAM", "the menu shows \"PROGRAM\" for \"~~~\""},
        {"\xC3\xBCn\xC3\xAF", "N", "the menu shows \"N\" for \"\xC3\xBCn\xC3\xAF\""},
    };
    for (const auto &m : menu) {
        EXPECT_EQ(cart_menu_name(m.name), m.shown) << m.name;
        EXPECT_EQ(cart_menu_warning(m.name), m.warning) << m.name;
    }
    const struct {
        const char *path;
        size_t warnings;
    } cases[] = {{"game8.bin", 0},
                 {"out/gamec.bin", 1},
                 {"gameG.bin", 1},
                 {"game3.bin", 1},
                 {"spaceinvaders8.bin", 1},
                 {"spaceinvadersd.bin", 2},
                 // The letter before ".bin" counts too, as js99er reads it.
                 {"v1.gamed.bin", 1},
                 {"game.c.bin", 1},
                 {"game3.x.bin", 1},
                 {"game8.v2.BIN", 0},
                 {"game8.v2c.BIN", 1},
                 {"game8.rpk", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(cart_name_warnings(c.path).size(), c.warnings) << c.path;
}

TEST(Cartridge, ReadBackOrWhyNot) {
    std::vector<unsigned char> rom;
    program_image program;
    static const unsigned char bytes[0x100] = {1, 2, 3, 4};
    program.regions = {{0xA000, {bytes, 0x100}}};
    ASSERT_TRUE(build_cartridge(program, "GAME", &rom).ok());
    const auto changed = [&](size_t at, unsigned char value) {
        std::vector<unsigned char> r = rom;
        r[at] = value;
        return r;
    };
    std::vector<unsigned char> three_banks(3 * cart_bank_size, 0);
    std::copy(rom.begin(), rom.end(), three_banks.begin());
    const std::string first_run = address_text(0x6000 + cart_runs);
    const struct {
        const char *what;
        std::vector<unsigned char> rom;
        std::string problem;   // "" when it reads back
    } cases[] = {
        {"as written", rom, ""},
        {"a bank cut short", std::vector<unsigned char>(rom.begin(), rom.end() - 1),
         "8191 bytes, not whole banks of 8 KB"},
        {"three banks", three_banks, "3 banks of 8 KB, not a power of two"},
        {"nothing", {}, "0 bytes, not whole banks of 8 KB"},
        {"more banks than a 378 board takes", std::vector<unsigned char>(65 * cart_bank_size, 0),
         "larger than 64 banks of 8 KB"},
        {"another loader", changed(cart_entry + 1, 0x99), "another loader's (it differs at >6029)"},
        {"a name longer than its room", changed(cart_name_length, 20), "a name longer than its room"},
        {"a run from a bank it does not have", changed(cart_runs + cart_run_select + 1, 0x02),
         "a run that does not hold together, at " + first_run},
        {"a run past its bank's end", changed(cart_runs + cart_run_count, 0xFF),
         "a run that does not hold together, at " + first_run},
        {"a run of no bytes", changed(cart_runs + cart_run_count, 0),
         "a run that does not hold together, at " + first_run},
        // MOV *R1+,*R2+ ignores address bit 0: a run of words from or to an
        // odd address would not copy what it says.
        {"words to an odd address", changed(cart_runs + cart_run_to + 1, 0x01),
         "a run that does not hold together, at " + first_run},
        {"words from an odd address", changed(cart_runs + cart_run_from + 1, 0x01),
         "a run that does not hold together, at " + first_run},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> memory;
        cart_contents contents;
        const outcome read = read_cartridge(c.rom.data(), c.rom.size(), &memory, &contents);
        EXPECT_EQ(read.detail(), c.problem) << c.what;
        if (!c.problem.empty())
            continue;
        EXPECT_EQ(contents.menu_name, "GAME");
        EXPECT_EQ(contents.start, 0xA000U);
        ASSERT_EQ(contents.pieces.size(), 1U);
        EXPECT_EQ(contents.pieces[0].bytes.size, 0x100U);
        EXPECT_EQ(memory[0xA003], 4);
    }
}

TEST(Cartridge, ThePackageIsAStoredZip) {
    // The check value every CRC-32 (ISO-HDLC, as ZIP uses it) gives.
    const char check[] = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const unsigned char *>(check), 9), 0xCBF43926U);
    const std::vector<unsigned char> rom(0x2000, 0x5A);
    const std::vector<unsigned char> zip = make_rpk(rom, "GAME8.BIN");
    const auto u16 = [&](size_t at) { return static_cast<unsigned>(zip[at] | zip[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    // The end record: two members, and where the directory stands.
    ASSERT_GE(zip.size(), 22U);
    const size_t end = zip.size() - 22;
    ASSERT_EQ(u32(end), 0x06054B50U);
    EXPECT_EQ(u16(end + 8), 2U);
    EXPECT_EQ(u16(end + 10), 2U);
    size_t at = u32(end + 16);
    EXPECT_EQ(at + u32(end + 12), end);
    // Each directory record leads to its local header: stored (method 0),
    // the same CRC and sizes, the name, and data that match the CRC.
    std::vector<std::string> names;
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(u32(at), 0x02014B50U);
        const unsigned method = u16(at + 10);
        const uint32_t crc = u32(at + 16);
        const uint32_t size = u32(at + 20);
        EXPECT_EQ(size, u32(at + 24));
        const size_t name_length = u16(at + 28);
        const std::string name(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                               zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_length));
        names.push_back(name);
        const size_t local = u32(at + 42);
        ASSERT_EQ(u32(local), 0x04034B50U);
        EXPECT_EQ(method, 0U);
        EXPECT_EQ(u32(local + 14), crc);
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        EXPECT_EQ(crc32(zip.data() + data, size), crc) << name;
        if (name == "GAME8.BIN") {
            EXPECT_EQ(size, rom.size());
        }
        at += 46 + name_length + u16(at + 30) + u16(at + 32);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"layout.xml", "GAME8.BIN"}));
}

TEST(Cartridge, ThePackageReadsBackOrSaysWhy) {
    std::vector<unsigned char> rom(0x2000, 0x5A);
    const std::vector<unsigned char> zip = make_rpk(rom, "GAME8.BIN");
    byte_span got{nullptr, 0};
    ASSERT_TRUE(rpk_rom(zip.data(), zip.size(), &got).ok());
    EXPECT_EQ(std::vector<unsigned char>(got.data, got.data + got.size), rom);
    // The directory's record of the ROM: its method, and its name's first
    // letter, found by the name stored in the directory.
    const auto find = [&](const std::string &text, size_t from) {
        return static_cast<size_t>(
            std::search(zip.begin() + static_cast<std::ptrdiff_t>(from), zip.end(), text.begin(), text.end()) -
            zip.begin());
    };
    const size_t directory = find(std::string("PK\x01\x02", 4), 0);
    const size_t rom_record = find(std::string("PK\x01\x02", 4), directory + 1);
    const auto changed = [&](size_t at, unsigned char value) {
        std::vector<unsigned char> z = zip;
        z[at] = value;
        return z;
    };
    // layout.xml changed, its CRC-32 made again (the first member: its
    // local header at 0, its data after its 10-byte name).
    std::vector<unsigned char> no_socket = zip;
    const size_t socket = find("rom_socket", 0);
    no_socket[socket] = 'x';
    const uint32_t layout_size = read32le(zip.data() + 22);
    const uint32_t layout_crc = crc32(no_socket.data() + 30 + 10, layout_size);
    write32le(no_socket.data() + 14, layout_crc);
    write32le(no_socket.data() + directory + 16, layout_crc);
    const size_t rom_data = find(std::string(8, '\x5A'), 0);
    const struct {
        const char *what;
        std::vector<unsigned char> zip;
        std::string problem;
    } cases[] = {
        {"not a ZIP archive", rom, "not a ZIP archive (no end record)"},
        {"too short", {1, 2, 3}, "too short for a ZIP archive"},
        {"a compressed ROM", changed(rom_record + 10, 8), "\"GAME8.BIN\" is compressed; pagesaw reads stored members"},
        {"no rom_socket", no_socket, "layout.xml names no rom_socket"},
        {"the ROM named otherwise", changed(rom_record + 46, 'X'), "no \"GAME8.BIN\" in it"},
        {"a directory past the end", changed(zip.size() - 22 + 19, 0x7F), "a ZIP directory outside the archive"},
        {"a ROM byte changed", changed(rom_data + 100, 0x5B), "\"GAME8.BIN\" fails its CRC-32 check"},
        {"an encrypted ROM", changed(rom_record + 8, 1), "\"GAME8.BIN\" is encrypted"},
        {"layout.xml changed", changed(socket, 'x'), "\"layout.xml\" fails its CRC-32 check"},
    };
    for (const auto &c : cases) {
        byte_span out{nullptr, 0};
        EXPECT_EQ(rpk_rom(c.zip.data(), c.zip.size(), &out).detail(), c.problem) << c.what;
    }
}

}   // namespace
