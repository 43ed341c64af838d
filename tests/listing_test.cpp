// The loader's verdict on a chain's files, on its own: what the listing
// and the split's warnings say of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing.h"

namespace {

TEST(Listing, WhatTheLoaderCannotLoad) {
    const struct {
        const char *what;
        std::vector<loaded_file> files;
        std::vector<std::string> problems;
        std::vector<std::string> notes;
    } cases[] = {
        {"high memory", {{"GAME", "GAME", 0xA000, 8186}, {"GAMF", "GAMF", 0xBFFA, 100}}, {}, {}},
        {"low memory up to its end", {{"LOW", "LOW", 0x2000, 0x2000}}, {}, {}},
        {"into the gap",
         {{"LOW", "LOW", 0x3000, 0x1100}},
         {"\"LOW\" puts bytes at >4000->40FF, outside expansion RAM"},
         {}},
        {"below >2000", {{"ROM", "ROM", 0x1FFE, 4}}, {"\"ROM\" puts bytes at >1FFE->1FFF, outside expansion RAM"}, {}},
        {"past >FFFF", {{"TOP", "TOP", 0xFFFE, 4}}, {"\"TOP\" runs past >FFFF, to >10001"}, {}},
        {"a name no TI disk holds",
         {{"SPACEINVADERS", "SPACEINVADERS", 0xA000, 10}},
         {"\"SPACEINVADERS\" cannot be a TI file name (more than 10 characters)"},
         {}},
    };
    for (const auto &c : cases) {
        const load_check check = check_loading(c.files);
        EXPECT_EQ(check.problems, c.problems) << c.what;
        EXPECT_EQ(check.notes, c.notes) << c.what;
    }
    // A later file over an earlier one: loaded, with a note, not a problem.
    const load_check over = check_loading({{"GAME", "GAME", 0xA000, 0x100}, {"GAMF", "GAMF", 0xA080, 0x10}});
    EXPECT_TRUE(over.problems.empty());
    ASSERT_EQ(over.notes.size(), 1U);
    EXPECT_NE(over.notes[0].find("\"GAMF\""), std::string::npos) << over.notes[0];
    EXPECT_NE(over.notes[0].find(">A080->A08F"), std::string::npos) << over.notes[0];
}

TEST(Listing, MemoryAProgramClears) {
    // .bss is not loaded, but the loader's rule holds for it all the same.
    const struct {
        const char *what;
        region cleared;
        std::vector<std::string> problems;
    } cases[] = {
        {"in low memory", {0x2100, {nullptr, 0x100}}, {}},
        {"in the gap",
         {0x3F00, {nullptr, 0x200}},
         {"\"game.elf\" clears >4000->40FF when it starts, outside expansion RAM"}},
        {"in the scratchpad's page",
         {0x1F00, {nullptr, 0x10}},
         {"\"game.elf\" clears >1F00->1F0F when it starts, outside expansion RAM"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check_cleared({c.cleared}, {"game.elf"}), c.problems) << c.what;
}

}   // namespace

TEST(Listing, AHostFilesExtensionIsNoPartOfItsTiName) {
    // As a disk manager puts "game.img" on a TI disk: GAME. The name before
    // the extension is what must be one a disk can hold.
    const struct {
        const char *name;
        bool loads;
    } cases[] = {
        {"game.img", true},
        {"fit3.tfi", true},
        {"spaceinvaders.img", false},   // 13 characters before the dot
        {".img", false},                // a dot first: no extension
    };
    for (const auto &c : cases) {
        const chain_report report =
            list_files({{c.name, "", true, last_file_flag, 0xA000, 10, 2, length_kind::data_only}}, "", {}, {});
        EXPECT_EQ(report.loads, c.loads) << c.name << "\n" << report.text;
        EXPECT_EQ(report.text.find("cannot be a TI file name") == std::string::npos, c.loads) << c.name;
    }
}
