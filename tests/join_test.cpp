// A chain read back, on its own: the one image --join makes of it, or why
// it cannot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "join.h"
#include "split_helpers.h"

namespace {

// A file of a chain, read whole: `size` bytes of `fill` at `load`.
chain_link link_of(const std::string &name, unsigned flag, unsigned load, size_t size, unsigned char fill = 0x11) {
    chain_link link;
    link.name = name;
    link.found = true;
    link.flag = flag;
    link.load = load;
    link.length_word = static_cast<unsigned>(size);
    const std::vector<unsigned char> bytes(size, fill);
    link.set_data(bytes.data(), size);
    link.sectors = static_cast<int>((size + 6 + 255) / 256) + 1;
    return link;
}

TEST(Join, OneRunOfMemoryOrWhyNot) {
    chain_link broken = link_of("dir/GAMF", 0, 0xBFFA, 0);
    broken.problem = "missing";
    chain_read endless;
    endless.endless = true;
    endless.links = {link_of("GAME", 0xFFFF, 0xA000, 10)};
    const struct {
        const char *what;
        chain_read chain;
        std::string problem;   // "" when it joins
    } cases[] = {
        {"two files, one run",
         {{link_of("dir/GAME", 0xFFFF, 0xA000, 8186), link_of("dir/GAMF", 0, 0xBFFA, 100, 0x22)}},
         ""},
        {"a gap",
         {{link_of("GAME", 0xFFFF, 0xA000, 0x1000), link_of("GAMF", 0, 0xB100, 2)}},
         "a gap at >B000->B0FF between \"GAME\" and \"GAMF\""},
        {"an overlap",
         {{link_of("GAME", 0xFFFF, 0xA000, 0x1000), link_of("GAMF", 0, 0xAF00, 2)}},
         "an overlap at >AF00->AF01 between \"GAME\" and \"GAMF\""},
        // Object code's chains start at the entry, the workspace below it
        // after; a low + high program's high piece may come first. Neither
        // is an overlap, and neither has a flat image.
        {"an entry above the lowest byte",
         {{link_of("GAME", 0xFFFF, 0xA020, 0x100), link_of("GAMF", 0, 0xA000, 0x20)}},
         "it starts at >A020, above its lowest byte at >A000"},
        {"high memory first, then low",
         {{link_of("GAME", 0xFFFF, 0xA000, 0x100), link_of("GAMF", 0, 0x2000, 0x20)}},
         "it starts at >A000, above its lowest byte at >2000"},
        {"past >FFFF", {{link_of("GAME", 0, 0xFFF0, 0x20)}}, "\"GAME\" runs past >FFFF, to >1000F"},
        {"a later file missing", {{link_of("dir/GAME", 0xFFFF, 0xA000, 10), broken}}, "\"GAMF\": missing"},
        {"a chain that never ends", endless, "more than 64 files, none the last"},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> image;
        const outcome joined = join_chain(c.chain, &image);
        EXPECT_EQ(joined.detail(), c.problem) << c.what;
    }
    // What a chain that joins gives: flag 0, the data bytes, the first
    // file's load address, then the bytes in order.
    std::vector<unsigned char> image;
    ASSERT_TRUE(join_chain(cases[0].chain, &image).ok());
    ASSERT_EQ(image.size(), 6U + 8186 + 100);
    EXPECT_EQ(read16(image.data()), 0x0000U);
    EXPECT_EQ(read16(image.data() + 2), 8286U);
    EXPECT_EQ(read16(image.data() + 4), 0xA000U);
    EXPECT_EQ(image[6], 0x11);
    EXPECT_EQ(image[6 + 8186], 0x22);
    EXPECT_EQ(image.back(), 0x22);
}

TEST(Join, APiecesSectionsNameAGap) {
    // An ELF file's two LOAD segments, .text and .data, with room between:
    // the gap is said between the sections, not the file twice.
    const std::vector<unsigned char> text(0x27D, 0x11);
    const std::vector<unsigned char> data(0x10, 0x22);
    elf_input elf;
    elf.path = "build/two.elf";
    elf.elf.sections = {{".text", 0xA000, text.size(), text.data(), 0},
                        {".data", 0xE000, data.size(), data.data(), 1},
                        {".bss", 0xE010, 0x20, nullptr, 1}};
    program_image program;
    program.regions = {{0xA000, {text.data(), text.size()}}, {0xE000, {data.data(), data.size()}}};
    program.names = {"two.elf", "two.elf"};
    std::vector<unsigned char> image;
    EXPECT_EQ(flat_image(program, &image, {elf}).detail(), "a gap at >A27D->DFFF between .text and .data");
    // Without the sections: the pieces of one input.
    EXPECT_EQ(flat_image(program, &image).detail(), "a gap at >A27D->DFFF inside \"two.elf\"");
    // Two inputs on the same bytes: both named.
    program.regions[1].load = 0xA200;
    program.names = {"a.ea5", "b.ea5"};
    EXPECT_EQ(flat_image(program, &image, {elf}).detail(), "an overlap at >A200->A20F between \"a.ea5\" and \"b.ea5\"");
}

}   // namespace
