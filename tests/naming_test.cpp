#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "naming.h"
#include "split_helpers.h"

namespace {

// The chain's stem from a path as the split takes it: the file's own name
// up to its first ".", in capitals.
std::string upper_stem(const std::string &path) {
    std::string stem = take_apart(path).stem;
    str_toupper(stem);
    return stem;
}

struct naming_case {
    const char *argument;
    int segments;
    std::vector<std::string> names;
};

// Chains as a TI programmer sees them on disk.
const naming_case chains[] = {
    {"game.ea5", 3, {"GAME", "GAMF", "GAMG"}},
    {"prog", 1, {"PROG"}},
    {"demoy.bin", 2, {"DEMOY", "DEMOZ"}},
    {"demoy.bin", 3, {"DEMOY1", "DEMOY2", "DEMOY3"}},
    {"demoz.bin", 2, {"DEMOZ1", "DEMOZ2"}},
    {"prog1.img", 3, {"PROG1", "PROG2", "PROG3"}},
    {"a.b.c", 2, {"A", "B"}},
    {"x[.bin", 1, {"X[1"}},
    {"tilde~", 1, {"TILDE~1"}},
    {"Mixed_Case.Ea5", 2, {"MIXED_CASE", "MIXED_CASF"}},
    {"prog", 9, {"PROG", "PROH", "PROI", "PROJ", "PROK", "PROL", "PROM", "PRON", "PROO"}},
    {"prog", 0, {}},
    // The folder stays as typed; only the file's own name is cut and
    // upper-cased.
    {"games/tool.ea5", 2, {"games/TOOL", "games/TOOM"}},
    {"dir.old/prog.ea5", 1, {"dir.old/PROG"}},
    {"./game.ea5", 2, {"./GAME", "./GAMF"}},
    {"../Build/out.d/demoz.bin", 2, {"../Build/out.d/DEMOZ1", "../Build/out.d/DEMOZ2"}},
    {"/tmp/x/game", 1, {"/tmp/x/GAME"}},
    {"a//b/c.d", 1, {"a//b/C"}},
    // Bytes from 0x80 up stay as they are and never draw the suffix.
    {"\xe9t\xe9.bin", 2, {"\xe9T\xe9", "\xe9T\xea"}},
    {"\x7f",
     1,
     {"\x7f"
      "1"}},
    {"\xff", 1, {"\xff"}},
#ifndef _WIN32
    // Names a POSIX file system holds as they are.
    {"prog8.img", 3, {"PROG8", "PROG9", "PROG:"}},
    {"Z", 8, {"Z", "[", "\\", "]", "^", "_", "`", "a"}},
    {"a-", 2, {"A-", "A."}},
#endif
};

// A chain's paths for the image at `path`, as a run names them: the
// folder as typed, then the names made from the file's stem.
bool segment_names(const std::string &path, int32_t segment_count, std::vector<std::string> *names) {
    if (!chain_files(upper_stem(path), segment_count, names).ok())
        return false;
    for (std::string &name : *names)
        name.insert(0, path.substr(0, folder_length(path)));
    return true;
}

bool base_name(const std::string &path, int32_t segment_count, std::string *name) {
    std::string base;
    if (!chain_base(upper_stem(path), segment_count, &base))
        return false;
    *name = path.substr(0, folder_length(path)) + base;
    return true;
}

TEST(Naming, ChainsFollowTheAdvanceAndSuffixRules) {
    for (const naming_case &c : chains) {
        std::vector<std::string> names;
        ASSERT_TRUE(segment_names(c.argument, c.segments, &names)) << c.argument;
        EXPECT_EQ(names, c.names) << c.argument << " x" << c.segments;
    }
}

TEST(Naming, UnusableNamesAreRefused) {
    const naming_case refused[] = {
        {".hidden.ea5", 1, {}},                                  // nothing before the first "."
        {"sub/.x", 2, {}},      {"sub/", 1, {}}, {".", 0, {}},   // refused even when no file is written
        {"\xfe", 3, {}},                                         // the third name would end in 0x00
        {"a-", 3, {}},                                           // "A/" would be a folder and a name
        {"-", 2, {}},                                            // "." is the folder itself
#ifdef _WIN32
        {"prog8.img", 3, {}},   // "PROG:"
        {"Z", 8, {}},           // "\\"
#endif
    };
    for (const naming_case &c : refused) {
        std::vector<std::string> names;
        EXPECT_FALSE(segment_names(c.argument, c.segments, &names)) << c.argument;
    }
}

TEST(Naming, SuffixLooksOnlyAtTheFinalName) {
    // The suffix is drawn by the byte the chain's final name ends in:
    // last byte + segments - 1, so with no segment it is one below.
    const struct {
        const char *argument;
        int segments;
        const char *base;
    } cases[] = {
        {"demo[", 0, "DEMO["},                                                    // final 'Z'
        {"demo]", 0, "DEMO]1"},                                                   // final '\\'
        {"demo|", 0, "DEMO|1"},                                                   // final '{'
        {"demo{", 0, "DEMO{"},                                                    // final 'z'
        {"demoz", 1, "DEMOZ"},  {"demo`", 1, "DEMO`1"}, {"demo_", 2, "DEMO_1"},   // final '`'
        {"demoa", 2, "DEMOA"},  {"z", 7, "Z1"},                                   // final '`'
        {"z", 8, "Z"},                                                            // final 'a'
        {"\x80", 1, "\x80"},                                                      // negative as a signed byte
        {"\xdf", 2, "\xdf"},
    };
    for (const auto &c : cases) {
        std::string name;
        ASSERT_TRUE(base_name(c.argument, c.segments, &name)) << c.argument;
        EXPECT_EQ(name, c.base) << c.argument << " x" << c.segments;
    }
}

TEST(Naming, UpperCaseTouchesOnlyAToZ) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"abcxyz", "ABCXYZ"},
        {"ABC", "ABC"},
        {"a1_b-c~", "A1_B-C~"},
        {"`{@[", "`{@["},
        {"\xe9\xe0\xff\x80", "\xe9\xe0\xff\x80"},
        {"", ""},
    };
    for (const auto &c : cases) {
        std::string s = c.in;
        str_toupper(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(Naming, FolderEndsAtTheLastSeparator) {
    EXPECT_EQ(folder_length("game.ea5"), 0u);
    EXPECT_EQ(folder_length("a/b.c/game.ea5"), 6u);
    EXPECT_EQ(folder_length("/game"), 1u);
    EXPECT_EQ(folder_length("dir/"), 4u);
#ifdef _WIN32
    EXPECT_EQ(folder_length("C:game.ea5"), 2u);
    EXPECT_EQ(folder_length("C:\\games\\game.ea5"), 9u);
    EXPECT_EQ(folder_length("games\\game.ea5"), 6u);
#else
    EXPECT_EQ(folder_length("C:game.ea5"), 0u);
    EXPECT_EQ(folder_length("games\\game.ea5"), 0u);
#endif
}

}   // namespace
