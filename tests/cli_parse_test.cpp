// The command line read in process: which job each form asks for, what
// goes into the request, and each mistake said as the one line it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

// Everything one call to parse_command_line gives back: the command it chose, the request it
// filled in and the problem text, which the tests expect to be empty unless the command is a
// mistake.
struct parsed {
    command what;
    request job;
    std::string problem;
};

// The vector is taken by value and lives until return, so the c_str pointers gathered below stay
// valid for the whole call.
parsed parse(std::vector<std::string> args) {
    // The program name goes in first, as a real argv has it. It must be inserted before any c_str
    // is taken, because inserting moves the strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "pagesaw");
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    // Starts from command::run, a default request and an empty problem, so a parse that leaves a
    // field untouched still leaves a known value to compare.
    parsed p{command::run, request(), ""};
    // argc counts the program name too, so {"game.ea5"} gives argc 2. The request and problem text
    // come back through the two pointers.
    p.what = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.job, &p.problem);
    return p;
}

// Each row is an argument list, the mode it should choose, the first path and how many paths
// follow it. For example, "-o out a.obj b.obj" gives a.obj as the input and one more path. When
// names come only from --disk or --cart, the input stays empty. After "--", "--list" is a path, so
// the job stays a split.
TEST(CommandLine, EachFormChoosesItsJob) {
    const struct {
        std::vector<std::string> args;
        mode job;
        std::string input;   // the first path
        size_t more;         // paths after it
    } cases[] = {
        {{"game.ea5"}, mode::split, "game.ea5", 0},
        {{"-o", "out", "a.obj", "b.obj"}, mode::split, "a.obj", 1},
        {{"--list", "GAME"}, mode::list, "GAME", 0},
        {{"--list", "--disk", "d.dsk"}, mode::list, "", 0},
        {{"--list", "--cart", "g8.bin"}, mode::list, "", 0},
        {{"--join", "out.ea5", "GAME"}, mode::join, "GAME", 0},
        {{"--join", "out.ea5", "a.obj", "b.ea5"}, mode::join, "a.obj", 1},
        {{"--join", "out.ea5", "--cart", "g8.bin"}, mode::join, "", 0},
        {{"--cart", "g8.bin", "game.obj"}, mode::cart, "game.obj", 0},
        {{"--cart", "g8.bin", "--disk", "d.dsk", "GAME"}, mode::cart, "GAME", 0},
        {{"--", "--list"}, mode::split, "--list", 0},
        {{"--list", "-n", "GAME", "-"}, mode::list, "-", 0},
    };
    for (const auto &c : cases) {
        const parsed p = parse(c.args);
        // ASSERT stops at the first row that is not run and shows its first argument with the
        // problem text, since checking its fields would say nothing.
        ASSERT_EQ(p.what, command::run) << c.args[0] << ": " << p.problem;
        EXPECT_EQ(p.job.what, c.job) << c.args[0];
        EXPECT_EQ(p.job.input, c.input) << c.args[0];
        EXPECT_EQ(p.job.more_inputs.size(), c.more) << c.args[0];
    }
}

// Each value option is given in a different form: joined with "=", glued to a short flag, or
// separate.
TEST(CommandLine, EachOptionSetsItsOwnField) {
    // Every option with a value, in every form: none falls through to
    // another's field.
    const parsed p = parse({"--output=out", "-nGAME", "--disk-size", "sssd", "--base", "0xB000", "--image", "--strict",
                            "--no-sync", "-v", "in.ea5"});
    // The first list is the same as the second plus --disk-size with no --disk, so it must be
    // refused.
    ASSERT_EQ(p.what, command::mistake) << "--disk-size without --disk";
    const parsed q =
        parse({"--output=out", "-nGAME", "--base", "0xB000", "--image", "--strict", "--no-sync", "-v", "in.ea5"});
    ASSERT_EQ(q.what, command::run) << q.problem;
    EXPECT_EQ(q.job.output, "out");
    EXPECT_EQ(q.job.name, "GAME");
    EXPECT_EQ(q.job.base, 0xB000U);
    EXPECT_TRUE(q.job.image && q.job.strict && q.job.verbose);
    // --no-sync clears sync while the other flags set theirs.
    EXPECT_FALSE(q.job.sync);
    EXPECT_EQ(q.job.disk, "");
    EXPECT_EQ(q.job.disk_size, "");
    // The short -d and the "=" form of --disk-size, with no -o, so output stays empty.
    const parsed d = parse({"-d", "d.dsk", "--disk-size=dshd", "in.ea5"});
    ASSERT_EQ(d.what, command::run) << d.problem;
    EXPECT_EQ(d.job.disk, "d.dsk");
    EXPECT_EQ(d.job.disk_size, "dshd");
    EXPECT_EQ(d.job.output, "");
}

