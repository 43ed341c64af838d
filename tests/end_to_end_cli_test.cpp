// End to end: the built binary in a fresh folder, checking what it
// prints, its exit status, and exactly which files stand afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

using folder = std::map<std::string, bytes>;

const char usage_text[] = "Usage:\npagesaw <ea5_file>\n";

// The usage and every job's line, as a mistake on the command line gets.
const char usage_lines[] = "Usage:\npagesaw <ea5_file>\n"
                           "pagesaw [--output DIR] [--name NAME] [--disk IMAGE] [--disk-size SIZE]\n"
                           "        [--verbose] [--strict] [--no-sync] [--base ADDR] [--image] [--load ADDR]\n"
                           "        [--entry WHERE] [--from IMAGE] [--symbols FILE] INPUT...\n"
                           "pagesaw --list [--name NAME] [--disk IMAGE] [--verbose] [--strict] [--base ADDR]\n"
                           "        [--image] [--load ADDR] [--entry WHERE] [--symbols FILE]\n"
                           "        [--cart FILE | INPUT...]\n"
                           "pagesaw --join OUT [--disk IMAGE] [--strict] [--no-sync] [--base ADDR] [--image]\n"
                           "        [--load ADDR] [--entry WHERE] [--symbols FILE] [--cart FILE | INPUT...]\n"
                           "pagesaw --cart FILE [--name NAME] [--disk IMAGE] [--strict] [--no-sync]\n"
                           "        [--base ADDR] [--image] [--load ADDR] [--entry WHERE] [--symbols FILE]\n"
                           "        INPUT...\n";

std::vector<bytes> files_of(const temp_dir &dir, const std::vector<std::string> &names) {
    std::vector<bytes> files;
    for (const std::string &name : names)
        files.push_back(read_file(dir / name));
    return files;
}

// Writes `image` as `name` in `dir` and runs pagesaw on it there.
run_result split_in(const temp_dir &dir, const std::string &name, const bytes &image) {
    write_file(dir / name, image);
    return run_pagesaw(dir.path, {name});
}

TEST(Cli, UsageForNoArgumentAndSeveralInputsRead) {
    // No argument at all: the usage and each job's line. Several are inputs, each
    // read (the first that cannot be names itself).
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, usage_lines},
        {{"a.ea5", "b.ea5"}, "Cannot open \"a.ea5\": no such file\n"},
        {{"game.ea5", "x", "y"}, "Cannot open \"x\": no such file\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        write_file(dir / "game.ea5", make_image(20006, 0xA000));
        const folder before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(snapshot(dir.path), before);
    }
}

TEST(Cli, HelpAndVersion) {
    temp_dir dir;
    for (const char *flag : {"--help", "-h"}) {
        const run_result r = run_pagesaw(dir.path, {flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(usage_text, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    const run_result r = run_pagesaw(dir.path, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "pagesaw " PAGESAW_VERSION "\n");
    EXPECT_TRUE(snapshot(dir.path).empty());

    // A file of that name is reached through its folder.
    const bytes image = make_image(100, 0xA000);
    write_file(dir / "--help", image);
    const run_result named = run_pagesaw(dir.path, {"./--help"});
    if (windows_binary()) {
        // No case on Windows: --HELP is the input itself.
        EXPECT_EQ(named.status, 1);
        EXPECT_EQ(named.out, "Segment file \"./--HELP\" would replace the input\n");
        return;
    }
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(check_chain({read_file(dir / "--HELP")}, image), "");
}

TEST(Cli, SplitsAThreeFileChainExactly) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    const run_result r = split_in(dir, "game.ea5", image);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    const std::vector<bytes> files = files_of(dir, {"GAME", "GAMF", "GAMG"});
    EXPECT_EQ(check_chain(files, image), "");
    EXPECT_EQ(snapshot(dir.path),
              (folder{{"game.ea5", image}, {"GAME", files[0]}, {"GAMF", files[1]}, {"GAMG", files[2]}}));

    // The last file, field by field: 15 sectors, 50 bytes in the last
    // one, flag 0, 3628 bytes at 0xDFF4, 206 bytes of fill.
    bytes expected("\x07TIFILES\x00\x0F\x01\x00\x32", 13);
    expected.resize(128, '\0');
    expected += bytes("\x00\x00\x0E\x2C\xDF\xF4", 6);
    expected += image.substr(6 + 2 * 8186);
    expected.resize(3968, '\0');
    EXPECT_EQ(files[2], expected);
    EXPECT_EQ(files[0].size(), 8320u);
    EXPECT_EQ(files[0].substr(128, 6), bytes("\xFF\xFF\x1F\xFA\xA0\x00", 6));
    EXPECT_EQ(files[1].substr(128, 6), bytes("\xFF\xFF\x1F\xFA\xBF\xFA", 6));
}

TEST(Cli, SampleProgramMakesAThreeFileChain) {
    temp_dir dir;
    const bytes image = read_file(PAGESAW_SAMPLE);
    const run_result r = split_in(dir, "sawdemo.ea5", image);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<bytes> files = files_of(dir, {"SAWDEMO", "SAWDEMP", "SAWDEMQ"});
    EXPECT_EQ(check_chain(files, image), "");
    EXPECT_EQ(files[0].substr(128, 6), bytes("\xFF\xFF\x1F\xFA\xA0\x00", 6));
    EXPECT_EQ(snapshot(dir.path).size(), 4u);
}

TEST(Cli, ImageOfOnlyAHeaderWritesNothing) {
    temp_dir dir;
    const bytes image = make_image(6, 0x0000);
    const run_result r = split_in(dir, "empty.ea5", image);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(dir.path), (folder{{"empty.ea5", image}}));
}

TEST(Cli, ChainGoesToTheInputsFolderAsTyped) {
    const struct {
        std::string sub;   // folder to make, relative to the run's
        std::string argument;
        std::vector<std::string> names;
    } cases[] = {
        {"games", "games/tool.ea5", {"games/TOOL", "games/TOOM"}},
        {"dir.old", "dir.old/prog.ea5", {"dir.old/PROG", "dir.old/PROH"}},
        {"", "./game.ea5", {"GAME", "GAMF"}},
        {"Build/out", "Build/out/../out/demoz.bin", {"Build/out/DEMOZ1", "Build/out/DEMOZ2"}},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        if (!c.sub.empty())
            std::filesystem::create_directories(dir / c.sub);
        const bytes image = make_image(8193, 0xA000);
        write_file(dir / c.argument, image);
        const folder before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, {c.argument});
        ASSERT_EQ(r.status, 0) << c.argument << ": " << r.out;
        folder expected = before;
        for (const auto &name : c.names)
            expected[name] = read_file(dir / name);
        EXPECT_EQ(snapshot(dir.path), expected) << c.argument;
        EXPECT_EQ(check_chain(files_of(dir, c.names), image), "") << c.argument;
    }

    // An absolute path names absolute files.
    temp_dir dir;
    const bytes image = make_image(100, 0x2000);
    write_file(dir / "abs.ea5", image);
    const run_result r = run_pagesaw("/", {dir / "abs.ea5"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(check_chain({read_file(dir / "ABS")}, image), "");
}

TEST(Cli, RefusalsPrintOneLineAndChangeNothing) {
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string out;
        bool posix_only = false;   // wine passes only UTF-8 arguments
    } cases[] = {
        {"missing", {"nothere.ea5"}, "Cannot open \"nothere.ea5\": no such file\n"},
        {"empty argument", {""}, "Cannot open \"\": no such file\n"},
        {"folder as input", {"sub"}, "Cannot read \"sub\": a folder\n"},
        {"five bytes", {"short.bin"}, "Too short for a program image: \"short.bin\"\n"},
        {"no bytes", {"nothing.bin"}, "Too short for a program image: \"nothing.bin\"\n"},
        {"ends at 0x4000", {"high.ea5"}, "Program loaded outside expansion RAM: >2000->4000 (\"high.ea5\")\n"},
        {"no name",
         {"sub/.hidden.ea5"},
         "Cannot name segment files after \"sub/.hidden.ea5\": no name before its first \".\"\n"},
        {"wraps past 0xFF",
         {"\xfe"},
         "Cannot name segment files after \"\\xFE\": its last byte would go past >FF\n",
         true},
        {"input is the first file", {"PROG"}, "Segment file \"PROG\" would replace the input\n"},
        {"linked at the second name", {"sub/tool.ea5"}, "Segment file \"sub/TOOM\" would replace the input\n"},
        {"folder at the second name", {"game.ea5"}, "Cannot write \"GAMF\": a folder\n"},
        {"missing output folder",
         {"--output", "nowhere", "game.ea5"},
         "Cannot open folder \"nowhere\": no such file or folder\n"},
    };
    for (const auto &c : cases) {
        if (c.posix_only && windows_binary())
            continue;
        temp_dir dir;
        std::filesystem::create_directories(dir / "sub");
        write_file(dir / "short.bin", bytes("\x00\x00\x00\x00\xA0", 5));
        write_file(dir / "nothing.bin", "");
        write_file(dir / "high.ea5", make_image(8199, 0x2000));
        write_file(dir / "sub/.hidden.ea5", make_image(100, 0xA000));
        write_file(dir / "\xfe", make_image(8186 * 2 + 7, 0xA000));
        write_file(dir / "PROG", make_image(8193, 0xA000));
        write_file(dir / "sub/tool.ea5", make_image(8193, 0xA000));
        ASSERT_EQ(symlink("tool.ea5", (dir / "sub/TOOM").c_str()), 0);
        write_file(dir / "game.ea5", make_image(8193, 0xA000));
        std::filesystem::create_directories(dir / "GAMF");
        write_file(dir / "GAME", "older");
        const folder before = snapshot(dir.path);

        const run_result r = run_pagesaw(dir.path, c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(snapshot(dir.path), before) << c.what;
    }
}

// A replaced file keeps its permissions (a private 0600 file stays
// private), as it keeps its owner; a file at a link's name takes them from
// the file the link leads to; a new file has a new file's.
TEST(Cli, ReplacedFilesKeepTheirPermissions) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    write_file(dir / "game.ea5", image);
    for (const char *name : {"GAME", "GAMH"})
        write_file(dir / name, std::string("older ") + name);
    chmod((dir / "GAME").c_str(), 0600);
    // A link at a name is replaced itself; what it leads to stays.
    write_file(dir / "target", "a file the link leads to");
    chmod((dir / "target").c_str(), 0604);
    ASSERT_EQ(symlink("target", (dir / "GAMG").c_str()), 0);
    run_options options;
    options.umask = 027;
    const run_result r = run_pagesaw(dir.path, {"game.ea5"}, options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(check_chain(files_of(dir, {"GAME", "GAMF", "GAMG"}), image), "");
    EXPECT_EQ(read_file(dir / "GAMH"), "older GAMH") << "not part of the chain";
    EXPECT_EQ(read_file(dir / "target"), "a file the link leads to");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "GAMG")));
    EXPECT_EQ(snapshot(dir.path).size(), 6u) << "no scratch file left";
    if (windows_binary())
        return;   // no umask there
    struct stat target;
    ASSERT_EQ(stat((dir / "target").c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 07777, 0604u) << "the link's file is left alone";
    const std::pair<const char *, unsigned> modes[] = {{"GAME", 0600u}, {"GAMF", 0640u}, {"GAMG", 0604u}};
    for (const auto &[name, mode] : modes) {
        struct stat st;
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
    }
}

TEST(Cli, AWriteThatFailsPartWayChangesNothing) {
    // Every file but the last of a chain is 8320 bytes; a file size limit
    // below that stops the first file's write part-way, at every 128-byte
    // boundary in turn. Older files stand at every name.
    const struct {
        long size;
        unsigned load;
        size_t count;
    } chains[] = {{20006, 0xA000, 3}, {65542, 0x0000, 9}};
    for (const auto &chain : chains) {
        const bytes image = make_image(chain.size, chain.load);
        const std::vector<std::string> names = chain_names(chain.count);
        for (long limit = 0; limit <= 8320 + 128; limit += 128) {
            for (const long step : {limit - 1, limit}) {
                if (step < 0)
                    continue;
                temp_dir dir;
                write_file(dir / "game.ea5", image);
                for (size_t k = 1; k < names.size(); ++k)
                    write_file(dir / names[k], "older");
                write_file(dir / "target", "older, through a link");
                ASSERT_EQ(symlink("target", (dir / "GAME").c_str()), 0);
                const folder before = snapshot(dir.path);
                run_options options;
                options.file_size_limit = step;
                const run_result r = run_pagesaw(dir.path, {"game.ea5"}, options);
                if (step >= 8320) {
                    EXPECT_EQ(r.status, 0) << step;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << step;
                // The reason is the system's: wine reports EFBIG as EINVAL.
                EXPECT_EQ(r.out.rfind("Cannot write \"GAME\": ", 0), 0u) << step;
                if (!windows_binary()) {
                    EXPECT_EQ(r.out, "Cannot write \"GAME\": too large for the file system\n") << step;
                }
                EXPECT_EQ(snapshot(dir.path), before) << step;
            }
        }
    }
}

TEST(Cli, PipeAsInputIsReadToItsEnd) {
    if (windows_binary())
        GTEST_SKIP() << "no named pipes in a Windows folder";
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    ASSERT_EQ(mkfifo((dir / "pipe.ea5").c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Write in small pieces, as a pipeline would.
        FILE *f = fopen((dir / "pipe.ea5").c_str(), "wb");
        for (size_t at = 0; f != nullptr && at < image.size(); at += 1000)
            fwrite(image.data() + at, 1, std::min<size_t>(1000, image.size() - at), f);
        _exit(f != nullptr && fclose(f) == 0 ? 0 : 1);
    }
    const run_result r = run_pagesaw(dir.path, {"pipe.ea5"});
    int wstatus = 0;
    waitpid(writer, &wstatus, 0);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(check_chain(files_of(dir, {"PIPE", "PIPF", "PIPG"}), image), "");
}

#ifndef PAGESAW_SANITIZED
struct peak {
    long run_kib;        // the command's peak resident memory
    long launcher_kib;   // the launcher's own, which the figure includes
    int status;
};

// Peak memory of pagesaw with `args` in `cwd`, through the small launcher.
peak measure_peak(const std::string &cwd, const std::vector<std::string> &args) {
    run_options options;
    options.launcher = PAGESAW_RSS_PROBE;
    const run_result r = run_pagesaw(cwd, args, options);
    peak result{-1, -1, -1};
    std::sscanf(r.out.c_str(), "%ld %ld %d", &result.run_kib, &result.launcher_kib, &result.status);
    return result;
}

TEST(Cli, LargestRunStaysWithinTwoMegabytesOfStartUp) {
    if (windows_binary())
        GTEST_SKIP() << "under wine this would measure wine";
    temp_dir dir;
    write_file(dir / "big.ea5", make_image(65542, 0x0000));
    const peak baseline = measure_peak(dir.path, {"--version"});
    const peak fresh = measure_peak(dir.path, {"big.ea5"});
    const peak replacing = measure_peak(dir.path, {"big.ea5"});
    ASSERT_EQ(baseline.status, 0);
    ASSERT_EQ(fresh.status, 0);
    ASSERT_EQ(replacing.status, 0);
    // A figure is the larger of the run's own peak and what it inherited
    // from the launcher, so the launcher's pages above the start-up
    // figure could hide that much growth: count them against the bound.
    const long hidden = std::max(0L, baseline.launcher_kib - baseline.run_kib);
    for (const peak &run : {fresh, replacing})
        EXPECT_LT(run.run_kib - baseline.run_kib + hidden, 2048)
            << "start-up " << baseline.run_kib << " KiB, run " << run.run_kib << " KiB, launcher "
            << baseline.launcher_kib << " KiB";
}

TEST(Cli, ManyInputsOfOneChainStayInBoundedMemory) {
    if (windows_binary())
        GTEST_SKIP() << "under wine this would measure wine";
    // A chain of 64 raw segment files, as an assembler writes one: c.i0,
    // c.i1 ... c.io, 200 bytes each.
    temp_dir dir;
    std::vector<std::string> names;
    for (int k = 0; k < 64; ++k) {
        names.push_back("c.i" + std::string(1, static_cast<char>('0' + k)));
        bytes file = make_image(206, 0xA000 + 200 * static_cast<unsigned>(k), static_cast<unsigned>(k));
        file[0] = file[1] = k == 63 ? '\0' : '\xFF';
        file[2] = 0;
        file[3] = static_cast<char>(200);
        write_file(dir / names.back(), file);
    }
    // The whole chain named file by file: the program once.
    std::vector<std::string> once = {"-o", "out", "-n", "x"};
    once.insert(once.end(), names.begin(), names.end());
    std::filesystem::create_directories(dir / "out");
    const peak whole = measure_peak(dir.path, once);
    EXPECT_EQ(whole.status, 0);
    // 256 inputs naming it four times over: refused as given twice.
    std::vector<std::string> many;
    for (int round = 0; round < 4; ++round)
        many.insert(many.end(), names.begin(), names.end());
    const peak repeated = measure_peak(dir.path, many);
    EXPECT_EQ(repeated.status, 1);
    for (const peak &run : {whole, repeated})
        EXPECT_LT(run.run_kib, 64 * 1024) << "KiB";
    const run_result said = run_pagesaw(dir.path, many);
    EXPECT_EQ(said.out, "\"c.i0\" is given twice\n");
}


// A run of inputs that take more than a run reads together: refused,
// naming the first input (its name starts with `first`) that passes the
// bound, and within bounded memory itself.
void expect_too_large_together(const temp_dir &dir, const std::vector<std::string> &args, const std::string &first) {
    const peak run = measure_peak(dir.path, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.run_kib, 64 * 1024) << "KiB";
    const run_result said = run_pagesaw(dir.path, args);
    EXPECT_TRUE(said.out.rfind("The inputs up to \"" + first, 0) == 0 &&
                said.out.find("\" are larger than 40 MB together\n") != std::string::npos)
        << said.out;
}
TEST(Cli, ManyChainsAsInputsStayInBoundedMemory) {
    if (windows_binary())
        GTEST_SKIP() << "under wine this would measure wine";
    // 16 inputs, each the first file of a chain of 64 files of 64 KB
    // behind TIFILES headers: 64 MB in all. The files the chains read count
    // toward what a run reads, each held once: refused, within bounds.
    temp_dir dir;
    std::vector<std::string> firsts;
    const size_t content = 6 + 65000;
    const size_t sectors = (content + 255) / 256;
    for (int c = 0; c < 16; ++c) {
        const std::string stem = "c" + std::string(1, static_cast<char>('a' + c));
        for (int k = 0; k < 64; ++k) {
            bytes file(128 + sectors * 256, static_cast<char>(k));
            file.replace(0, 128, bytes(128, '\0'));
            file.replace(0, 8, "\x07TIFILES");
            file[8] = static_cast<char>(sectors >> 8);
            file[9] = static_cast<char>(sectors & 0xFF);
            file[10] = 1;
            file[12] = static_cast<char>(content % 256);
            file[128] = file[129] = k == 63 ? '\0' : '\xFF';
            file[130] = static_cast<char>(65000 >> 8);
            file[131] = static_cast<char>(65000 & 0xFF);
            file[132] = file[133] = 0;
            write_file(dir / (stem + std::string(1, static_cast<char>('0' + k))), file);
        }
        firsts.push_back(stem + "0");
    }
    std::vector<std::string> args = {"--list"};
    args.insert(args.end(), firsts.begin(), firsts.end());
    expect_too_large_together(dir, args, "c");
}

TEST(Cli, ManyLargeInputsAreRefusedInBoundedMemory) {
    if (windows_binary())
        GTEST_SKIP() << "under wine this would measure wine";
    // 100 files of object code's start and 500 KB of records each: read
    // together, they would pass what a run takes.
    temp_dir dir;
    std::vector<std::string> args;
    for (int k = 0; k < 100; ++k) {
        const std::string name = "o" + std::to_string(k) + ".obj";
        bytes text = "00000PROG" + std::to_string(k) + "   ";
        text.resize(500 * 1024, 'B');
        write_file(dir / name, text);
        args.push_back(name);
    }
    expect_too_large_together(dir, args, "o");
}

// The bytes this process and the children it reaped have read
// (/proc/self/io's rchar), or -1 where there is no such file.
long long bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST(Cli, HugeInputIsRefusedAtOnceInBoundedMemory) {
    temp_dir dir;
    {
        FILE *f = fopen((dir / "huge.ea5").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite("\xFF\xFF\x00\x00\x00\x00", 1, 6, f);
        fclose(f);
    }
    ASSERT_EQ(truncate((dir / "huge.ea5").c_str(), 3LL << 30), 0);
    run_options options;
    if (!windows_binary())   // wine itself needs more address space
        options.address_space = 512L << 20;
    // What the run read: a reaped child's reads count in its parent's
    // /proc/self/io (Linux), beside the little this process reads of its
    // pipes. Bounded by what a run reads of any input, not the 3 GiB.
    const long long before = bytes_read_so_far();
    const run_result r = run_pagesaw(dir.path, {"huge.ea5"}, options);
    const long long read = bytes_read_so_far() - before;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Program loaded outside expansion RAM: >0000 past >FFFF (\"huge.ea5\")\n");
    if (!windows_binary() && before >= 0) {
        EXPECT_GT(read, 0);
        EXPECT_LT(read, 4LL << 20) << "bytes read";
    }
    // Not a snapshot: that would read the 3 GiB back.
    const auto entries = std::filesystem::directory_iterator(dir.path);
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}
#endif

TEST(Cli, WindowsFoldersDrivesAndNames) {
    if (!windows_binary())
        GTEST_SKIP() << "for the Windows build";
    temp_dir dir;
    std::filesystem::create_directories(dir / "games");
    const bytes image = make_image(8193, 0xA000);
    write_file(dir / "games/tool.ea5", image);
    write_file(dir / "game.ea5", image);

    // The folder ends after the last "\\" too, and after a drive's ":".
    std::string windows_dir = "Z:" + dir.path;
    std::replace(windows_dir.begin(), windows_dir.end(), '/', '\\');
    const struct {
        std::string argument;
        std::vector<std::string> files;   // as seen from here
    } chains[] = {
        {"games\\tool.ea5", {"games/TOOL", "games/TOOM"}},
        {"Z:game.ea5", {"GAME", "GAMF"}},
        {windows_dir + "\\game.ea5", {"GAME", "GAMF"}},
    };
    for (const auto &c : chains) {
        const run_result r = run_pagesaw(dir.path, {c.argument});
        ASSERT_EQ(r.status, 0) << c.argument << ": " << r.out;
        EXPECT_EQ(check_chain(files_of(dir, c.files), image), "") << c.argument;
        for (const std::string &file : c.files)
            std::filesystem::remove(dir / file);
    }
    EXPECT_EQ(snapshot(dir.path).size(), 3u) << "games, its tool.ea5, game.ea5";

    // Names Windows cannot hold are refused before anything is written,
    // and a name that differs from the input only in case is the input.
    write_file(dir / "prog8.img", make_image(8186 * 2 + 7, 0xA000));
    write_file(dir / "Z", make_image(8186 * 7 + 7, 0x0000));
    write_file(dir / "a-", image);
    write_file(dir / "nuk.ea5", image);
    write_file(dir / "prog", image);
    const struct {
        const char *argument;
        std::string out;
    } refusals[] = {
        {"prog8.img", "Cannot name segment files after \"prog8.img\": \"PROG:\": a byte Windows does not allow\n"},
        {"Z", "Cannot name segment files after \"Z\": \"\\\": a byte Windows does not allow\n"},
        {"a-", "Cannot name segment files after \"a-\": \"A.\": Windows drops its final dot or space\n"},
        {"nuk.ea5", "Cannot name segment files after \"nuk.ea5\": \"NUL\": a device on Windows\n"},
        {"prog", "Segment file \"PROG\" would replace the input\n"},
    };
    const folder before = snapshot(dir.path);
    for (const auto &c : refusals) {
        const run_result r = run_pagesaw(dir.path, {c.argument});
        EXPECT_EQ(r.status, 1) << c.argument;
        EXPECT_EQ(r.out, c.out) << c.argument;
        EXPECT_EQ(snapshot(dir.path), before) << c.argument;
    }
}

}   // namespace

namespace {

using folder = std::map<std::string, bytes>;


TEST(Options, OutputAndNameInEveryForm) {
    const bytes image = make_image(20006, 0xA000);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files;   // as seen from the run's folder
    } cases[] = {
        {{"--output", "out", "game.ea5"}, {"out/GAME", "out/GAMF", "out/GAMG"}},
        {{"--output=out/", "game.ea5"}, {"out/GAME", "out/GAMF", "out/GAMG"}},
        {{"-o", "out", "game.ea5"}, {"out/GAME", "out/GAMF", "out/GAMG"}},
        {{"-oout", "game.ea5"}, {"out/GAME", "out/GAMF", "out/GAMG"}},
        {{"--name", "quiz-2", "game.ea5"}, {"QUIZ-2", "QUIZ-3", "QUIZ-4"}},
        {{"-n", "demoy", "game.ea5"}, {"DEMOY1", "DEMOY2", "DEMOY3"}},
        {{"--name=ab", "--output", "out", "--", "game.ea5"}, {"out/AB", "out/AC", "out/AD"}},
        {{"game.ea5", "-n", "x"}, {"X", "Y", "Z"}},
        {{"--", "-game.ea5"}, {"-GAME", "-GAMF", "-GAMG"}},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        std::filesystem::create_directories(dir / "out");
        write_file(dir / "game.ea5", image);
        write_file(dir / "-game.ea5", image);
        const folder before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, c.args);
        const std::string what = c.args[0] + " " + c.args[1];
        ASSERT_EQ(r.status, 0) << what << ": " << r.out;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "") << what;
        folder expected = before;
        for (const std::string &file : c.files)
            expected[file] = read_file(dir / file);
        EXPECT_EQ(snapshot(dir.path), expected) << what;
        EXPECT_EQ(check_chain(files_of(dir, c.files), image), "") << what;
    }
}

TEST(Options, MistakesPrintTheUsageLines) {
    const struct {
        std::vector<std::string> args;
        std::string first_line;   // before the usage lines, "" for none
    } cases[] = {
        {{"--output", "out"}, "pagesaw: no image to split\n"},
        {{"-v"}, "pagesaw: no image to split\n"},
        {{"--list"}, "pagesaw: --list needs the first file of a chain\n"},
        {{"--join", "out.ea5"}, "pagesaw: --join needs the first file of a chain\n"},
        {{"--cart", "g8.bin", "--output", "out", "game.ea5"}, "pagesaw: --cart does not go with --output\n"},
        {{"--join", "out.ea5", "-n", "x", "game.ea5"}, "pagesaw: --join does not go with --name\n"},
        {{"--base", ">A001", "game.ea5"}, "pagesaw: --base needs an even address up to >FFFE, as '>A000' or A000\n"},
        {{"--name=", "game.ea5"}, "pagesaw: --name needs a name\n"},
        {{"--frobnicate", "game.ea5"}, "pagesaw: unknown option \"--frobnicate\"\n"},
        {{"-x", "game.ea5"}, "pagesaw: unknown option \"-x\"\n"},
        {{"game.ea5", "--output"}, "pagesaw: option \"--output\" needs a value\n"},
        {{"--disk", "d.dsk", "--output", "out", "game.ea5"}, "pagesaw: --disk and --output cannot be given together\n"},
        {{"--disk-size", "dsdd", "game.ea5"}, "pagesaw: --disk-size goes with --disk\n"},
        {{"--disk", "d.dsk", "--disk-size", "huge", "game.ea5"},
         "pagesaw: no disk size \"huge\": sectors 360 640 720 1280 1440 1600, sssd ... dshd\n"},
        {{"-n", "a", "-n", "b", "game.ea5"}, "pagesaw: option \"--name\" given twice\n"},
        {{"--output=", "game.ea5"}, "pagesaw: --output needs a folder\n"},
        {{"--list", "--no-sync", "GAME"}, "pagesaw: --list does not go with --no-sync\n"},
        {{"--no-sync=yes", "game.ea5"}, "pagesaw: unknown option \"--no-sync=yes\"\n"},
        {{"--cart", "g8.bin", "--disk", "d.dsk"}, "pagesaw: --cart --disk needs the name of a chain on the disk\n"},
        {{"--entry", ">A001", "game.ea5"}, "pagesaw: --entry needs an even address up to >FFFE, as '>A000'\n"},
        {{"--entry", "TOOLONG", "game.ea5"},
         "pagesaw: --entry needs a DEF name of at most 6 characters, or an address\n"},
        {{"--entry=", "game.ea5"}, "pagesaw: --entry needs a DEF name or an address\n"},
        {{"--list", "--cart", "g8.bin", "--entry", "START"},
         "pagesaw: --cart with --list or --join reads the cartridge alone\n"},
        {{"--from", "d.dsk", "--load", ">A000", "GAME"},
         "pagesaw: --from reads names on a disk image, not with --load\n"},
        {{"--list", "--from", "d.dsk", "GAME"},
         "pagesaw: --list reads names on a disk image with --disk, not --from\n"},
        {{"--from", "-", "GAME"}, "pagesaw: --from needs a file, not \"-\" (standard input or output)\n"},
        // Bytes a terminal cannot show, from the command line too.
        {{"--\033[31mred", "game.ea5"}, "pagesaw: unknown option \"--\\x1B[31mred\"\n"},
        {{"--disk", "d.dsk", "--disk-size", "\x7f", "game.ea5"},
         "pagesaw: no disk size \"\\x7F\": sectors 360 640 720 1280 1440 1600, sssd ... dshd\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        std::filesystem::create_directories(dir / "out");
        write_file(dir / "game.ea5", make_image(20006, 0xA000));
        const folder before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, c.first_line + usage_lines) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(snapshot(dir.path), before) << c.args[0];
    }
}

TEST(Options, NamesATiDiskCannotHoldAreWarnedAbout) {
    const struct {
        std::string argument;
        long size;
        std::string warning;   // "" for none
    } cases[] = {
        // Every name the TI cannot load is named, once.
        {"spaceinvaders.ea5", 20006,
         "pagesaw: warning: \"SPACEINVADERS\" cannot be a TI file name (more than 10 characters)\n"
         "pagesaw: warning: \"SPACEINVADERT\" cannot be a TI file name (more than 10 characters)\n"
         "pagesaw: warning: \"SPACEINVADERU\" cannot be a TI file name (more than 10 characters)\n"},
        {"my game.ea5", 100, "pagesaw: warning: \"MY GAME\" cannot be a TI file name (a space)\n"},
        {"tenletters.ea5", 100, ""},
        {"elevenchars.ea5", 6, ""},   // no files, no names
        {"quiz.ea5", 20006, ""},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        write_file(dir / c.argument, make_image(c.size, c.size == 6 ? 0xA001 : 0xA000));
        const run_result r = run_pagesaw(dir.path, {c.argument});
        EXPECT_EQ(r.status, 0) << c.argument << ": " << r.out;
        EXPECT_EQ(r.out, "") << c.argument;
        EXPECT_EQ(r.err, c.warning) << c.argument;
    }
}

}   // namespace