TEST(CommandLine, BaseIsHexInEveryForm) {
    // Every form is read as hex: a leading ">", "0x" or "0X", or bare digits. So "2000" is 0x2000,
    // not decimal 2000.
    for (const char *form : {">2000", "0x2000", "0X2000", "2000"}) {
        const parsed p = parse({"--base", form, "a.obj"});
        ASSERT_EQ(p.what, command::run) << form << ": " << p.problem;
        EXPECT_EQ(p.job.base, 0x2000U) << form;
    }
    // The "=" form takes lowercase digits too: a0f0 gives 0xA0F0.
    EXPECT_EQ(parse({"--base=a0f0", "a.obj"}).job.base, 0xA0F0U);
}

// Each row gives the exact problem text expected. Rows that are not mistakes expect it to be
// empty, and an empty argument list asks for usage.
TEST(CommandLine, MistakesAreSaidInOneLine) {
    const struct {
        std::vector<std::string> args;
        command what;
        std::string problem;
    } cases[] = {
        {{}, command::usage, ""},
        {{"-h"}, command::help, ""},
        {{"--version"}, command::version, ""},
        {{"--list", "--join", "x", "GAME"}, command::mistake, "--list and --join cannot be given together"},
        // Several names on a disk: object files, told once the disk is read.
        {{"--join", "o", "--disk", "d.dsk", "A", "B"}, command::run, ""},
        {{"--cart", "g8.bin", "--output", "out", "a.obj"}, command::mistake, "--cart does not go with --output"},
        // --from is the split's: the jobs that read a disk say how.
        {{"--cart", "g8.bin", "--from", "d.dsk", "A"},
         command::mistake,
         "--cart reads names on a disk image with --disk, not --from"},
        {{"--join", "j.ea5", "--from", "d.dsk", "A"},
         command::mistake,
         "--join reads names on a disk image with --disk, not --from"},
        {{"--list", "--cart", "g8.bin", "a.obj"},
         command::mistake,
         "--cart with --list or --join reads the cartridge alone"},
        {{"--base", "12", "a.obj"}, command::run, ""},
        {{"--load", "A000", "a.bin"}, command::run, ""},
        {{"--load", "A001", "a.bin"}, command::mistake, "--load needs an even address up to >FFFE, as '>A000' or A000"},
        {{"--load", "A000", "a.bin", "b.bin"},
         command::mistake,
         "--load reads one input: a binary's bytes at one address"},
        {{"--load", "A000", "--image", "a.bin"}, command::mistake, "--load and --image cannot be given together"},
        {{"--list", "--load", "A000", "--disk", "d.dsk", "GAME"},
         command::mistake,
         "--load reads a file, not a name on a disk"},
        {{"--base", "12345", "a.obj"},
         command::mistake,
         "--base needs an even address up to >FFFE, as '>A000' or A000"},
        {{"--base", "0x", "a.obj"}, command::mistake, "--base needs an even address up to >FFFE, as '>A000' or A000"},
        {{"--base", ">A001", "a.obj"},
         command::mistake,
         "--base needs an even address up to >FFFE, as '>A000' or A000"},
        // A flag given twice is the flag (Makefiles add to a list of
        // flags); a value given twice is refused.
        {{"--strict", "--strict", "-v", "-v", "a"}, command::run, ""},
        {{"-n", "a", "--name=b", "a"}, command::mistake, "option \"--name\" given twice"},
        {{"--join", "j.ea5", "--verbose", "a"}, command::mistake, "--join does not go with --verbose"},
        // A value forgotten: the next option is not taken for it.
        {{"--join", "--cart", "g8.bin"},
         command::mistake,
         "option \"--join\" needs a value, not the option \"--cart\""},
        {{"--cart", "-n", "game", "p.obj"}, command::mistake, "option \"--cart\" needs a value, not the option \"-n\""},
        {{"--name=-x", "p.obj"}, command::run, ""},
        // Standard input once at most, and never a file to write.
        {{"-", "-"}, command::mistake, "standard input (\"-\") given twice"},
        {{"a.obj", "-", "b.obj", "-"}, command::mistake, "standard input (\"-\") given twice"},
        {{"--join", "-", "GAME"}, command::mistake, "--join needs a file, not \"-\" (standard input or output)"},
        {{"--cart", "-", "p.obj"}, command::mistake, "--cart needs a file, not \"-\" (standard input or output)"},
        {{"-o", "-", "-n", "X", "p.obj"},
         command::mistake,
         "--output needs a folder, not \"-\" (standard input or output)"},
        {{"--disk", "-", "p.obj"}, command::mistake, "--disk needs a file, not \"-\" (standard input or output)"},
    };
    for (const auto &c : cases) {
        const parsed p = parse(c.args);
        // An empty row has no first argument to show, so "(none)" stands in for c.args[0], which
        // would be out of range.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        // EXPECT, not ASSERT, so every row is checked and each failing one is reported.
        EXPECT_EQ(p.what, c.what) << shown;
        EXPECT_EQ(p.problem, c.problem) << shown;
    }
}

}   // namespace