namespace {

// A segment file; `counts_header` puts the six header bytes into the
// length word too, as the E/A SAVE utility does.
bytes segment_file_of(unsigned flag, unsigned load, const bytes &data, bool counts_header) {
    const size_t total = data.size() + 6;
    const size_t sectors = (total + 255) / 256;
    bytes file("\x07TIFILES", 8);
    file += static_cast<char>(sectors >> 8);
    file += static_cast<char>(sectors & 0xFF);
    file += '\x01';
    file += '\0';
    file += static_cast<char>(total % 256);
    file.resize(128, '\0');
    const unsigned length = static_cast<unsigned>(data.size() + (counts_header ? 6 : 0));
    for (const unsigned w : {flag, length, load}) {
        file += static_cast<char>(w >> 8);
        file += static_cast<char>(w & 0xFF);
    }
    file += data;
    file.resize(128 + sectors * 256, '\0');
    return file;
}

// Splits `image` as game.ea5 in `dir`; the chain's names.
std::vector<std::string> split_game(const temp_dir &dir, const bytes &image) {
    write_file(dir / "game.ea5", image);
    const run_result r = run_pagesaw(dir.path, {"game.ea5"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> names;
    for (const std::string &name : chain_names(9))
        if (std::filesystem::exists(dir / name))
            names.push_back(name);
    return names;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(Chains, JoinRoundTripsEverySizeClass) {
    const struct {
        long size;
        unsigned load;
        bool loads;   // --list says it loads
    } images[] = {{7, 0xA000, true},    {8192, 0xA000, true},  {8193, 0xA000, true},  {20006, 0xA000, true},
                  {8198, 0x2000, true}, {24582, 0xA000, true}, {65542, 0x0000, false}};
    for (const auto &c : images) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes at " + std::to_string(c.load));
        temp_dir dir;
        const bytes image = make_image(c.size, c.load);
        const std::vector<std::string> names = split_game(dir, image);
        const run_result listed = run_pagesaw(dir.path, {"--list", "GAME"});
        EXPECT_EQ(listed.status, c.loads ? 0 : 1) << listed.out;
        EXPECT_TRUE(has(listed.out, c.loads ? "type DSK1.GAME\n" : "outside expansion RAM")) << listed.out;
        for (const std::string &name : names)
            EXPECT_TRUE(has(listed.out, "\n" + name + " ")) << name;

        const run_result joined = run_pagesaw(dir.path, {"--join", "x.ea5", "GAME"});
        ASSERT_EQ(joined.status, 0) << joined.out;
        EXPECT_EQ(joined.out, "");
        const bytes x = read_file(dir / "x.ea5");
        EXPECT_EQ(x.substr(4), image.substr(4)) << "load address and data";
        const long length = std::min(c.size - 6, 0xFFFFL);   // 0xFFFF when more than fit
        EXPECT_EQ(x.substr(0, 4),
                  bytes("\0\0", 2) + static_cast<char>(length >> 8 & 0xFF) + static_cast<char>(length & 0xFF))
            << "flag 0, then the data bytes";
        // x.ea5 splits back into the same files, named after x.
        ASSERT_EQ(run_pagesaw(dir.path, {"x.ea5"}).status, 0);
        for (size_t k = 0; k < names.size(); ++k) {
            std::string x_name = "X";
            x_name.back() = static_cast<char>('X' + k);
            if (names.size() > 3)
                x_name = "X1", x_name.back() = static_cast<char>('1' + k);
            EXPECT_EQ(read_file(dir / x_name), read_file(dir / names[k])) << x_name;
        }
    }
}

TEST(Chains, TheOtherLengthConventionIsRead) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    const bytes data = image.substr(6);
    // Pieces of 8186 bytes whose length words count the header: the loader
    // copies 6 bytes more, which the next file overwrites.
    write_file(dir / "SAVE", segment_file_of(0xFFFF, 0xA000, data.substr(0, 8186), true));
    write_file(dir / "SAVF", segment_file_of(0xFFFF, 0xBFFA, data.substr(8186, 8186), true));
    write_file(dir / "SAVG", segment_file_of(0x0000, 0xDFF4, data.substr(2 * 8186), true));
    const run_result listed = run_pagesaw(dir.path, {"--list", "SAVE"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "SAVE        >FFFF  >A000->BFF9    8186       33  counts the header\n")) << listed.out;
    EXPECT_TRUE(has(listed.out, "type DSK1.SAVE\n"));
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "joined.ea5", "SAVE"}).status, 0);
    EXPECT_EQ(read_file(dir / "joined.ea5").substr(4), image.substr(4));
}

TEST(Chains, BrokenChainsAreNamedAndNotJoined) {
    const bytes a = make_image(8192, 0xA000, 1).substr(6);   // 8186 bytes
    const bytes b = make_image(1006, 0xA000, 2).substr(6);   // 1000 bytes
    const struct {
        const char *what;
        std::vector<std::pair<std::string, bytes>> files;
        std::string listed;   // a line the listing has, where the problem is said once
        std::string joined;   // the join refusal, "" when it joins
    } cases[] = {
        {"missing middle file",
         {{"BRKA", segment_file_of(0xFFFF, 0xA000, a, false)}, {"BRKC", segment_file_of(0, 0xDFF4, b, false)}},
         "\nBRKB        missing (the file before says more follow)\n",
         "Cannot join \"BRKA\": \"BRKB\": missing\n"},
        {"truncated file",
         {{"BRKA", segment_file_of(0, 0xA000, a, false).substr(0, 4000)}},
         "\nBRKA        header says 32 sectors, holds 3872 bytes\n",
         "Cannot join \"BRKA\": header says 32 sectors, holds 3872 bytes\n"},
        {"length beyond the file",
         {{"BRKA",
           [&] {
               bytes f = segment_file_of(0, 0xA000, b, false);
               f[130] = '\x10';   // 0x10E8: 4328 bytes
               return f;
           }()}},
         "\nBRKA        length word 4328 > 1000 data bytes\n",
         "Cannot join \"BRKA\": length word 4328 > 1000 data bytes\n"},
        {"not a PROGRAM file",
         {{"BRKA",
           [&] {
               bytes f = segment_file_of(0, 0xA000, b, false);
               f[10] = '\x80';
               return f;
           }()}},
         "\nBRKA        not a PROGRAM file\n",
         "Cannot join \"BRKA\": not a PROGRAM file\n"},
        {"a gap",
         {{"BRKA", segment_file_of(0xFFFF, 0xA000, a, false)}, {"BRKB", segment_file_of(0, 0xE000, b, false)}},
         "",
         "Cannot join: a gap at >BFFA->DFFF between \"BRKA\" and \"BRKB\"\n"},
        // An overlap loads (the later bytes stay): a note, not a problem.
        {"an overlap",
         {{"BRKA", segment_file_of(0xFFFF, 0xA000, a, false)}, {"BRKB", segment_file_of(0, 0xBF00, b, false)}},
         "\nnote: \"BRKB\" loads over \"BRKA\" at >BF00->BFF9; the later bytes stay\nLoads and starts at >A000",
         "Cannot join: an overlap at >BF00->BFF9 between \"BRKA\" and \"BRKB\"\n"},
        {"past >FFFF",
         {{"BRKA", segment_file_of(0, 0xFF00, b, false)}},
         "\nBRKA        >0000  >FF00->102E7   1000        5  data bytes\n",
         "Cannot join: \"BRKA\" runs past >FFFF, to >102E7\n"},
        {"bytes at >8000",
         {{"BRKA", segment_file_of(0, 0x8000, b, false)}},
         "problem: \"BRKA\" puts bytes at >8000->83E7, outside expansion RAM\n",
         ""},
        {"a name a TI cannot hold",
         {{"BROKENCHAIN", segment_file_of(0, 0xA000, b, false)}},
         "problem: \"BROKENCHAIN\" cannot be a TI file name (more than 10 characters)\n",
         ""},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        for (const auto &file : c.files)
            if (!file.first.empty())
                write_file(dir / file.first, file.second);
        const std::string first = c.files.back().first.empty() ? "NOSUCH" : c.files.front().first;
        const run_result listed = run_pagesaw(dir.path, {"--list", first});
        const bool loads = c.listed.empty() || has(c.listed, "Loads");
        EXPECT_EQ(listed.status, loads ? 0 : 1) << c.what << "\n" << listed.out;
        EXPECT_TRUE(has(listed.out, c.listed)) << c.what << ":\n" << listed.out;
        EXPECT_TRUE(has(listed.out, loads ? "\nLoads and starts at " : "\nWill not load.\n")) << c.what;
        // Each problem is said once; no memory map when no file was read.
        const size_t said = c.listed.find_first_not_of(" \n", c.listed.find(' ', 1));
        if (!loads && said != std::string::npos) {
            const std::string fact = c.listed.substr(said, c.listed.find('\n', said) - said);
            EXPECT_EQ(listed.out.find(fact), listed.out.rfind(fact)) << c.what << ": said twice\n" << listed.out;
        }
        const std::string unread[] = {"truncated file", "length beyond the file", "not a PROGRAM file"};
        const bool none_read = std::find(std::begin(unread), std::end(unread), c.what) != std::end(unread);
        EXPECT_EQ(has(listed.out, "Memory, 1 KB"), !none_read) << c.what;
        const run_result joined = run_pagesaw(dir.path, {"--join", "out.ea5", first});
        if (c.joined.empty()) {
            EXPECT_EQ(joined.status, 0) << c.what << ": " << joined.out;   // where it lies is --list's concern
            continue;
        }
        EXPECT_EQ(joined.status, 1) << c.what;
        EXPECT_TRUE(c.joined.back() == '\n' ? joined.out == c.joined : has(joined.out, c.joined))
            << c.what << ": " << joined.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.ea5")) << c.what;
    }
    // No first file at all: said as the split says it.
    temp_dir dir;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--list", "NOSUCH"}, std::vector<std::string>{"--join", "out.ea5", "NOSUCH"}}) {
        const run_result r = run_pagesaw(dir.path, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Cannot open \"NOSUCH\": no such file\n") << args[0];
        EXPECT_TRUE(snapshot(dir.path).empty());
    }
}

TEST(Chains, AChainThatNeverEndsStops) {
    if (windows_binary())
        GTEST_SKIP() << "the names run through \":\", a drive on Windows";
    temp_dir dir;
    const bytes b = make_image(106, 0xA000, 3).substr(6);
    for (int k = 0; k < 70; ++k)
        write_file(dir / (std::string("L") + static_cast<char>('0' + k)),
                   segment_file_of(0xFFFF, 0xA000 + 100 * static_cast<unsigned>(k), b, false));
    const run_result listed = run_pagesaw(dir.path, {"--list", "L0"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_TRUE(has(listed.out, "problem: more than 64 files, none the last\n")) << listed.out;
    const run_result joined = run_pagesaw(dir.path, {"--join", "x", "L0"});
    EXPECT_EQ(joined.out, "Cannot join \"L0\": more than 64 files, none the last\n");
}

TEST(Chains, WrappedInputAndVerbose) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    const std::vector<std::string> names = split_game(dir, image);
    // A whole image behind a TIFILES header, as disk managers export it.
    write_file(dir / "wrapped.tfi", segment_file_of(0, 0xA000, image.substr(6), false));
    const run_result wrapped = run_pagesaw(dir.path, {"-v", "--name", "w", "wrapped.tfi"});
    ASSERT_EQ(wrapped.status, 0) << wrapped.out;
    for (size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(read_file(dir / std::string(1, static_cast<char>('W' + k))), read_file(dir / names[k]));
    EXPECT_TRUE(has(wrapped.out, "type DSK1.W\n")) << wrapped.out;
    EXPECT_TRUE(has(wrapped.out, "\nX           >FFFF  >BFFA->DFF3    8186       33  data bytes\n")) << wrapped.out;
    // A first file is the whole chain, cut again under the new name; a
    // later one, the last one too, is a part, and the first is named.
    const run_result last = run_pagesaw(dir.path, {"-n", "last", "GAMG"});
    EXPECT_EQ(last.status, 1);
    EXPECT_EQ(last.out, "\"GAMG\" is file 3 of a chain; give its first file, \"GAME\"\n");
    const run_result whole = run_pagesaw(dir.path, {"-n", "whole", "GAME"});
    ASSERT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(check_chain(files_of(dir, {"WHOLE", "WHOLF", "WHOLG"}), image), "");
    const run_result itself = run_pagesaw(dir.path, {"GAME"});
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.out, "Segment file \"GAME\" would replace the input\n");
    const run_result piece = run_pagesaw(dir.path, {"-n", "part", "GAMF"});
    EXPECT_EQ(piece.status, 1);
    EXPECT_EQ(piece.out, "\"GAMF\" is file 2 of a chain; give its first file, \"GAME\"\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--join", "back.ea5", "GAMG"}, std::vector<std::string>{"--list", "GAMG"}}) {
        const run_result named = run_pagesaw(dir.path, args);
        EXPECT_EQ(named.status, 1) << args[0];
        EXPECT_EQ(named.out, "\"GAMG\" is file 3 of a chain; give its first file, \"GAME\"\n") << args[0];
    }
    write_file(dir / "short.tfi", segment_file_of(0, 0xA000, image.substr(6), false).substr(0, 300));
    const run_result broken = run_pagesaw(dir.path, {"short.tfi"});
    EXPECT_EQ(broken.out, "TIFILES file \"short.tfi\": header says 79 sectors, holds 172 bytes\n");
}

}   // namespace

namespace {

// Runs pagesaw through the shell, for what a test cannot set up through
// run_pagesaw: standard output on /dev/full or closed.
run_result shell_run(const temp_dir &dir, const std::string &line) {
    run_options options;
    options.launcher = "/bin/sh";
    options.launcher_args = {"-c", line};
    return run_pagesaw(dir.path, {}, options);
}

TEST(Promises, WhatCannotBePrintedIsAFailure) {
    if (windows_binary())
        GTEST_SKIP() << "needs /dev/full and a POSIX shell";
    temp_dir dir;
    split_game(dir, make_image(20006, 0xA000));
    const struct {
        const char *line;
        std::string err;
    } cases[] = {
        {"\"$0\" --list GAME > /dev/full", "pagesaw: the listing could not be printed\n"},
        {"\"$0\" --list GAME >&-", "pagesaw: the listing could not be printed\n"},
        {"\"$0\" -v -o out game.ea5 > /dev/full",
         "pagesaw: the chain is written, but its listing could not be printed\n"},
    };
    std::filesystem::create_directories(dir / "out");
    for (const auto &c : cases) {
        const run_result r = shell_run(dir, c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
    }
    EXPECT_EQ(check_chain(files_of(dir, {"out/GAME", "out/GAMF", "out/GAMG"}), make_image(20006, 0xA000)), "")
        << "the chain stands, as the message says";
    // A listing that is printed whole still exits as before.
    EXPECT_EQ(shell_run(dir, "\"$0\" --list GAME > /dev/null").status, 0);
    // Standard output is a pipe here: /dev/stdout is no file to replace,
    // and the message says so rather than blaming a link.
    const run_result piped = run_pagesaw(dir.path, {"--join", "/dev/stdout", "GAME"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "Cannot write \"/dev/stdout\": not a regular file\n");
}

TEST(Promises, ReadsNeverWaitOnAFifoAndTakePlainFilesOnly) {
    if (windows_binary())
        GTEST_SKIP() << "no FIFOs there";
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    split_game(dir, image);
    ASSERT_EQ(mkfifo((dir / "f.dsk").c_str(), 0644), 0);
    std::filesystem::remove(dir / "GAMF");
    ASSERT_EQ(mkfifo((dir / "GAMF").c_str(), 0644), 0);
    const struct {
        std::vector<std::string> args;
        std::string out;   // its last line
    } cases[] = {
        {{"--list", "--disk", "f.dsk", "GAME"}, "Cannot read \"f.dsk\": not a regular file\n"},
        {{"--join", "x.ea5", "--disk", "f.dsk", "GAME"}, "Cannot read \"f.dsk\": not a regular file\n"},
        {{"--disk", "f.dsk", "game.ea5"}, "Cannot write \"f.dsk\": not a regular file\n"},
        {{"--list", "GAME"}, "\nGAMF        not a regular file\nMemory"},
        {{"--join", "x.ea5", "GAME"}, "Cannot join \"GAME\": \"GAMF\": not a regular file\n"},
    };
    for (const auto &c : cases) {
        const run_result r = run_pagesaw(dir.path, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_TRUE(has(r.out, c.out)) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.ea5"));
}

TEST(Promises, NoNameFollowsALastByteOfFF) {
    if (windows_binary())
        GTEST_SKIP() << "names with bytes from 0x80 up are code page names there";
    // G\xFE and G\xFF both say another follows; G is some other file, which
    // the name after G\xFF would be if its last byte wrapped to 0.
    temp_dir dir;
    const bytes data = make_image(106, 0xA000, 3).substr(6);
    write_file(dir / "G\xFE", segment_file_of(0xFFFF, 0xA000, data, false));
    write_file(dir / "G\xFF", segment_file_of(0xFFFF, 0xA064, data, false));
    write_file(dir / "G", segment_file_of(0, 0xA0C8, data, false));
    // Messages say the bytes a terminal cannot show as \xHH.
    const std::string problem = "\"G\\xFF\" ends in >FF: no next name";
    const run_result listed = run_pagesaw(dir.path, {"--list", "G\xFE"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out.find('\0'), std::string::npos) << "no raw 0 byte";
    EXPECT_TRUE(has(listed.out, "problem: " + problem + "\n")) << listed.out;
    const run_result joined = run_pagesaw(dir.path, {"--join", "x.ea5", "G\xFE"});
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.out, "Cannot join \"G\\xFE\": " + problem + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.ea5"));
}

}   // namespace

namespace {

// Files a split of `size` bytes makes: 8186 data bytes a file.
long segment_count_of(long size) { return (size - 6 + 8185) / 8186; }

TEST(Truth, TheSplitWarnsWhatTheLoaderCannotLoad) {
    const struct {
        const char *what;
        long size;
        unsigned load;
        std::string first_warning;   // "" for none
        long warnings;
    } cases[] = {
        {"high memory", 20006, 0xA000, "", 0},
        {"low memory to its top", 8198, 0x2000, "", 0},
        {"32 KB at >3000", 32774, 0x3000, "\"GAME\" puts bytes at >4000->4FF9, outside expansion RAM", 4},
        {"64 KB at >0000", 65542, 0x0000, "\"GAME\" puts bytes at >0000->1FF9, outside expansion RAM", 6},
        {"below >2000", 106, 0x1000, "\"GAME\" puts bytes at >1000->1063, outside expansion RAM", 1},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        const bytes image = make_image(c.size, c.load);
        write_file(dir / "game.ea5", image);
        const folder before = snapshot(dir.path);
        // --strict: every warning refuses, and nothing is written.
        const run_result strict = run_pagesaw(dir.path, {"--strict", "game.ea5"});
        EXPECT_EQ(strict.status, c.warnings == 0 ? 0 : 1) << c.what;
        if (c.warnings > 0) {
            EXPECT_EQ(strict.out, "--strict: " + c.first_warning + "\n") << c.what;
            EXPECT_EQ(snapshot(dir.path), before) << c.what;
            const run_result disk = run_pagesaw(dir.path, {"--strict", "--disk", "d.dsk", "game.ea5"});
            EXPECT_EQ(disk.status, 1) << c.what;
            EXPECT_FALSE(std::filesystem::exists(dir / "d.dsk")) << c.what;
        }
        // Without it the chain is written, and the warnings follow on
        // standard error, one line a problem.
        const run_result r = run_pagesaw(dir.path, {"game.ea5"});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.warnings) << c.what << ":\n" << r.err;
        if (c.warnings > 0) {
            EXPECT_EQ(r.err.rfind("pagesaw: warning: " + c.first_warning + "\n", 0), 0u) << c.what << r.err;
        }
        EXPECT_EQ(check_chain(files_of(dir, chain_names(static_cast<size_t>(segment_count_of(c.size)))), image), "")
            << c.what;
    }
    // A name a TI cannot load is a warning too; with --verbose the listing
    // says it, once.
    temp_dir dir;
    write_file(dir / "my game.ea5", make_image(100, 0xA000));
    const run_result listed = run_pagesaw(dir.path, {"-v", "-n", "toolongname1", "my game.ea5"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    const std::string fact = "\"TOOLONGNAME1\" cannot be a TI file name (more than 10 characters)";
    EXPECT_TRUE(has(listed.out, "\nproblem: " + fact + "\nWill not load.\n")) << listed.out;
    EXPECT_EQ(listed.out.find(fact), listed.out.rfind(fact));
    write_file(dir / "game.ea5", make_image(100, 0xA000));
    const run_result folder_disk = run_pagesaw(dir.path, {"--disk", ".", "game.ea5"});
    EXPECT_EQ(folder_disk.out, "Cannot write \".\": a folder\n");
    const run_result named = run_pagesaw(dir.path, {"--strict", "my game.ea5"});
    EXPECT_EQ(named.out, "--strict: \"MY GAME\" cannot be a TI file name (a space)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "MY GAME"));
}

TEST(Truth, AFlatImageListedIsADryRun) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    write_file(dir / "game.ea5", image);
    write_file(dir / "low.ea5", make_image(32774, 0x3000));
    write_file(dir / "out.ea5", make_image(28678, 0x3000));
    const folder before = snapshot(dir.path);
    const run_result r = run_pagesaw(dir.path, {"--list", "game.ea5"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("Not a chain file: a split of it would write\n", 0), 0u) << r.out;
    for (const char *line : {"\nGAME        >FFFF  >A000->BFF9    8186       33  data bytes\n",
                             "\nGAMG        >0000  >DFF4->EE1F    3628       16  data bytes\n",
                             "\nLoads and starts at >A000: at the E/A option 5 prompt type DSK1.GAME\n"})
        EXPECT_TRUE(has(r.out, line)) << line << " in\n" << r.out;
    const run_result low = run_pagesaw(dir.path, {"--list", "low.ea5"});
    EXPECT_EQ(low.status, 1);
    EXPECT_TRUE(has(low.out, "\nproblem: \"LOW1\" puts bytes at >4000->4FF9, outside expansion RAM\n")) << low.out;
    EXPECT_TRUE(has(low.out, "\nWill not load.\n")) << low.out;
    const run_result out = run_pagesaw(dir.path, {"--list", "out.ea5"});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "Program loaded outside expansion RAM: >3000->9FFF (\"out.ea5\")\n");
    EXPECT_EQ(snapshot(dir.path), before) << "a dry run writes nothing";

    // The chain itself lists as a chain, from the same first line on.
    ASSERT_EQ(run_pagesaw(dir.path, {"game.ea5"}).status, 0);
    const run_result chain = run_pagesaw(dir.path, {"--list", "GAME"});
    EXPECT_EQ(chain.out, r.out.substr(r.out.find('\n') + 1));
}

TEST(Truth, RawChainsAndNamesWithExtensionsAreFollowed) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    const bytes data = image.substr(6);
    // Raw segment files, as a cross-assembler writes them: no TIFILES
    // header, the length word counting the header too.
    const auto raw = [](unsigned flag, unsigned load, const bytes &d) {
        bytes f;
        for (const unsigned w : {flag, static_cast<unsigned>(d.size() + 6), load}) {
            f += static_cast<char>(w >> 8);
            f += static_cast<char>(w & 0xFF);
        }
        return f + d;
    };
    write_file(dir / "big.img", raw(0xFFFF, 0xA000, data.substr(0, 8186)));
    write_file(dir / "bih.img", raw(0xFFFF, 0xBFFA, data.substr(8186, 8186)));
    write_file(dir / "bii.img", raw(0x0000, 0xDFF4, data.substr(16372)));
    write_file(dir / "big.imh", "not of the chain");
    const run_result listed = run_pagesaw(dir.path, {"--list", "big.img"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "\nbih.img     >FFFF  >BFFA->DFF3    8186       33  counts the header\n"))
        << listed.out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "big.img"}).status, 0);
    EXPECT_EQ(read_file(dir / "j.ea5").substr(4), image.substr(4));

    // Behind TIFILES headers, with an extension (a disk manager's export).
    split_game(dir, image);
    std::filesystem::rename(dir / "GAME", dir / "fit3.tfi");
    std::filesystem::rename(dir / "GAMF", dir / "fit4.tfi");
    std::filesystem::rename(dir / "GAMG", dir / "fit5.tfi");
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "k.ea5", "fit3.tfi"}).status, 0);
    EXPECT_EQ(read_file(dir / "k.ea5").substr(4), image.substr(4));
}

TEST(Truth, EveryLineFitsEightyColumns) {
    // Names of 10 characters, paths of 20.
    temp_dir dir;
    std::filesystem::create_directories(dir / "a-folder-of-20-ch");
    const std::string path = "a-folder-of-20-ch/tenletters.ea5";   // the folder: 17 + "/"
    write_file(dir / path, make_image(32774, 0x3000));
    write_file(dir / "abcdefghij", make_image(100, 0x8000));
    const std::vector<std::vector<std::string>> runs = {
        {"--help"},
        {"--list"},
        {"--disk", "d.dsk", "--disk-size", "huge", "x"},
        {path},
        {"--strict", path},
        {"--list", path},
        {"-v", "-o", "a-folder-of-20-ch", path},
        {"--list", "a-folder-of-20-ch/TENLETTERS"},
        {"--join", "j.ea5", "a-folder-of-20-ch/TENLETTERS"},
        {"--join", "j.ea5", "a-folder-of-20-ch/nosuchfile"},
        {"--list", "a-folder-of-20-ch/nosuchfile"},
        {"--list", "--disk", "a-folder-of-20-ch/x.dsk", "GAME"},
        {"--disk", "a-folder-of-20-ch/x.dsk", "-n", "my game", path},
        {"abcdefghij"},
        {"--list", "abcdefghij"},
    };
    for (const auto &args : runs) {
        const run_result r = run_pagesaw(dir.path, args);
        EXPECT_EQ(wide_lines(r.out), "") << args[0] << " " << args.back();
        EXPECT_EQ(wide_lines(r.err), "") << args[0] << " " << args.back();
    }
}

}   // namespace

namespace {

TEST(Truth, OnADiskAChainReplacesProgramsAndTheWholeOlderChain) {
    temp_dir dir;
    write_file(dir / "big.ea5", make_image(20006, 0xA000, 1));   // three files
    write_file(dir / "small.ea5", make_image(100, 0xA000, 2));   // one
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "GAME", "big.ea5"}).status, 0);
    const run_result one = run_pagesaw(dir.path, {"-v", "--disk", "d.dsk", "--name", "GAME", "small.ea5"});
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_TRUE(has(one.out, "\nRemoved the rest of the older chain: GAMF, GAMG\n")) << one.out;
    const run_result gone = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "GAMF"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(has(gone.out, "\nGAMF        missing\n")) << gone.out;

    // A GAMF that GAME does not lead to (its flag says it is the last)
    // stays.
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "GAMF", "small.ea5"}).status, 0);
    const run_result kept = run_pagesaw(dir.path, {"-v", "--disk", "d.dsk", "--name", "GAME", "small.ea5"});
    EXPECT_FALSE(has(kept.out, "Removed")) << kept.out;
    EXPECT_EQ(run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "GAMF"}).status, 0);

    // Names on a TI disk tell capitals from small letters.
    const run_result small = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "game"});
    EXPECT_EQ(small.status, 1);
    EXPECT_EQ(small.out, "No \"game\" on the disk; \"GAME\" is there\n");
    // The same however the device is typed.
    for (const char *typed : {"dsk1.game", "DSK1.game", "Dsk1.game"}) {
        const run_result spelled = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", typed});
        EXPECT_EQ(spelled.out, "No \"game\" on the disk; \"GAME\" is there\n") << typed;
    }
    EXPECT_EQ(run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "dsk1.GAME"}).status, 0);

    // A text file at a chain name is no program to replace. GAMF's record
    // is the first free sector from 2 after GAME's: make it DIS/VAR 80.
    bytes disk = read_file(dir / "d.dsk");
    size_t record = 0;
    for (size_t s = 2; s < 34 && record == 0; ++s)
        if (disk.compare(s * 256, 10, "GAMF      ") == 0)
            record = s * 256;
    ASSERT_NE(record, 0u);
    disk[record + 12] = '\x80';
    disk[record + 17] = 80;
    write_file(dir / "d.dsk", disk);
    const run_result text = run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "GAME", "big.ea5"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "File \"GAMF\" on \"d.dsk\" is DIS/VAR 80, not a program\n");
    EXPECT_EQ(read_file(dir / "d.dsk"), disk);
}

TEST(Truth, DiskSizesInAnyCaseAndNeverIgnored) {
    temp_dir dir;
    write_file(dir / "small.ea5", make_image(100, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "--disk-size", "SSSD", "small.ea5"}).status, 0);
    EXPECT_EQ(read_file(dir / "d.dsk").size(), 360u * 256);
    const bytes before = read_file(dir / "d.dsk");
    const run_result other = run_pagesaw(dir.path, {"--disk", "d.dsk", "--disk-size", "dshd", "small.ea5"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "\"d.dsk\" has 360 sectors, not 1600 as --disk-size asks\n");
    EXPECT_EQ(read_file(dir / "d.dsk"), before);
    EXPECT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "--disk-size", "360", "small.ea5"}).status, 0);
}

}   // namespace

namespace {

// A chain written at names that hold another chain's files: numbered
// games on one disk (GAME1 of three files, then GAME2 of one).
TEST(Truth, AChainNeverRemovesAnotherChainsFilesAndSaysWhatItBreaks) {
    temp_dir dir;
    write_file(dir / "big.ea5", make_image(20006, 0xA000, 1));   // three files
    write_file(dir / "tiny.ea5", make_image(100, 0xA000, 2));    // one
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "s.dsk", "-n", "GAME1", "big.ea5"}).status, 0);
    const bytes before = read_file(dir / "s.dsk");

    // --strict refuses, and the disk stays as it was.
    const run_result strict = run_pagesaw(dir.path, {"--strict", "--disk", "s.dsk", "-n", "GAME2", "tiny.ea5"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "--strict: \"GAME2\" replaced: the chain \"GAME1\" no longer loads\n");
    EXPECT_EQ(read_file(dir / "s.dsk"), before);

    // Without it GAME2 is replaced and said; GAME3 stays: it is no file of
    // an older chain at GAME2.
    const run_result two = run_pagesaw(dir.path, {"-v", "--disk", "s.dsk", "-n", "GAME2", "tiny.ea5"});
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.err, "pagesaw: warning: \"GAME2\" replaced: the chain \"GAME1\" no longer loads\n");
    EXPECT_FALSE(has(two.out, "Removed")) << two.out;
    const run_result three = run_pagesaw(dir.path, {"--list", "--disk", "s.dsk"});
    EXPECT_TRUE(has(three.out, "\nGAME3 ")) << three.out;

    // Another chain's first file at a later name: GAMF of its own, then a
    // two-file GAME over it.
    write_file(dir / "two.ea5", make_image(9000, 0xA000, 3));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "s.dsk", "-n", "GAMF", "tiny.ea5"}).status, 0);
    const run_result over = run_pagesaw(dir.path, {"--disk", "s.dsk", "-n", "GAME", "two.ea5"});
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.err, "pagesaw: warning: \"GAMF\" replaced: the chain \"GAMF\" no longer loads\n");
    // Replacing a chain's own files says nothing.
    const run_result again = run_pagesaw(dir.path, {"--disk", "s.dsk", "-n", "GAME", "big.ea5"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");

    // In a folder: the same warning, the same refusal; nothing is removed
    // beyond the new chain there.
    temp_dir out;
    ASSERT_EQ(run_pagesaw(dir.path, {"-o", out.path, "-n", "GAME1", "big.ea5"}).status, 0);
    const folder was = snapshot(out.path);
    const run_result refused = run_pagesaw(dir.path, {"--strict", "-o", out.path, "-n", "GAME2", "tiny.ea5"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "--strict: \"GAME2\" replaced: the chain \"GAME1\" no longer loads\n");
    EXPECT_EQ(snapshot(out.path), was);
    const run_result folder_two = run_pagesaw(dir.path, {"-o", out.path, "-n", "GAME2", "tiny.ea5"});
    EXPECT_EQ(folder_two.status, 0);
    EXPECT_EQ(folder_two.err, "pagesaw: warning: \"GAME2\" replaced: the chain \"GAME1\" no longer loads\n");
    EXPECT_EQ(snapshot(out.path).count("GAME3"), 1u);
}

// A later file of a chain on a disk is a part of a program, for every job,
// as in a folder.
TEST(Truth, ALaterFileOnADiskIsRefusedForEveryJob) {
    temp_dir dir;
    write_file(dir / "big.ea5", make_image(20006, 0xA000, 1));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "-n", "GAME", "big.ea5"}).status, 0);
    const folder before = snapshot(dir.path);
    const std::vector<std::vector<std::string>> jobs = {
        {"--list", "--disk", "d.dsk", "GAMF"},
        {"--list", "--disk", "d.dsk", "DSK1.GAMG"},
        {"--join", "j.ea5", "--disk", "d.dsk", "GAMF"},
        {"--cart", "g8.bin", "--disk", "d.dsk", "GAMF"},
    };
    for (const std::vector<std::string> &job : jobs) {
        const run_result r = run_pagesaw(dir.path, job);
        EXPECT_EQ(r.status, 1) << job.back();
        EXPECT_TRUE(has(r.out, " of a chain; give its first file, \"GAME\"\n")) << r.out;
        EXPECT_EQ(snapshot(dir.path), before) << job.back();
    }
    EXPECT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "--disk", "d.dsk", "GAME"}).status, 0);
}

}   // namespace

namespace {

// A path under /dev/ or /proc/ has no chain neighbours, even where it is
// a plain file (standard input redirected from one).
TEST(Truth, DevicePathsHaveNoChainNeighbours) {
    if (windows_binary())
        GTEST_SKIP() << "no /dev/stdin on Windows";
    temp_dir dir;
    bytes seg = make_image(106, 0xA000);
    seg[0] = '\xFF';
    seg[1] = '\xFF';
    seg[2] = 0;
    seg[3] = 100;   // a lone first file: its flag says more follow
    write_file(dir / "seg.bin", seg);
    run_options from_file;
    from_file.launcher = "/bin/sh";
    from_file.launcher_args = {"-c", "exec \"$0\" \"$@\" < seg.bin"};
    for (const char *path : {"/dev/stdin", "/dev/fd/0"}) {
        const run_result r = run_pagesaw(dir.path, {"-n", "P", "-o", ".", path}, from_file);
        EXPECT_EQ(r.status, 0) << path << ": " << r.out;
        EXPECT_EQ(r.err, "pagesaw: warning: \"" + std::string(path) +
                             "\" says more files follow; none can be read "
                             "after it\n");
        EXPECT_EQ(check_chain({read_file(dir / "P")}, seg), "") << path;
    }
}

}   // namespace

namespace {

// A cartridge is read back as its loader runs it: it starts at its start
// word, so --join refuses a start that is not where the image loads.
TEST(Truth, ACartridgeStartsWhereItsStartWordSays) {
    temp_dir dir;
    write_file(dir / "p.ea5", make_image(0x106, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "g8.bin", "p.ea5"}).status, 0);
    bytes rom = read_file(dir / "g8.bin");
    ASSERT_EQ(rom.substr(0x34, 2), bytes("\xA0\x00", 2));   // the start word
    const struct {
        unsigned start;
        std::string listed;   // the listing's line, "" when refused
        std::string joined;   // --join's refusal, "" when it joins
    } cases[] = {
        {0xA000, "Starts at >A000\n", ""},
        {0xA010, "Starts at >A010\n", "Cannot join \"e8.bin\": it starts at >A010, above its lowest byte at >A000\n"},
        {0xB000, "", "Cartridge \"e8.bin\": it starts at >B000, where nothing loads\n"},
    };
    for (const auto &c : cases) {
        rom[0x34] = static_cast<char>(c.start >> 8);
        rom[0x35] = static_cast<char>(c.start & 0xFF);
        write_file(dir / "e8.bin", rom);
        const run_result listed = run_pagesaw(dir.path, {"--list", "--cart", "e8.bin"});
        if (!c.listed.empty())
            EXPECT_TRUE(has(listed.out, c.listed)) << listed.out;
        else
            EXPECT_EQ(listed.out, c.joined);
        std::filesystem::remove(dir / "j.ea5");
        const run_result joined = run_pagesaw(dir.path, {"--join", "j.ea5", "--cart", "e8.bin"});
        EXPECT_EQ(joined.status, c.joined.empty() ? 0 : 1) << joined.out;
        EXPECT_EQ(joined.out, c.joined);
        EXPECT_EQ(std::filesystem::exists(dir / "j.ea5"), c.joined.empty());
    }
}

}   // namespace

namespace {

// A headerless binary (xas99 -b, objcopy -O binary) at the address --load
// names, for every job; --base where nothing is relocatable is said, not
// refused, even with --strict.
TEST(Options, AHeaderlessBinaryLoadsWhereItIsTold) {
    temp_dir dir;
    const bytes image = make_image(9006, 0xB000, 4);
    write_file(dir / "prog.bin", image.substr(6));   // the bytes alone
    const run_result split = run_pagesaw(dir.path, {"--load", ">B000", "-n", "game", "prog.bin"});
    ASSERT_EQ(split.status, 0) << split.out;
    EXPECT_EQ(split.err, "");
    EXPECT_EQ(check_chain(files_of(dir, {"GAME", "GAMF"}), image), "");
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "--load", "B000", "prog.bin"}).status, 0);
    EXPECT_TRUE(read_file(dir / "j.ea5").substr(4) == image.substr(4));
    const run_result listed = run_pagesaw(dir.path, {"--list", "--load", "0xB000", "prog.bin"});
    EXPECT_TRUE(has(listed.out, "Loads and starts at >B000")) << listed.out;
    // What looks like an image is read as bytes all the same.
    const run_result low = run_pagesaw(dir.path, {"--load", "4000", "-n", "low", "prog.bin"});
    EXPECT_EQ(low.status, 1);
    EXPECT_EQ(low.out, "Program loaded outside expansion RAM: >4000->6327 (\"prog.bin\")\n");

    write_file(dir / "game.ea5", image);
    for (const bool strict : {false, true}) {
        std::vector<std::string> args = {"--base", "A000", "-n", "based", "game.ea5"};
        if (strict)
            args.insert(args.begin(), "--strict");
        const run_result based = run_pagesaw(dir.path, args);
        EXPECT_EQ(based.status, 0) << based.out;
        EXPECT_EQ(based.err, "pagesaw: warning: --base is not used: no input is relocatable object code\n");
    }
}

}   // namespace

namespace {

// The usage lines and the "does not go with" refusals come from one
// table: for each job, every option of the split's line is refused with
// the job exactly when the job's own line does not show it. --strict goes
// with --join too, and refuses what would warn.
TEST(Options, EachJobTakesItsOwnOptions) {
    temp_dir dir;
    const run_result usage = run_pagesaw(dir.path, {"-x"});
    const std::string text = usage.out;
    // The options of the usage line that starts with `start` (and the
    // lines after it that go on from it).
    const auto options_of = [&](const std::string &start) {
        const size_t from = text.find("\npagesaw " + start);
        std::vector<std::string> names;
        size_t at = from + 1;
        for (;;) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            // (--cart FILE | INPUT... is what --list and --join read.)
            for (size_t k = line.find("[--"); k != std::string::npos; k = line.find("[--", k + 1))
                if (line.compare(k, 8, "[--cart ") != 0)
                    names.push_back(line.substr(k + 1, line.find_first_of(" ]", k + 1) - k - 1));
            at = end + 1;
            if (text.compare(at, 8, "        ") != 0)
                break;
        }
        return names;
    };
    // What each job takes, written here as the manual says it, apart from
    // the table the program reads: a wrong row shows as a refusal too many
    // or too few, and as usage lines that say otherwise.
    const std::vector<std::string> every = {"--output", "--name",    "--disk",   "--disk-size", "--verbose",
                                            "--strict", "--no-sync", "--base",   "--image",     "--load",
                                            "--entry",  "--from",    "--symbols"};
    const struct {
        std::string job;
        std::vector<std::string> args;   // the job's own words
        std::vector<std::string> takes;
    } jobs[] = {
        {"", {}, every},
        {"--list",
         {"--list"},
         {"--name", "--disk", "--verbose", "--strict", "--base", "--image", "--load", "--entry", "--symbols"}},
        {"--join",
         {"--join", "j.ea5"},
         {"--disk", "--strict", "--no-sync", "--base", "--image", "--load", "--entry", "--symbols"}},
        {"--cart",
         {"--cart", "g8.bin"},
         {"--name", "--disk", "--strict", "--no-sync", "--base", "--image", "--load", "--entry", "--symbols"}},
    };
    for (const auto &j : jobs) {
        EXPECT_EQ(options_of(j.job.empty() ? "[" : j.job), j.takes) << "the usage line of " << j.job;
        for (const std::string &option : every) {
            std::vector<std::string> args = j.args;
            const bool flag =
                option == "--verbose" || option == "--strict" || option == "--no-sync" || option == "--image";
            args.push_back(flag ? option : option + "=x");
            args.push_back("GAME");
            const run_result r = run_pagesaw(dir.path, args);
            const bool takes = std::find(j.takes.begin(), j.takes.end(), option) != j.takes.end();
            const bool refused = has(r.out, " does not go with " + option + "\n") ||
                                 has(r.out, " reads names on a disk image with --disk, not --from\n");
            EXPECT_EQ(refused, !takes) << j.job << " " << option << ": " << r.out;
        }
    }
}

// The manual's SYNOPSIS says what the usage lines say: for each job, the
// options it takes, in order, and what each one's value is called.
TEST(Options, TheManualsSynopsisIsTheUsage) {
    temp_dir dir;
    const std::string help = run_pagesaw(dir.path, {"--help"}).out;
    const auto upper = [](std::string text) {
        for (char &c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // The usage lines after "pagesaw <ea5_file>", a job each (a line and
    // the lines that go on from it): the option that chooses the job, then
    // each [--option VALUE], as "--OPTION VALUE".
    std::vector<std::vector<std::string>> usage;
    const std::regex chooser("^pagesaw (--[a-z-]+)( [A-Z]+)?");
    const std::regex optional("\\[(--[a-z-]+)( [A-Z]+)?\\]");
    std::istringstream lines(help.substr(0, help.find("\n\n")));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pagesaw ", 0) == 0 && line != "pagesaw <ea5_file>") {
            usage.emplace_back();
            std::smatch m;
            if (std::regex_search(line, m, chooser))
                usage.back().push_back(upper(m[1].str() + m[2].str()));
        } else if (line.rfind("        ", 0) != 0 || usage.empty()) {
            continue;
        }
        for (std::sregex_iterator k(line.begin(), line.end(), optional), end; k != end; ++k)
            usage.back().push_back(upper((*k)[1].str() + (*k)[2].str()));
    }
    // Short forms as --help names them ("  -l, --list").
    std::map<std::string, std::string> long_of;
    const std::regex short_form("^  -(.), (--[a-z-]+)");
    std::istringstream rows(help);
    for (std::string row; std::getline(rows, row);) {
        std::smatch m;
        if (std::regex_search(row, m, short_form))
            long_of[m[1].str()] = m[2].str();
    }
    // The manual's SYNOPSIS: a job a .Nm, its .Fl line and .Op Fl lines.
    std::ifstream manual(PAGESAW_MANUAL);
    const std::string source((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
    const size_t from = source.find(".Sh SYNOPSIS\n");
    ASSERT_NE(from, std::string::npos);
    std::vector<std::vector<std::string>> synopsis;
    const std::regex flag("^\\.(?:Op )?Fl (\\S+)(?: Ar (\\S+))?$");
    std::istringstream macros(source.substr(from, source.find(".Sh ", from + 1) - from));
    for (std::string line; std::getline(macros, line);) {
        std::smatch m;
        if (line == ".Nm")
            synopsis.emplace_back();
        else if (!synopsis.empty() && std::regex_match(line, m, flag)) {
            const std::string name = m[1].str();
            const std::string forms = name[0] == '-' ? "-" + name : long_of[name];
            synopsis.back().push_back(upper(forms + (m[2].matched ? " " + m[2].str() : "")));
        }
    }
    // The jobs' blocks: with options, not --help's or --version's.
    std::vector<std::vector<std::string>> jobs;
    for (const auto &block : synopsis)
        if (block.size() > 1)
            jobs.push_back(block);
    ASSERT_EQ(usage.size(), 4U) << help;
    EXPECT_EQ(jobs, usage);
}

TEST(Options, AJoinWarnsOfALoneFirstFile) {
    temp_dir dir;
    // A lone first file among the inputs of a join: a warning, which
    // --strict makes a refusal.
    write_file(dir / "p.img", bytes("\xFF\xFF\x00\x02\xA0\x00\x12\x34", 8));
    write_file(dir / "q.ea5", bytes("\x00\x00\x00\x02\xA0\x02\x56\x78", 8));
    const run_result strict = run_pagesaw(dir.path, {"--join", "x.ea5", "--strict", "p.img", "q.ea5"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "--strict: \"p.img\" says more files follow; \"p.imh\" is not there\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.ea5"));
    const run_result warned = run_pagesaw(dir.path, {"--join", "x.ea5", "p.img", "q.ea5"});
    EXPECT_EQ(warned.status, 0) << warned.out;
    EXPECT_EQ(warned.err, "pagesaw: warning: \"p.img\" says more files follow; \"p.imh\" is not there\n");
}

}   // namespace
