// End to end against the world outside: disk images read back by MAME's
// imgtool, real exFAT and FAT volumes through FUSE, concurrent runs,
// pipes, long paths and a tight memory limit. Each test says why it
// skips when this machine lacks what it needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cart_loader.h"
#include "ea_utilities.h"
#include "tms9900.h"
#include "support.h"

// Skips a test whose tool this machine lacks, saying why; where the tests
// must run (PAGESAW_REQUIRE_SYSTEM_TESTS set, as .ci/run does) it fails.
#define SKIP_UNLESS_REQUIRED(why)                                                                                      \
    do {                                                                                                               \
        if (std::getenv("PAGESAW_REQUIRE_SYSTEM_TESTS") != nullptr)                                                    \
            FAIL() << (why);                                                                                           \
        else                                                                                                           \
            GTEST_SKIP() << (why);                                                                                     \
    } while (0)

namespace {

using folder = std::map<std::string, bytes>;

// Runs a shell command; its exit status, and its output in *out if given.
int sh(const std::string &command, std::string *out = nullptr) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, got);
    const int status = pclose(p);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const std::string &tool) { return sh("command -v " + tool + " >/dev/null") == 0; }

std::string shq(const std::string &s) { return "'" + s + "'"; }

// A run under strace with its fault injection `inject`.
run_options traced(const std::string &inject) {
    run_options options;
    options.launcher = "/usr/bin/strace";
    options.launcher_args = {"-qq", "-o", "/dev/null", "-e", inject};
    // LeakSanitizer cannot work in a traced process.
    options.env = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    return options;
}

// The chain pagesaw writes into a folder for `image`, file by file.
std::map<std::string, bytes> folder_chain(const bytes &image, const std::string &name) {
    temp_dir dir;
    write_file(dir / (name + ".ea5"), image);
    const run_result r = run_pagesaw(dir.path, {name + ".ea5"});
    EXPECT_EQ(r.status, 0) << r.out;
    folder files = snapshot(dir.path);
    files.erase(name + ".ea5");
    return files;
}

// What imgtool lists and gives back for every file of the chain.
void expect_imgtool_reads(const std::string &disk, const std::map<std::string, bytes> &chain) {
    std::string listing;
    ASSERT_EQ(sh("imgtool dir v9t9 " + shq(disk), &listing), 0) << listing;
    temp_dir out;
    for (const auto &file : chain) {
        EXPECT_NE(listing.find(file.first + " "), std::string::npos) << file.first << " in\n" << listing;
        std::string said;
        ASSERT_EQ(sh("imgtool get v9t9 " + shq(disk) + " " + file.first + " " + shq(out / file.first), &said), 0)
            << said;
        EXPECT_EQ(read_file(out / file.first), file.second) << file.first << " read back by imgtool";
    }
}

class DiskImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have("imgtool"))
            SKIP_UNLESS_REQUIRED("imgtool (Debian mame-tools) is not installed");
    }
};

TEST_F(DiskImage, FreshImagesOfEverySizeReadBackByImgtool) {
    const bytes image = make_image(65542, 0x0000);   // nine files
    const auto chain = folder_chain(image, "game");
    const struct {
        std::string size;
        long sectors;
        bool fits;
    } sizes[] = {{"", 720, true},        {"sssd", 360, true},  {"dssd", 720, true}, {"ssdd", 640, true},
                 {"dsdd16", 1280, true}, {"dsdd", 1440, true}, {"dshd", 1600, true}};
    for (const auto &s : sizes) {
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        std::vector<std::string> args = {"--disk", "work.disk.dsk"};
        if (!s.size.empty())
            args.insert(args.end(), {"--disk-size", s.size});
        args.push_back("game.ea5");
        const run_result r = run_pagesaw(dir.path, args);
        ASSERT_EQ(r.status, 0) << s.size << ": " << r.out;
        // Nine files from >0000: the loader cannot load six of them, and
        // the split says so, once for every run of bytes outside RAM.
        EXPECT_EQ(r.err.rfind("pagesaw: warning: \"GAME\" puts bytes at >0000->1FF9, outside expansion RAM\n", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << r.err;
        const bytes disk = read_file(dir / "work.disk.dsk");
        EXPECT_EQ(static_cast<long>(disk.size()), s.sectors * 256) << s.size;
        EXPECT_EQ(disk.substr(0, 10), "WORK      ") << "volume name from the file name";
        expect_imgtool_reads(dir / "work.disk.dsk", chain);
    }
}

TEST_F(DiskImage, OtherFilesStayAndOlderChainsAreReplaced) {
    temp_dir dir;
    // A disk made and filled by imgtool: two files of its own.
    ASSERT_EQ(sh("cd " + shq(dir.path) + " && imgtool create v9t9 d.dsk --sides=2 --tracks=40 --sectors=9"), 0);
    const auto other = folder_chain(make_image(3000, 0xA000, 5), "other");   // OTHER
    write_file(dir / "OTHER", other.at("OTHER"));
    write_file(dir / "ZED", folder_chain(make_image(9000, 0xA000, 6), "zed").at("ZED"));
    for (const char *name : {"OTHER", "ZED"})
        ASSERT_EQ(sh("cd " + shq(dir.path) + " && imgtool put v9t9 d.dsk " + name + " " + name), 0);
    const bytes original = read_file(dir / "d.dsk");

    const bytes first = make_image(20006, 0xA000, 1);
    write_file(dir / "game.ea5", first);
    ASSERT_EQ(run_pagesaw(dir.path, {"-d", "d.dsk", "game.ea5"}).status, 0);
    const bytes once = read_file(dir / "d.dsk");
    // imgtool put the other files at sectors 2 and 3 and their data from 34.
    for (size_t s : {2u, 3u})
        EXPECT_EQ(once.substr(s * 256, 256), original.substr(s * 256, 256)) << "record in sector " << s;
    EXPECT_EQ(once.substr(34 * 256, 14 * 256), original.substr(34 * 256, 14 * 256)) << "their data";
    expect_imgtool_reads(dir / "d.dsk", folder_chain(first, "game"));

    // A shorter chain over it: GAME and GAMF replaced, GAMG (the rest of
    // the older chain) removed, nothing of the others moves.
    const bytes second = make_image(12000, 0xA000, 2);
    write_file(dir / "game.ea5", second);
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk=d.dsk", "game.ea5"}).status, 0);
    const bytes twice = read_file(dir / "d.dsk");
    for (size_t s : {2u, 3u})
        EXPECT_EQ(twice.substr(s * 256, 256), original.substr(s * 256, 256));
    EXPECT_EQ(twice.substr(34 * 256, 14 * 256), original.substr(34 * 256, 14 * 256));
    expect_imgtool_reads(dir / "d.dsk", folder_chain(second, "game"));
    expect_imgtool_reads(dir / "d.dsk", {{"OTHER", other.at("OTHER")}});
    std::string listing;
    sh("imgtool dir v9t9 " + shq(dir / "d.dsk"), &listing);
    EXPECT_EQ(listing.find("GAMG "), std::string::npos) << "the older third file goes with its chain";
    EXPECT_NE(listing.find("4 File(s)"), std::string::npos) << listing;
}

TEST_F(DiskImage, SameBytesForTheSameEpoch) {
    temp_dir dir;
    write_file(dir / "game.ea5", make_image(20006, 0xA000));
    run_options options;
    options.env = {"SOURCE_DATE_EPOCH=1700000000"};
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "a.dsk", "game.ea5"}, options).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "b.dsk", "game.ea5"}, options).status, 0);
    const bytes a = read_file(dir / "a.dsk");
    EXPECT_EQ(a.substr(10), read_file(dir / "b.dsk").substr(10)) << "all but the volume name";
    // 2023-11-14 22:13:20 UTC: time word 22 << 11 | 13 << 5 | 10, date 23 << 9 | 11 << 5 | 14.
    EXPECT_EQ(a.substr(2 * 256 + 20, 8), bytes("\xB1\xAA\x2F\x6E\xB1\xAA\x2F\x6E", 8));
}

// A disk image edited by hand, one field at a time.
bytes fresh_disk(const temp_dir &dir) {
    write_file(dir / "seed.ea5", make_image(9000, 0xA000, 9));
    EXPECT_EQ(run_pagesaw(dir.path, {"--disk", "seed.dsk", "seed.ea5"}).status, 0);
    const bytes disk = read_file(dir / "seed.dsk");
    std::filesystem::remove(dir / "seed.dsk");
    std::filesystem::remove(dir / "seed.ea5");
    return disk;
}

TEST_F(DiskImage, RefusalsLeaveTheImageAsItWas) {
    temp_dir base;
    const bytes good = fresh_disk(base);   // SEED (33 sectors) and SEEE at sectors 2, 3
    const auto patched = [&](size_t at, const bytes &with) {
        bytes d = good;
        d.replace(at, with.size(), with);
        return d;
    };
    const struct {
        const char *what;
        bytes disk;
        long image_size;
        std::string out;
    } cases[] = {
        {"wrong size", good.substr(0, 700 * 256), 100, "Not a TI disk image: \"d.dsk\" (no TI disk has its size)\n"},
        {"no DSK", patched(13, "XYZ"), 100, "Not a TI disk image: \"d.dsk\" (no \"DSK\" in its first sector)\n"},
        {"sector count", patched(10, bytes("\x01\x68", 2)), 100,
         "Not a TI disk image: \"d.dsk\" (its sector count is not its size)\n"},
        {"geometry", patched(17, bytes("\x50", 1)), 100,
         "Not a TI disk image: \"d.dsk\" (its geometry does not add up)\n"},
        {"index outside", patched(256, bytes("\x03\x00", 2)), 100,
         "Not a TI disk image: \"d.dsk\" (an index entry pointing outside the disk)\n"},
        {"chain outside", patched(2 * 256 + 28, bytes("\xFF\xF2\x01", 3)), 100,
         "Not a TI disk image: \"d.dsk\" (a data chain pointing outside the disk)\n"},
        {"one sector twice", patched(3 * 256 + 28, bytes("\x22\x30\x00", 3)), 100,
         "Not a TI disk image: \"d.dsk\" (two files claiming sector 34)\n"},
        {"720 KB", bytes(2880 * 256, '\0'), 100,
         "Cannot update \"d.dsk\": 720 KB and 1.44 MB disks are not supported\n"},
        {"protected disk", patched(16, "P"), 100, "Disk image \"d.dsk\" is protected\n"},
        {"protected file", patched(2 * 256 + 12, bytes("\x09", 1)), 100, "File \"SEED\" on \"d.dsk\" is protected\n"},
        // Every sector marked used: only what SEED and SEEE free (2 records,
        // 32 + 4 data sectors) is left for three files (3 + 32 + 32 + 15).
        {"full", patched(0x38, bytes(90, '\xFF')), 20006, "Not enough room on \"d.dsk\": 38 free sectors, 82 needed\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        write_file(dir / "d.dsk", c.disk);
        write_file(dir / "seed.ea5", make_image(c.image_size, 0xA000));
        const folder before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, {"--disk", "d.dsk", "seed.ea5"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_TRUE(snapshot(dir.path) == before) << c.what << ": the folder changed";
    }
    // A larger disk is too large to read whole: each job that reads one
    // says so from its size, and reads no further.
    for (const int sectors : {2880, 5760}) {
        temp_dir dir;
        write_file(dir / "d.dsk", bytes(static_cast<size_t>(sectors) * 256, '\0'));
        const folder before = snapshot(dir.path);
        for (const std::vector<std::string> &args :
             std::vector<std::vector<std::string>>{{"--list", "--disk", "d.dsk"},
                                                   {"--join", "x.ea5", "--disk", "d.dsk", "GAME"},
                                                   {"--cart", "x.bin", "--disk", "d.dsk", "GAME"}}) {
            const run_result r = run_pagesaw(dir.path, args);
            EXPECT_EQ(r.status, 1) << args[0] << " " << sectors;
            EXPECT_EQ(r.out, "Cannot read \"d.dsk\": 720 KB and 1.44 MB disks are not supported\n")
                << args[0] << " " << sectors;
        }
        EXPECT_TRUE(snapshot(dir.path) == before) << sectors << ": the folder changed";
    }
}

TEST_F(DiskImage, NamesInputLinksAndPermissions) {
    temp_dir dir;
    write_file(dir / "spaceinvaders.ea5", make_image(20006, 0xA000));
    const run_result named = run_pagesaw(dir.path, {"--disk", "d.dsk", "spaceinvaders.ea5"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "\"SPACEINVADERS\" cannot be a TI file name (more than 10 characters); use --name\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "d.dsk"));
    const run_result fixed = run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "invaders", "spaceinvaders.ea5"});
    EXPECT_EQ(fixed.status, 0) << fixed.out;

    // The disk image is never the input.
    const run_result input = run_pagesaw(dir.path, {"--disk", "spaceinvaders.ea5", "-n", "x", "spaceinvaders.ea5"});
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.out, "Disk image \"spaceinvaders.ea5\" would replace the input\n");

    // Through a link: the disk it leads to changes, the link stays; the
    // permissions stay too.
    std::filesystem::create_directories(dir / "emu");
    ASSERT_EQ(chmod((dir / "d.dsk").c_str(), 0640), 0);
    ASSERT_EQ(symlink("../d.dsk", (dir / "emu/disk1.dsk").c_str()), 0);
    write_file(dir / "quiz.ea5", make_image(100, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "emu/disk1.dsk", "quiz.ea5"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "emu/disk1.dsk"));
    std::string listing;
    sh("imgtool dir v9t9 " + shq(dir / "d.dsk"), &listing);
    EXPECT_NE(listing.find("QUIZ "), std::string::npos) << listing;
    struct stat st;
    ASSERT_EQ(stat((dir / "d.dsk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(snapshot(dir.path).size(), 5u) << "no scratch file left";

    if (geteuid() != 0) {   // root may write anything
        ASSERT_EQ(chmod((dir / "d.dsk").c_str(), 0440), 0);
        const bytes before = read_file(dir / "d.dsk");
        const run_result ro = run_pagesaw(dir.path, {"--disk", "d.dsk", "quiz.ea5"});
        EXPECT_EQ(ro.status, 1);
        EXPECT_EQ(ro.out, "Cannot write \"d.dsk\": no permission to write it\n");
        EXPECT_EQ(read_file(dir / "d.dsk"), before);
    }
}

TEST(Pipes, ThePipeExampleWorks) {
    if (!have("bash"))
        SKIP_UNLESS_REQUIRED("needs bash for process substitution");
    temp_dir dir;
    std::filesystem::create_directories(dir / "out");
    const bytes image = make_image(20006, 0xA000);
    write_file(dir / "game.ea5", image);
    run_options options;
    options.launcher = "/bin/bash";
    options.launcher_args = {"-c", "\"$0\" --output out --name GAME <(cat game.ea5)"};
    const run_result r = run_pagesaw(dir.path, {}, options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(
        check_chain({read_file(dir / "out/GAME"), read_file(dir / "out/GAMF"), read_file(dir / "out/GAMG")}, image),
        "");
    // Without a folder and a name there is nowhere to put the chain.
    options.launcher_args = {"-c", "\"$0\" <(cat game.ea5)"};
    const run_result plain = run_pagesaw(dir.path, {}, options);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out.rfind("Cannot write beside \"/dev/fd/", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("\": give --output and --name\n"), std::string::npos);
    // Onto a disk, or into a folder given, the chain still needs a name:
    // the shell's descriptor number is none.
    for (const char *target : {"--disk d.dsk", "--output out"}) {
        options.launcher_args = {"-c", std::string("\"$0\" ") + target + " <(cat game.ea5)"};
        const run_result unnamed = run_pagesaw(dir.path, {}, options);
        EXPECT_EQ(unnamed.status, 1) << target;
        EXPECT_EQ(unnamed.out.rfind("Cannot name a chain after \"/dev/fd/", 0), 0u) << unnamed.out;
        EXPECT_NE(unnamed.out.find("\": name it with --name\n"), std::string::npos) << unnamed.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "d.dsk"));
    options.launcher_args = {"-c", "\"$0\" --disk d.dsk --name GAME <(cat game.ea5)"};
    EXPECT_EQ(run_pagesaw(dir.path, {}, options).status, 0);

    // "-" is standard input, from a pipe or a file; like a pipe it has no
    // folder or name of its own.
    options.launcher_args = {"-c", "cat game.ea5 | \"$0\" --output out --name piped -"};
    const run_result piped = run_pagesaw(dir.path, {}, options);
    ASSERT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(
        check_chain({read_file(dir / "out/PIPED"), read_file(dir / "out/PIPEE"), read_file(dir / "out/PIPEF")}, image),
        "");
    options.launcher_args = {"-c", "\"$0\" - < game.ea5"};
    const run_result redirected = run_pagesaw(dir.path, {}, options);
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.out, "Cannot write beside \"-\": give --output and --name\n");
    // The dry run writes nothing: it needs only a name.
    options.launcher_args = {"-c", "\"$0\" --list - < game.ea5"};
    const run_result listed = run_pagesaw(dir.path, {}, options);
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "Cannot name a chain after \"-\": name it with --name\n");

    // Pipes are counted by what they hold, not by the room read into: 80
    // pipes of 8 bytes each, a word at >A000, >A002 ... joined.
    std::string pipes;
    bytes expected = bytes("\0\0\0\xA0\xA0\0", 6);
    for (unsigned k = 0; k < 80; ++k) {
        char word[64];
        std::snprintf(word, sizeof word, " <(printf '\\377\\377\\0\\002\\%03o\\%03o\\%03o\\%03o')",
                      0xA0 + (2 * k) / 256, (2 * k) % 256, k, 255 - k);
        pipes += word;
        expected += static_cast<char>(k);
        expected += static_cast<char>(255 - k);
    }
    options.launcher_args = {"-c", "\"$0\" --join joined.ea5" + pipes};
    const run_result joined = run_pagesaw(dir.path, {}, options);
    ASSERT_EQ(joined.status, 0) << joined.out;
    EXPECT_EQ(read_file(dir / "joined.ea5"), expected);
}

TEST(Paths, ScratchNamesFitWhereverTheChainFits) {
    // An absolute path close to PATH_MAX whose final names still fit.
    temp_dir dir;
    std::string deep = dir.path;
    while (deep.size() < 4096 - 260)
        deep += "/" + std::string(200, 'd');
    const std::string last(4090 - deep.size() - 8, 'e');
    deep += "/" + last;
    std::filesystem::create_directories(deep);
    const bytes image = make_image(20006, 0xA000);
    const std::string input = deep + "/g.ea5";
    ASSERT_LT(input.size(), 4095u);
    write_file(input, image);
    const run_result r = run_pagesaw("/", {input});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(check_chain({read_file(deep + "/G"), read_file(deep + "/H"), read_file(deep + "/I")}, image), "");
}

#ifndef PAGESAW_SANITIZED
TEST(Memory, ExhaustedMemoryGivesOneLine) {
    // Limits from where the process cannot start at all (the loader's
    // fault, before pagesaw runs) to where the run goes through: between
    // them every run must say "Not enough memory" and change nothing.
    temp_dir dir;
    const bytes image = make_image(65542, 0x0000);
    write_file(dir / "game.ea5", image);
    const folder before = snapshot(dir.path);
    int said = 0;
    for (long kib = 800; kib <= 4096; kib += 32) {
        run_options options;
        options.address_space = kib * 1024;
        const run_result r = run_pagesaw(dir.path, {"game.ea5"}, options);
        if (r.status == 0)
            break;
        if (r.out.empty()) {
            // The C library could not start the process (it may say so on
            // standard error): pagesaw never ran.
            EXPECT_NE(r.status, 1) << kib << " KiB";
        } else {
            EXPECT_EQ(r.out, "Not enough memory\n") << kib << " KiB";
            EXPECT_EQ(r.status, 1) << kib << " KiB";
            EXPECT_EQ(r.err, "") << kib << " KiB";
            ++said;
        }
        EXPECT_TRUE(snapshot(dir.path) == before) << kib << " KiB: the folder changed";
    }
    EXPECT_GT(said, 0) << "no limit left pagesaw started but short of memory";
}
#endif

TEST(Concurrent, AFailingRunLeavesAnotherRunsChain) {
    if (!have("strace"))
        SKIP_UNLESS_REQUIRED("strace is not installed");
    temp_dir dir;
    const bytes image = make_image(65542, 0x0000);
    write_file(dir / "game.ea5", image);
    // The first run stalls 1.5 s at its ninth rename and then fails; the
    // second starts meanwhile.
    run_result first{};
    std::thread slow([&] {
        first = run_pagesaw(dir.path, {"game.ea5"},
                            traced("inject=rename,renameat,renameat2:delay_enter=1500000:error=ENOSPC:when=9"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const run_result second = run_pagesaw(dir.path, {"game.ea5"});
    slow.join();
    EXPECT_EQ(first.status, 1) << first.out;
    EXPECT_EQ(second.status, 0) << second.out;
    const folder after = snapshot(dir.path);
    EXPECT_EQ(check_chain(chain_in(after, chain_names(9)), image), "") << "the second run's chain stands";
    EXPECT_EQ(after.size(), 10u) << "no scratch file left";
}

// A FUSE volume for one test, unmounted and detached afterwards.
struct fuse_volume {
    std::string mount;   // empty when it could not be made
    std::string why;     // why not
    std::string loop;
    fuse_volume(const temp_dir &dir, const std::string &kind) {
        if (geteuid() != 0) {
            why = "needs root to mount";
            return;
        }
        const std::string image = dir / "volume.img";
        mount = dir / "mnt";
        std::filesystem::create_directories(mount);
        std::string out;
        int status;
        if (kind == "exfat") {
            if (!have("mkfs.exfat") || !have("mount.exfat-fuse") || !have("losetup")) {
                why = "needs exfatprogs and exfat-fuse";
                mount.clear();
                return;
            }
            status = sh("truncate -s 8M " + shq(image) + " && mkfs.exfat " + shq(image) + " >/dev/null", &out);
            if (status == 0)
                status = sh("losetup -f --show " + shq(image), &loop);
            while (!loop.empty() && loop.back() == '\n')
                loop.pop_back();
            if (status == 0)
                status = sh("mount.exfat-fuse " + shq(loop) + " " + shq(mount), &out);
        } else {
            if (!have("mkfs.vfat") || !have("fusefat")) {
                why = "needs dosfstools and fusefat";
                mount.clear();
                return;
            }
            status = sh("truncate -s 8M " + shq(image) + " && mkfs.vfat " + shq(image) + " >/dev/null", &out);
            if (status == 0)
                status = sh("fusefat -o rw+ " + shq(image) + " " + shq(mount), &out);
        }
        if (status != 0) {
            why = "could not mount " + kind + ": " + out;
            mount.clear();
        }
    }
    ~fuse_volume() {
        if (!mount.empty())
            sh("umount " + shq(mount) + " || fusermount -u " + shq(mount));
        if (!loop.empty())
            sh("losetup -d " + shq(loop));
    }
};

// The promises on a case-insensitive volume: the input is never replaced,
// names that are one file there are refused with the folder unchanged,
// and ordinary chains (fresh, and over older ones) are written whole.
void keep_promises_on(const std::string &kind) {
    temp_dir dir;
    fuse_volume volume(dir, kind);
    if (volume.mount.empty())
        SKIP_UNLESS_REQUIRED(kind + " volume: " + volume.why);
    const std::string m = volume.mount;
    const bytes prog = make_image(9006, 0xA000, 3);
    write_file(m + "/prog", prog);
    const run_result input = run_pagesaw(m, {"prog"});
    EXPECT_EQ(input.status, 1) << kind;
    EXPECT_EQ(input.out, "Segment file \"PROG\" would replace the input\n") << kind;
    EXPECT_EQ(read_file(m + "/prog"), prog) << kind;
    std::filesystem::remove(m + "/prog");

    const struct {
        std::string file;
        long size;
        std::string out;
    } aliases[] = {
        {"\xC4\x80.ea5", 9006, "\"\xC4\x80\" and \"\xC4\x81\" are one file here; nothing written\n"},
        {"gr\xC4\x85.ea5", 20006, "\"GR\xC4\x86\" and \"GR\xC4\x87\" are one file here; nothing written\n"},
    };
    for (const auto &a : aliases) {
        if (kind == "fat")
            break;   // fusefat keeps 8.3 names: these do not arise there
        write_file(m + "/" + a.file, make_image(a.size, 0xA000));
        const folder before = snapshot(m);
        const run_result r = run_pagesaw(m, {a.file});
        EXPECT_EQ(r.status, 1) << kind << " " << a.file;
        EXPECT_EQ(r.out, a.out) << kind;
        EXPECT_EQ(snapshot(m), before) << kind << " " << a.file;
        std::filesystem::remove(m + "/" + a.file);
    }

    const bytes image = make_image(20006, 0xA000, 4);
    write_file(m + "/game.ea5", image);
    for (int round = 0; round < 2; ++round) {   // fresh, then over the first
        const run_result r = run_pagesaw(m, {"game.ea5"});
        ASSERT_EQ(r.status, 0) << kind << ": " << r.out;
        const folder after = snapshot(m);
        EXPECT_EQ(check_chain(chain_in(after, chain_names(3)), image), "") << kind;
        EXPECT_EQ(after.size(), 4u) << kind << ": no scratch file left";
    }

    // A joined image never replaces what it is joined from, under any
    // spelling: a file of the chain, or the disk image the chain is on.
    ASSERT_EQ(run_pagesaw(m, {"--disk", "games.dsk", "--name", "A", "game.ea5"}).status, 0) << kind;
    const folder before = snapshot(m);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } joins[] = {
        {{"--join", "GAMES.DSK", "--disk", "games.dsk", "A"}, "Joined image \"GAMES.DSK\" would replace the input\n"},
        {{"--join", "Games.dsk", "--disk", "games.dsk", "A"}, "Joined image \"Games.dsk\" would replace the input\n"},
        {{"--join", "GAMF", "GAME"}, "Joined image \"GAMF\" would replace the input\n"},
        {{"--join", "gamf", "GAME"}, "Joined image \"gamf\" would replace the input\n"},
        {{"--join", "./gamE", "GAME"}, "Joined image \"./gamE\" would replace the input\n"},
    };
    for (const auto &j : joins) {
        const run_result r = run_pagesaw(m, j.args);
        EXPECT_EQ(r.status, 1) << kind << " " << j.args[1];
        EXPECT_EQ(r.out, j.out) << kind;
        EXPECT_TRUE(snapshot(m) == before) << kind << " " << j.args[1] << ": the volume changed";
    }
    const run_result joined = run_pagesaw(m, {"--join", "back.ea5", "--disk", "games.dsk", "A"});
    EXPECT_EQ(joined.status, 0) << kind << ": " << joined.out;
    EXPECT_EQ(read_file(m + "/back.ea5").substr(4), image.substr(4)) << kind;

    // Onto the disk image and over the joined image again, each replacing
    // a file whose mode it keeps: where the file system has no modes to
    // set (FAT), the run goes on as for an owner it cannot give.
    const run_result again = run_pagesaw(m, {"--disk", "games.dsk", "--name", "Q", "game.ea5"});
    EXPECT_EQ(again.status, 0) << kind << ": " << again.out;
    const run_result rejoined = run_pagesaw(m, {"--join", "back.ea5", "--disk", "games.dsk", "Q"});
    EXPECT_EQ(rejoined.status, 0) << kind << ": " << rejoined.out;
    EXPECT_EQ(read_file(m + "/back.ea5").substr(4), image.substr(4)) << kind;
}

TEST(FileSystems, ExfatThroughFuse) { keep_promises_on("exfat"); }
TEST(FileSystems, FatThroughFuse) { keep_promises_on("fat"); }

}   // namespace

namespace {

TEST_F(DiskImage, ChainsAreListedAndJoinedFromTheDisk) {
    temp_dir dir;
    const bytes image = make_image(20006, 0xA000);
    write_file(dir / "game.ea5", image);
    const run_result written = run_pagesaw(dir.path, {"--disk", "d.dsk", "--verbose", "game.ea5"});
    ASSERT_EQ(written.status, 0) << written.out;
    EXPECT_NE(written.out.find("GAMF        >FFFF  >BFFA->DFF3    8186       33  data bytes\n"), std::string::npos)
        << written.out;
    EXPECT_NE(written.out.find("type DSK1.GAME\n"), std::string::npos);

    const run_result listed = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "GAME"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "x.ea5", "-d", "d.dsk", "GAME"}).status, 0);
    EXPECT_EQ(read_file(dir / "x.ea5").substr(4), image.substr(4));
    // A cartridge from the chain on the disk: the program the image is.
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "disk8.bin", "--disk", "d.dsk", "DSK1.GAME"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "back.ea5", "--cart", "disk8.bin"}).status, 0);
    EXPECT_TRUE(read_file(dir / "back.ea5").substr(4) == image.substr(4));
    const run_result guarded = run_pagesaw(dir.path, {"--cart", "d.dsk", "--disk", "d.dsk", "GAME"});
    EXPECT_EQ(guarded.out, "Cartridge image \"d.dsk\" would replace the input\n");

    // A chain with its middle file gone, put there by imgtool; a file that
    // is no PROGRAM file.
    const auto chain = folder_chain(image, "brk");
    ASSERT_EQ(sh("cd " + shq(dir.path) + " && imgtool create v9t9 b.dsk --sides=2 --tracks=40 --sectors=9"), 0);
    write_file(dir / "BRK", chain.at("BRK"));
    write_file(dir / "BRM", chain.at("BRM"));
    bytes data_file = chain.at("BRM");
    data_file[10] = '\0';   // DIS/FIX
    write_file(dir / "DAT", data_file);
    for (const char *name : {"BRK", "BRM", "DAT"})
        ASSERT_EQ(sh("cd " + shq(dir.path) + " && imgtool put v9t9 b.dsk " + name + " " + name), 0) << name;
    const run_result broken = run_pagesaw(dir.path, {"--list", "--disk", "b.dsk", "BRK"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("\nBRL         missing (the file before says more follow)\n"), std::string::npos)
        << broken.out;
    const run_result joined = run_pagesaw(dir.path, {"--join", "y.ea5", "--disk", "b.dsk", "BRK"});
    EXPECT_EQ(joined.out, "Cannot join \"BRK\": \"BRL\": missing\n");
    const run_result data = run_pagesaw(dir.path, {"--list", "--disk", "b.dsk", "DAT"});
    EXPECT_NE(data.out.find("\nDAT         not a PROGRAM file\n"), std::string::npos) << data.out;
    const run_result nodisk = run_pagesaw(dir.path, {"--list", "--disk", "game.ea5", "GAME"});
    EXPECT_EQ(nodisk.out, "Not a TI disk image: \"game.ea5\" (no TI disk has its size)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "y.ea5"));
}

}   // namespace

namespace {

TEST(Undo, AnUndoThatFailsSaysWhereTheOlderFilesAre) {
    if (!have("strace"))
        SKIP_UNLESS_REQUIRED("strace is not installed");
    // Every rename from the third on fails, as on a file system that turns
    // read-only mid-run: GAME and GAMF are placed, GAMG is not, and the
    // older GAME and GAMF cannot be moved back.
    temp_dir dir;
    const bytes image = make_image(65542, 0x0000);
    write_file(dir / "game.ea5", image);
    for (const std::string &name : chain_names(9))
        write_file(dir / name, "older " + name);
    const run_result r =
        run_pagesaw(dir.path, {"game.ea5"}, traced("inject=rename,renameat,renameat2:error=EIO:when=3+"));
    EXPECT_EQ(r.status, 1);
    const std::string start = "Cannot write \"GAMG\", and the old state could not be put back: ";
    ASSERT_EQ(r.out.rfind(start, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    // Each older file is where the message says.
    for (const char *name : {"GAME", "GAMF"}) {
        const std::string clause = std::string("the older \"") + name + "\" is kept as \"";
        const size_t at = r.out.find(clause);
        ASSERT_NE(at, std::string::npos) << name << " in " << r.out;
        const size_t from = at + clause.size();
        const std::string kept = r.out.substr(from, r.out.find('"', from) - from);
        EXPECT_EQ(read_file(dir / kept), std::string("older ") + name) << kept;
    }
}

}   // namespace

namespace {

// Where a peer program is: in the folder XDT99 names, else beside the
// project (../shared/peers/xdt99), else on the PATH; "" where it is in
// none of them.
std::string peer(const std::string &name) {
    const char *named = std::getenv("XDT99");
    if (named != nullptr && *named != '\0' && std::filesystem::exists(std::string(named) + "/" + name))
        return std::string(named) + "/" + name;
    const std::string beside = std::string(PAGESAW_PEERS) + "/xdt99/" + name;
    if (std::filesystem::exists(beside))
        return beside;
    std::string found;
    if (sh("command -v " + shq(name), &found) != 0)
        return "";
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
        found.pop_back();
    return found;
}

bool have_peer(const std::string &name) { return have("python3") && !peer(name).empty(); }

// The files xdm99 lists on a disk image, by name.
std::vector<std::string> xdm99_files(const std::string &disk) {
    std::string out;
    EXPECT_EQ(sh("python3 " + shq(peer("xdm99.py")) + " " + shq(disk), &out), 0) << out;
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = out.find('\n', at)) != std::string::npos) {
        ++at;
        const size_t end = out.find(' ', at);
        if (end != std::string::npos && end > at && out[at] != ' ')
            names.push_back(out.substr(at, end - at));
    }
    return names;
}

TEST(DiskIndex, EveryEntryIsKept) {
    if (!have_peer("xdm99.py"))
        SKIP_UNLESS_REQUIRED("xdm99 (XDT99, ../shared/peers/xdt99 or PATH) or python3 is missing");
    temp_dir dir;
    // xdm99 fills the index to all of its 128 words, with no 0 after them:
    // 127 text files and one program, F000.
    std::string files;
    for (int i = 1; i < 128; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%03d", i);
        write_file(dir / name, "file " + std::string(name) + "\n");
        files += std::string(" ") + name;
    }
    const std::string xdm = "cd " + shq(dir.path) + " && python3 " + shq(peer("xdm99.py")) + " d.dsk ";
    std::string out;
    write_file(dir / "F000", "program 000\n");
    ASSERT_EQ(sh(xdm + "-X 720 -n D && " + xdm + "-a" + files + " -f DV80 && " + xdm + "-a F000 -f PROGRAM", &out), 0)
        << out;
    ASSERT_EQ(xdm99_files(dir / "d.dsk").size(), 129u) << "the volume line and 128 files";
    const run_result listed = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "F127"});
    EXPECT_NE(listed.out.find("\nF127        not a PROGRAM file\n"), std::string::npos) << "F127 is there\n"
                                                                                        << listed.out;

    // A program replaces F000: the index stays full, every other file stays.
    write_file(dir / "small.ea5", make_image(100, 0xA000));
    const run_result replaced = run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "F000", "small.ea5"});
    EXPECT_EQ(replaced.status, 0) << replaced.out;
    const std::vector<std::string> after = xdm99_files(dir / "d.dsk");
    EXPECT_EQ(after.size(), 129u);
    EXPECT_NE(std::find(after.begin(), after.end(), "F127"), after.end());
    EXPECT_EQ(run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "F000"}).status, 0);
    // A new file does not fit: refused, the image as it was.
    const bytes full = read_file(dir / "d.dsk");
    const run_result more = run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "NEW", "small.ea5"});
    EXPECT_EQ(more.status, 1);
    EXPECT_EQ(more.out, "Not enough room on \"d.dsk\": room for 0 more files in the index, 1 needed\n");
    EXPECT_TRUE(read_file(dir / "d.dsk") == full);

    // An index with entries after a 0 word: every one is a file.
    temp_dir gap;
    write_file(gap / "a.ea5", make_image(100, 0xA000, 1));
    for (const char *name : {"A", "B", "C", "D"})
        ASSERT_EQ(run_pagesaw(gap.path, {"--disk", "g.dsk", "--name", name, "a.ea5"}).status, 0) << name;
    bytes disk = read_file(gap / "g.dsk");
    const bytes index = disk.substr(256, 8);   // A B C D, sorted
    disk.replace(256, 10, index.substr(0, 4) + bytes(2, '\0') + index.substr(4, 4));
    write_file(gap / "g.dsk", disk);
    EXPECT_EQ(run_pagesaw(gap.path, {"--list", "--disk", "g.dsk", "D"}).status, 0) << "D after the 0 is there";
    ASSERT_EQ(run_pagesaw(gap.path, {"--disk", "g.dsk", "--name", "E", "a.ea5"}).status, 0);
    for (const char *name : {"A", "B", "C", "D", "E"})
        EXPECT_EQ(run_pagesaw(gap.path, {"--list", "--disk", "g.dsk", name}).status, 0) << name << " kept";
}

TEST(Concurrent, ReadsTakeTurnsWithSplits) {
    // Two images of one size alternate in one folder; every join made
    // meanwhile holds one of them whole, never the start of one and the
    // end of the other.
    temp_dir dir;
    const bytes a = make_image(20006, 0xA000, 21);
    const bytes b = make_image(20006, 0xA000, 22);
    write_file(dir / "a.ea5", a);
    write_file(dir / "b.ea5", b);
    std::filesystem::create_directories(dir / "c");
    ASSERT_EQ(run_pagesaw(dir.path, {"--output", "c", "--name", "GAME", "a.ea5"}).status, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i)
            for (const char *image : {"b.ea5", "a.ea5"})
                run_pagesaw(dir.path, {"--output", "c", "--name", "GAME", image});
        done = true;
    });
    int joins = 0;
    int mixed = 0;
    while (!done) {
        const run_result r = run_pagesaw(dir.path, {"--join", "out.ea5", "c/GAME"});
        const run_result l = run_pagesaw(dir.path, {"--list", "c/GAME"});
        EXPECT_EQ(l.status, 0) << l.out;
        if (r.status != 0)
            continue;
        ++joins;
        const bytes out = read_file(dir / "out.ea5").substr(4);
        if (out != a.substr(4) && out != b.substr(4))
            ++mixed;
    }
    writer.join();
    EXPECT_GT(joins, 10);
    EXPECT_EQ(mixed, 0) << "joins of a chain half replaced";
}

TEST(Concurrent, AnotherProgramWritingTheDiskIsNotLost) {
    if (!have("strace"))
        SKIP_UNLESS_REQUIRED("strace is not installed");
    temp_dir dir;
    write_file(dir / "a.ea5", make_image(3000, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "OLD", "a.ea5"}).status, 0);
    // pagesaw stalls at its rename; meanwhile another program (which takes
    // no lock of pagesaw's) writes the image in place.
    run_result slow{};
    std::thread run([&] {
        slow = run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "ONE", "a.ea5"},
                           traced("inject=rename,renameat,renameat2:delay_enter=1500000"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    bytes other = read_file(dir / "d.dsk");
    other.replace(0, 10, "OTHERPROG ");
    {
        FILE *f = std::fopen((dir / "d.dsk").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(other.data(), 1, other.size(), f);
        std::fclose(f);
    }
    run.join();
    EXPECT_EQ(slow.status, 1);
    EXPECT_EQ(slow.out, "\"d.dsk\" changed while pagesaw was writing it; nothing written\n");
    EXPECT_TRUE(read_file(dir / "d.dsk") == other) << "the other program's image stays";
    EXPECT_EQ(snapshot(dir.path).size(), 2u) << "no scratch file left";
}

TEST(Durable, FilesAreSyncedBeforeTheyAreRenamedAndTheFolderAfter) {
    if (!have("strace"))
        SKIP_UNLESS_REQUIRED("strace is not installed");
    temp_dir dir;
    write_file(dir / "game.ea5", make_image(20006, 0xA000));
    const struct {
        std::vector<std::string> args;
        int files;
    } runs[] = {{{"game.ea5"}, 3}, {{"--disk", "d.dsk", "game.ea5"}, 1}, {{"--join", "j.ea5", "GAME"}, 1}};
    for (const auto &r : runs) {
        const std::string trace = dir / "trace.txt";
        run_options options;
        options.launcher = "/usr/bin/strace";
        options.launcher_args = {"-qq", "-o", trace, "-e", "trace=openat,fsync,fdatasync,renameat,renameat2,rename"};
        options.env = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
        ASSERT_EQ(run_pagesaw(dir.path, r.args, options).status, 0) << r.args[0];
        // Each scratch file is synced before its rename; then the folder.
        std::string calls = read_file(trace);
        std::filesystem::remove(trace);
        int synced = 0;
        int renamed = 0;
        size_t last_rename = 0;
        size_t at = 0;
        while ((at = calls.find('\n', at + 1)) != std::string::npos) {
            const size_t start = calls.rfind('\n', at - 1) + 1;
            const std::string line = calls.substr(start, at - start);
            if (line.rfind("fsync(", 0) == 0)
                ++synced;
            if (line.find("rename") != std::string::npos) {
                EXPECT_GT(synced, renamed) << "a rename before its file was synced:\n" << calls;
                ++renamed;
                last_rename = start;
            }
        }
        EXPECT_EQ(renamed, r.files) << calls;
        EXPECT_EQ(synced, r.files + 1) << calls;
        EXPECT_NE(calls.find("fsync(", last_rename), std::string::npos) << "the folder synced after:\n" << calls;

        // --no-sync writes the same files and syncs none.
        std::vector<std::string> args = r.args;
        args.insert(args.begin(), "--no-sync");
        ASSERT_EQ(run_pagesaw(dir.path, args, options).status, 0) << r.args[0];
        calls = read_file(trace);
        std::filesystem::remove(trace);
        EXPECT_EQ(calls.find("fsync("), std::string::npos) << calls;
    }
}

TEST(Owners, AReplacedFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0)
        SKIP_UNLESS_REQUIRED("needs root to give files to another user");
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    write_file(dir / "game.ea5", make_image(20006, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "own.dsk", "game.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"game.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "GAME"}).status, 0);
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    for (const char *name : {"own.dsk", "GAMF", "j.ea5"})
        ASSERT_EQ(chown((dir / name).c_str(), nobody, nogroup), 0) << name;
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "own.dsk", "game.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"game.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "GAME"}).status, 0);
    for (const char *name : {"own.dsk", "GAMF", "j.ea5"}) {
        struct stat st;
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody) << name;
        EXPECT_EQ(st.st_gid, nogroup) << name;
    }
    struct stat game;
    ASSERT_EQ(stat((dir / "GAME").c_str(), &game), 0);
    EXPECT_EQ(game.st_uid, 0u) << "a file that was root's stays root's";
}

TEST(FileSystems, AFullVolumeIsNamed) {
    if (geteuid() != 0)
        SKIP_UNLESS_REQUIRED("needs root to mount a small volume");
    temp_dir dir;
    const std::string m = dir / "small";
    std::filesystem::create_directories(m);
    std::string out;
    if (sh("mount -t tmpfs -o size=32k tmpfs " + shq(m), &out) != 0)
        SKIP_UNLESS_REQUIRED("cannot mount tmpfs: " + out);
    write_file(dir / "game.ea5", make_image(65542, 0x0000));
    const folder before = snapshot(m);
    const run_result r = run_pagesaw(dir.path, {"--output", "small", "game.ea5"});
    const run_result d = run_pagesaw(dir.path, {"--disk", "small/d.dsk", "--disk-size", "dshd", "game.ea5"});
    const folder after = snapshot(m);
    sh("umount " + shq(m));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(": no space left on the device\n"), std::string::npos) << r.out;
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.out, "Cannot write \"small/d.dsk\": no space left on the device\n");
    EXPECT_TRUE(after == before) << "nothing left on the volume";
}

}   // namespace

namespace {

// Memory as a map of address to byte.
using memory_map = std::map<unsigned, unsigned char>;

// The memory the E/A option 5 loader fills from segment files (a TIFILES
// header or none, as xas99 -i writes them): each file's data at its load
// address. The length word is taken as the bytes the file holds.
memory_map memory_of(const std::vector<bytes> &files) {
    memory_map memory;
    for (const bytes &f : files) {
        const size_t at = f.compare(0, 8, "\x07TIFILES") == 0 ? 128 : 0;
        const auto word = [&](size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>(f[at + i]) << 8 |
                                         static_cast<unsigned char>(f[at + i + 1]));
        };
        const unsigned load = word(4);
        size_t length = word(2);
        const size_t held = f.size() - at - 6;
        if (length > held)
            length = held;   // a length word that counts the header
        for (size_t i = 0; i < length; ++i)
            memory[load + static_cast<unsigned>(i)] = static_cast<unsigned char>(f[at + 6 + i]);
    }
    return memory;
}

// The first address where two memories differ, or "" when they hold the
// same bytes at the same addresses.
std::string memory_difference(const memory_map &a, const memory_map &b) {
    for (const auto &m : a) {
        const auto there = b.find(m.first);
        if (there == b.end() || there->second != m.second) {
            char text[64];
            std::snprintf(text, sizeof text, ">%04X: %02X against %s", m.first, m.second,
                          there == b.end() ? "nothing" : std::to_string(there->second).c_str());
            return text;
        }
    }
    for (const auto &m : b)
        if (a.count(m.first) == 0) {
            char text[64];
            std::snprintf(text, sizeof text, ">%04X only in the second", m.first);
            return text;
        }
    return "";
}

// The files of a chain in `dir` from `first`, in chain order: while a
// file's flag says more follow, the name with its last byte advanced (or
// the byte before an extension, as xas99 names them).
std::vector<bytes> chain_from(const std::string &dir, std::string name) {
    std::vector<bytes> files;
    for (int k = 0; k < 64 && std::filesystem::exists(dir + "/" + name); ++k) {
        files.push_back(read_file(dir + "/" + name));
        const bytes &f = files.back();
        const size_t at = f.compare(0, 8, "\x07TIFILES") == 0 ? 128 : 0;
        if (f[at] == 0 && f[at + 1] == 0)
            break;
        // Before the extension where such a file stands (xdm99), else the
        // last byte (xas99).
        const size_t dot = name.rfind('.');
        std::string before = name;
        if (dot != std::string::npos && dot > 0)
            before[dot - 1]++;
        if (dot != std::string::npos && dot > 0 && std::filesystem::exists(dir + "/" + before))
            name = before;
        else
            name.back()++;
    }
    return files;
}

class Xas99Programs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_peer("xas99.py"))
            SKIP_UNLESS_REQUIRED("xas99 (XDT99, ../shared/peers/xdt99 or PATH) or python3 is missing");
    }
    temp_dir dir;
    // Runs xas99 in the test's folder; its status.
    int xas99(const std::string &args) {
        std::string out;
        const int status = sh("cd " + shq(dir.path) + " && python3 " + shq(peer("xas99.py")) + " " + args, &out);
        EXPECT_EQ(status, 0) << args << "\n" << out;
        return status;
    }
    void source(const std::string &name, const std::string &text) { write_file(dir / name, text); }
};

const char low_and_high[] = "       DEF  MAIN\n"
                            "       AORG >2000\n"
                            "LOWD   DATA >1111,>2222\n"
                            "       BSS  >1000\n"
                            "LOWE   DATA >3333\n"
                            "       AORG >A000\n"
                            "TABLE  BSS  >100\n"
                            "MAIN   LWPI >8300\n"
                            "       LI   R0,LOWD\n"
                            "LP     JMP  LP\n"
                            "       BSS  >3000\n"
                            "TAIL   DATA >4444,TABLE\n"
                            "       END  MAIN\n";

const char with_bss[] = "       DEF  START\n"
                        "START  LWPI WS\n"
                        "       LI   R0,MSG\n"
                        "LP     JMP  LP\n"
                        "WS     BSS  32\n"
                        "MSG    TEXT 'HELLO, WORLD'\n"
                        "BUF    BSS  >2000\n"
                        "       DATA START,BUF\n"
                        "       END  START\n";

const char caller[] = "       DEF  MAIN\n"
                      "       REF  HELPER,VALUE\n"
                      "MAIN   LWPI >8300\n"
                      "       BL   @HELPER\n"
                      "       BL   @HELPER\n"
                      "       MOV  @VALUE,R1\n"
                      "       DATA HELPER\n"
                      "       END  MAIN\n";

const char callee[] = "       DEF  HELPER,VALUE\n"
                      "HELPER LI   R1,>5555\n"
                      "       RT\n"
                      "VALUE  DATA >1234\n"
                      "       END\n";

TEST_F(Xas99Programs, TheChainLoadsTheMemoryXas99Images) {
    source("lh.a99", low_and_high);
    source("bss.a99", with_bss);
    source("main.a99", caller);
    source("help.a99", callee);
    const struct {
        const char *what;
        std::vector<std::string> objects;   // xas99 arguments, one object file each
        std::string image;                  // xas99 arguments for the images
        std::string first_image;            // the first image file xas99 writes
        unsigned entry;                     // where the chain must start
        std::string left_out;               // where the gaps it leaves out start (decimal)
    } cases[] = {
        {"one module with BSS",
         {"-R bss.a99 -o bss.obj"},
         "-R -i bss.a99 -o bssi.img",
         "bssi.img",
         0xA000,
         std::to_string(0xA036)},
        {"one module, compressed",
         {"-R -C bss.a99 -o bss.obj"},
         "-R -i bss.a99 -o bssi.img",
         "bssi.img",
         0xA000,
         std::to_string(0xA036)},
        {"two modules with REF and DEF",
         {"-R main.a99 -o main.obj", "-R help.a99 -o help.obj"},
         "-R -l main.obj help.obj -i -o mhi.img",
         "mhi.img",
         0xA000,
         ""},
        {"low and high memory, the entry in high",
         {"-R lh.a99 -o lh.obj"},
         "-R -i lh.a99 -o lhi.img",
         "lhi.img",
         0xA100,
         std::to_string(0x2004) + " " + std::to_string(0xA10A)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const std::string &object : c.objects) {
            ASSERT_EQ(xas99(object), 0);
            args.push_back(object.substr(object.rfind(' ') + 1));
        }
        ASSERT_EQ(xas99(c.image), 0);
        const memory_map expected = memory_of(chain_from(dir.path, c.first_image));
        temp_dir out;
        std::vector<std::string> split = {"--output", out.path, "--name", "prog"};
        split.insert(split.end(), args.begin(), args.end());
        const run_result r = run_pagesaw(dir.path, split);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, "");
        const std::vector<bytes> chain = chain_from(out.path, "PROG");
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(check_segment_flags(chain), "");
        // Every byte the chain loads is xas99's; what xas99 writes beyond
        // them is a gap of 256 zeros or more (BSS, space between AORGs),
        // which the E/A loader does not clear and the chain leaves out.
        memory_map loaded = memory_of(chain);
        memory_map missing;
        for (const auto &m : expected)
            if (loaded.count(m.first) == 0) {
                EXPECT_EQ(m.second, 0) << ">" << std::hex << m.first << " left out";
                missing[m.first] = m.second;
            }
        std::string left_out;   // where each run left out starts
        for (const auto &m : missing)
            if (missing.count(m.first - 1) == 0)
                left_out += (left_out.empty() ? "" : " ") + std::to_string(m.first);
        loaded.insert(missing.begin(), missing.end());
        EXPECT_EQ(memory_difference(loaded, expected), "");
        EXPECT_EQ(left_out, c.left_out);
        segment_file first;
        ASSERT_EQ(read_segment(chain.front(), &first), "");
        EXPECT_EQ(first.load, c.entry) << "the program starts at the first file's first byte";
    }
}

TEST_F(Xas99Programs, WrappedObjectFilesAndImagesTogether) {
    source("main.a99", caller);
    source("help.a99", callee);
    ASSERT_EQ(xas99("-R main.a99 -o main.obj"), 0);
    ASSERT_EQ(xas99("-R help.a99 -o help.obj"), 0);
    ASSERT_EQ(xas99("-R -l main.obj help.obj -i -o mhi.img"), 0);
    std::string out;
    ASSERT_EQ(
        sh("cd " + shq(dir.path) + " && python3 " + shq(peer("xdm99.py")) + " -T main.obj -f DF80 -o main.tfi", &out),
        0)
        << out;
    const run_result r = run_pagesaw(dir.path, {"-n", "w", "main.tfi", "help.obj"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(memory_difference(memory_of(chain_from(dir.path, "W")), memory_of(chain_from(dir.path, "mhi.img"))), "");

    // Two images: each a piece at its own address, in the order given.
    write_file(dir / "high.ea5", make_image(9000, 0xA000, 1));
    write_file(dir / "low.ea5", make_image(3000, 0x2000, 2));
    const run_result two = run_pagesaw(dir.path, {"-n", "two", "high.ea5", "low.ea5"});
    ASSERT_EQ(two.status, 0) << two.out;
    const std::vector<bytes> chain = chain_from(dir.path, "TWO");
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(check_segment_flags(chain), "");
    // The images' own length words are junk: take their sizes.
    memory_map expected;
    for (const char *name : {"high.ea5", "low.ea5"}) {
        const bytes image = read_file(dir / name);
        const unsigned load =
            static_cast<unsigned>(static_cast<unsigned char>(image[4]) << 8 | static_cast<unsigned char>(image[5]));
        for (size_t i = 6; i < image.size(); ++i)
            expected[load + static_cast<unsigned>(i - 6)] = static_cast<unsigned char>(image[i]);
    }
    EXPECT_EQ(memory_difference(memory_of(chain), expected), "");
    segment_file first;
    ASSERT_EQ(read_segment(chain.front(), &first), "");
    EXPECT_EQ(first.load, 0xA000u);
}

TEST_F(Xas99Programs, WhatCannotLoadIsRefused) {
    source("main.a99", caller);
    source("help.a99", callee);
    source("abs.a99", "       AORG >A000\n       DATA >1111,>2222\n       END\n");
    source("dup.a99", "       DEF  HELPER\nHELPER DATA 0\n       END\n");
    for (const char *object : {"main", "help", "abs", "dup"})
        ASSERT_EQ(xas99(std::string("-R ") + object + ".a99 -o " + object + ".obj"), 0);
    bytes damaged = read_file(dir / "help.obj");
    damaged[14] = damaged[14] == '0' ? '1' : '0';   // a data digit of record 1
    write_file(dir / "damaged.obj", damaged);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"main.obj"}, "Object code \"main.obj\": unresolved: \"HELPER\", \"VALUE\"\n"},
        {{"main.obj", "help.obj", "dup.obj"},
         "Object code \"dup.obj\": record 2: symbol \"HELPER\" is defined in \"help.obj\" and \"dup.obj\"\n"},
        {{"damaged.obj"}, "Object code \"damaged.obj\": record 1: a checksum that does not add up\n"},
        // A module placed at >A000 over absolute code there.
        {{"abs.obj", "help.obj"}, "Object code \"help.obj\": record 1: its module loads over \"abs.obj\"\n"},
    };
    for (const auto &c : cases) {
        const folder before = snapshot(dir.path);
        std::vector<std::string> args = {"-n", "x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run_pagesaw(dir.path, args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_TRUE(snapshot(dir.path) == before) << c.args.back();
    }
    // The same module placed elsewhere loads.
    EXPECT_EQ(run_pagesaw(dir.path, {"-n", "x", "--base", ">B000", "abs.obj", "help.obj"}).status, 0);
    // An image and object code on the same bytes: refused, naming both.
    write_file(dir / "img.ea5", make_image(100, 0xA000));
    const run_result both = run_pagesaw(dir.path, {"-n", "y", "img.ea5", "abs.obj"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, "\"img.ea5\" and \"abs.obj\" overlap at >A000->A003\n");
}

}   // namespace

namespace {

// The loader the product embeds is the one its source assembles to.
TEST_F(Xas99Programs, TheCartridgeLoaderIsItsSource) {
    write_file(dir / "cart_loader.a99", read_file(std::string(PAGESAW_SOURCE_DIR) + "/src/cart_loader.a99"));
    ASSERT_EQ(xas99("-b -R cart_loader.a99 -o cart_loader.bin"), 0);
    const bytes assembled = read_file(dir / "cart_loader.bin");
    EXPECT_EQ(assembled, bytes(reinterpret_cast<const char *>(cart_loader), sizeof cart_loader));
}

// So are the E/A utilities, module by module; and a program xas99 makes
// of the TI's own way of calling them loads with them.
TEST_F(Xas99Programs, TheEaUtilitiesAreTheirSource) {
    write_file(dir / "ea_utilities.a99", read_file(std::string(PAGESAW_SOURCE_DIR) + "/src/ea_utilities.a99"));
    for (const ea_utility_module &m : ea_utility_modules) {
        const std::string name = m.name;
        ASSERT_EQ(xas99("-q -R ea_utilities.a99 -o " + name + ".obj -D " + name), 0);
        EXPECT_EQ(read_file(dir / (name + ".obj")), bytes(m.object)) << name;
    }
    source("hello.a99", "       DEF  START\n"
                        "       REF  VMBW,KSCAN\n"
                        "START  LWPI >8300\n"
                        "       CLR  R0\n"
                        "       LI   R1,MSG\n"
                        "       LI   R2,5\n"
                        "       BLWP @VMBW\n"
                        "       BLWP @KSCAN\n"
                        "       IDLE\n"
                        "MSG    TEXT 'HELLO'\n"
                        "       END\n");
    ASSERT_EQ(xas99("-R hello.a99 -o hello.obj"), 0);
    const run_result made = run_pagesaw(dir.path, {"--cart", "hello8.bin", "--entry", "START", "hello.obj"});
    ASSERT_EQ(made.status, 0) << made.out;
    const bytes rom = read_file(dir / "hello8.bin");
    console_bus bus;
    bus.cartridge.assign(rom.begin(), rom.end());
    tms9900 cpu;
    bool scanned = false;
    cpu.traps[0x000E] = [&](tms9900 &c, console_bus &b) {
        scanned = c.wp == 0x83E0;
        c.pc = c.reg(b, 11);
    };
    cpu.wp = 0x83E0;
    cpu.pc = bus.read_word(static_cast<uint16_t>(bus.read_word(0x6006) + 2));
    cpu.run_until(bus, 0, 5000000);
    EXPECT_TRUE(cpu.idle) << cpu.fault;
    EXPECT_TRUE(scanned);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bus.vdp_ram), 5), "HELLO");
}

// From object code to a cartridge in one step: the file a 378 image of
// whole banks, the program's name in its menu entry, the refusals one
// line with nothing written.
TEST_F(Xas99Programs, ObjectCodeToACartridge) {
    source("game.a99", "       DEF  START\n"
                       "       AORG >A000\n"
                       "WS     BSS  >20\n"
                       "START  LWPI WS\n"
                       "LOOP   JMP  LOOP\n"
                       "       BSS  >4000\n"
                       "       END  START\n");
    ASSERT_EQ(xas99("-R game.a99 -o game.obj"), 0);
    const run_result made = run_pagesaw(dir.path, {"--cart", "game8.bin", "game.obj"});
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(made.err, "");
    const bytes rom = read_file(dir / "game8.bin");
    ASSERT_EQ(rom.size() % 0x2000, 0U);
    EXPECT_EQ(static_cast<unsigned char>(rom[0]), 0xAA);
    EXPECT_EQ(rom.substr(0x14, 5), std::string("\x04GAME", 5));
    // The program starts at its END entry, >A020.
    EXPECT_EQ(static_cast<unsigned char>(rom[0x34]), 0xA0);
    EXPECT_EQ(static_cast<unsigned char>(rom[0x35]), 0x20);

    // An image from >7FF0 to >A01F: its last byte passes the range check,
    // but a cartridge cannot copy bytes into its own space.
    write_file(dir / "bad.ea5", make_image(0x2036, 0x7FF0));
    const auto before = snapshot(dir.path);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } refusals[] = {
        {{"--cart", "bad8.bin", "bad.ea5"},
         "Cannot make the cartridge \"bad8.bin\": bytes at >7FF0->7FFF, the cartridge's own space\n"},
        {{"--cart", "game.obj", "game.obj"}, "Cartridge image \"game.obj\" would replace the input\n"},
        {{"--strict", "--cart", "gamec.bin", "game.obj"},
         "--strict: emulators misread the c of \"gamec.bin\": use gamec8.bin\n"},
    };
    for (const auto &r : refusals) {
        const run_result got = run_pagesaw(dir.path, r.args);
        EXPECT_EQ(got.status, 1) << r.args[1];
        EXPECT_EQ(got.out, r.out) << r.args[1];
        EXPECT_TRUE(snapshot(dir.path) == before) << r.args[1];
    }
    // Read back: its pieces and where it starts; one piece joins back.
    const run_result listed = run_pagesaw(dir.path, {"--list", "--cart", "game8.bin"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(listed.out, "Cartridge \"game8.bin\": 1 bank of 8 KB, \"GAME\" in the menu\n"
                          "piece   addresses      bytes\n"
                          "1       >A020->A025       6\n"
                          "2       >A000->A01F      32\n"
                          "Starts at >A020\n");
    const bytes image = make_image(20006, 0xA000);
    write_file(dir / "flat.ea5", image);
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "flat8.bin", "flat.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "back.ea5", "--cart", "flat8.bin"}).status, 0);
    EXPECT_EQ(read_file(dir / "back.ea5").substr(4), image.substr(4));

    // MAME's package: a ZIP that unzip and Python's zipfile take, holding
    // layout.xml and the same image.
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "game.rpk", "game.obj"}).status, 0);
    std::string out;
    EXPECT_EQ(sh("cd " + shq(dir.path) + " && python3 -m zipfile -t game.rpk", &out), 0) << out;
    if (have("unzip")) {
        EXPECT_EQ(sh("cd " + shq(dir.path) + " && unzip -t game.rpk", &out), 0) << out;
    }
    ASSERT_EQ(sh("cd " + shq(dir.path) +
                     " && python3 -c \"import zipfile,sys; z=zipfile.ZipFile('game.rpk'); "
                     "open('layout.xml','wb').write(z.read('layout.xml')); "
                     "open('inside.bin','wb').write(z.read('GAME8.BIN'))\"",
                 &out),
              0)
        << out;
    EXPECT_EQ(read_file(dir / "inside.bin"), rom);
    // Read back, the package is its image.
    const run_result packaged = run_pagesaw(dir.path, {"--list", "--cart", "game.rpk"});
    EXPECT_EQ(packaged.status, 0) << packaged.out;
    EXPECT_EQ(packaged.out.substr(packaged.out.find('\n')), listed.out.substr(listed.out.find('\n')));
    const bytes layout = read_file(dir / "layout.xml");
    for (const char *part : {"<romset version=\"1.0\">", "<rom id=\"romimage\" file=\"GAME8.BIN\"/>",
                             "<pcb type=\"paged378\">", "<socket id=\"rom_socket\" uses=\"romimage\"/>"})
        EXPECT_NE(layout.find(part), std::string::npos) << part << "\n" << layout;

    // Without --strict the name is a warning, and the image is written.
    const run_result warned = run_pagesaw(dir.path, {"--cart", "gamec.bin", "game.obj"});
    EXPECT_EQ(warned.status, 0) << warned.out;
    EXPECT_EQ(warned.err, "pagesaw: warning: emulators misread the c of \"gamec.bin\": use gamec8.bin\n");
}

}   // namespace

namespace {

// Object code whose END is in the middle (data before the entry) and an
// image in low memory, as one cartridge: run on the test TMS9900 from the
// menu with every bank selected in turn, the program sums its own words
// and stores the sum; the image's bytes stand in low memory.
TEST_F(Xas99Programs, ACartridgeRunsFromEveryBank) {
    source("sum.a99", "       DEF  START\n"
                      "       AORG >A000\n"
                      "HEAD   DATA >1111,>2222,>3333,>4444\n"
                      "START  LI   R1,HEAD\n"
                      "       CLR  R2\n"
                      "LOOP   A    *R1+,R2\n"
                      "       CI   R1,TAIL\n"
                      "       JNE  LOOP\n"
                      "       MOV  R2,@>B000\n"
                      "       IDLE\n"
                      "TAIL   DATA >5555\n"
                      "       END  START\n");
    ASSERT_EQ(xas99("-R sum.a99 -o sum.obj"), 0);
    const bytes low = make_image(0x1006, 0x2000, 4);
    write_file(dir / "low.ea5", low);
    const run_result made = run_pagesaw(dir.path, {"--cart", "sum8.bin", "low.ea5", "sum.obj"});
    ASSERT_EQ(made.status, 0) << made.out;
    const bytes rom = read_file(dir / "sum8.bin");
    const size_t banks = rom.size() / 0x2000;
    for (size_t bank = 0; bank < banks; ++bank) {
        console_bus bus;
        bus.cartridge.assign(rom.begin(), rom.end());
        bus.bank = bank;
        tms9900 cpu;
        cpu.wp = 0x83E0;
        cpu.pc = bus.read_word(static_cast<uint16_t>(bus.read_word(0x6006) + 2));
        ASSERT_TRUE(cpu.run_until(bus, 0xA008, 1000000)) << "bank " << bank << ": pc >" << std::hex << cpu.pc;
        cpu.run_until(bus, 0, 100000);
        EXPECT_TRUE(cpu.idle) << bank;
        unsigned sum = 0;
        for (uint16_t a = 0xA000; a < 0xA01C; a += 2)   // HEAD up to TAIL
            sum += bus.read_word(a);
        EXPECT_EQ(bus.read_word(0xB000), sum & 0xFFFF) << bank;
        EXPECT_EQ(bus.read_word(0xA000), 0x1111) << bank;
        for (size_t k = 6; k < low.size(); ++k)
            ASSERT_EQ(bus.read(static_cast<uint16_t>(0x2000 + k - 6)), static_cast<uint8_t>(low[k])) << bank;
    }
}

}   // namespace

namespace {

// A C program as TI C projects link one, linked here by a real linker for
// a big-endian 32-bit machine (only the machine number differs from the
// TMS9900 port's output): code at >A000 with its entry inside, data at
// >2080, .bss after the data. The code clears .bss as a C start-up does,
// sums the data and stores the sum.
TEST_F(Xas99Programs, AnElfProgramToAChainADiskAndACartridge) {
    if (!have("m68k-linux-gnu-ld") || !have("m68k-linux-gnu-objcopy"))
        SKIP_UNLESS_REQUIRED("binutils-m68k-linux-gnu is missing");
    source("text.a99", "       AORG >A000\n"
                       "HEAD   DATA >1111,>2222\n"
                       "START  LWPI >8300\n"
                       "       LI   R1,>21AC\n"
                       "CLEAR  CLR  *R1+\n"
                       "       CI   R1,>22AC\n"
                       "       JNE  CLEAR\n"
                       "       LI   R1,>2080\n"
                       "       CLR  R2\n"
                       "SUM    A    *R1+,R2\n"
                       "       CI   R1,>21AC\n"
                       "       JNE  SUM\n"
                       "       MOV  R2,@>B000\n"
                       "       IDLE\n"
                       "       END\n");
    ASSERT_EQ(xas99("-b -R text.a99 -o text.bin"), 0);
    const bytes text = read_file(dir / "text.bin");
    bytes data(0x12C, '\0');
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<char>(k * 7 + 1);
    write_file(dir / "data.bin", data);
    source("link.ld", "ENTRY(start)\n"
                      "SECTIONS {\n"
                      "  .text 0xA000 : { text.o(.text) }\n"
                      "  .data 0x2080 : { data.o(.data) }\n"
                      "  .bss : { . = . + 0x100; }\n"
                      "  start = 0xA004;\n"
                      "}\n");
    std::string out;
    const std::string in_dir = "cd " + shq(dir.path) + " && ";
    ASSERT_EQ(sh(in_dir + "m68k-linux-gnu-objcopy -I binary -O elf32-m68k --rename-section .data=.text text.bin text.o"
                          " && m68k-linux-gnu-objcopy -I binary -O elf32-m68k data.bin data.o"
                          " && m68k-linux-gnu-ld -T link.ld -o game.elf text.o data.o"
                          " && m68k-linux-gnu-ld -r -o part.o text.o data.o",
                 &out),
              0)
        << out;
    // Exactly the sections' bytes, each where it goes.
    memory_map sections;
    for (size_t k = 0; k < text.size(); ++k)
        sections[0xA000 + static_cast<unsigned>(k)] = static_cast<unsigned char>(text[k]);
    for (size_t k = 0; k < data.size(); ++k)
        sections[0x2080 + static_cast<unsigned>(k)] = static_cast<unsigned char>(data[k]);

    // A chain that starts at the entry.
    const run_result split = run_pagesaw(dir.path, {"game.elf"});
    ASSERT_EQ(split.status, 0) << split.out;
    EXPECT_EQ(split.out + split.err, "");
    const std::vector<bytes> chain = chain_from(dir.path, "GAME");
    ASSERT_EQ(chain.size(), 3U);
    EXPECT_EQ(chain[0].substr(128 + 4, 2), std::string("\xA0\x04", 2));
    EXPECT_EQ(memory_difference(memory_of(chain), sections), "");

    // A disk, and its listing; --list of the file names its sections.
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "game.dsk", "--name", "GAME", "game.elf"}).status, 0);
    const run_result disk = run_pagesaw(dir.path, {"--list", "--disk", "game.dsk", "GAME"});
    EXPECT_EQ(disk.status, 0) << disk.out;
    const run_result listed = run_pagesaw(dir.path, {"--list", "game.elf"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    for (const char *line : {"\"game.elf\": an ELF program that starts at >A004\n",
                             ".bss           >21AC->22AB     256  cleared when it starts, not loaded\n",
                             "  c cleared when the program starts (a C program's .bss), not loaded\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;

    // A cartridge, run from the menu: the sections in memory, .bss
    // cleared by the program, the sum stored.
    const run_result made = run_pagesaw(dir.path, {"--cart", "game8.bin", "game.elf"});
    ASSERT_EQ(made.status, 0) << made.out;
    const bytes rom = read_file(dir / "game8.bin");
    console_bus bus;
    bus.cartridge.assign(rom.begin(), rom.end());
    for (uint16_t a = 0x21AC; a < 0x22AC; ++a)
        bus.write(a, 0xEE);
    tms9900 cpu;
    cpu.wp = 0x83E0;
    cpu.pc = bus.read_word(static_cast<uint16_t>(bus.read_word(0x6006) + 2));
    ASSERT_TRUE(cpu.run_until(bus, 0xA004, 1000000)) << "pc >" << std::hex << cpu.pc;
    cpu.run_until(bus, 0, 100000);
    EXPECT_TRUE(cpu.idle);
    unsigned sum = 0;
    for (const auto &byte : sections)
        EXPECT_EQ(bus.read(static_cast<uint16_t>(byte.first)), byte.second) << std::hex << byte.first;
    for (uint16_t a = 0x2080; a < 0x21AC; a += 2)
        sum += bus.read_word(a);
    EXPECT_EQ(bus.read_word(0xB000), sum & 0xFFFF);
    for (uint16_t a = 0x21AC; a < 0x22AC; ++a)
        ASSERT_EQ(bus.read(a), 0) << std::hex << a;

    // Refused, naming the file, with nothing written: an object file not
    // linked, another input's bytes in .bss, another start.
    write_file(dir / "inbss.ea5", make_image(0x20, 0x2200));
    source("other.a99", "       AORG >A100\nGO     IDLE\n       END  GO\n");
    ASSERT_EQ(xas99("-R other.a99 -o other.obj"), 0);
    const auto before = snapshot(dir.path);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } refusals[] = {
        {{"part.o"}, "ELF file \"part.o\": an object file, not linked: link it first\n"},
        {{"--cart", "p8.bin", "part.o"}, "ELF file \"part.o\": an object file, not linked: link it first\n"},
        {{"game.elf", "inbss.ea5"}, "\"inbss.ea5\" and \"game.elf\" overlap at >2200->2219\n"},
        {{"game.elf", "other.obj"}, "\"other.obj\" and \"game.elf\" start at >A100 and >A004\n"},
    };
    for (const auto &r : refusals) {
        const run_result got = run_pagesaw(dir.path, r.args);
        EXPECT_EQ(got.status, 1) << r.args[0];
        EXPECT_EQ(got.out, r.out) << r.args[0];
        EXPECT_TRUE(snapshot(dir.path) == before) << r.args[0];
    }
}

}   // namespace

namespace {

// layout.xml written every way XML allows (either quote, white space
// around "=", line ends inside tags, comments holding a socket, entities
// and character references, a declaration and processing instructions)
// and some ways it does not: the ROM pagesaw reads from each package is the
// one Python's XML parser finds its rom_socket using, or none where the
// parser finds none or two, or the layout holds a DOCTYPE or CDATA.
TEST(Packages, LayoutsAreReadAsAnXmlParserReadsThem) {
    if (sh("python3 -c 'import xml.etree.ElementTree, zipfile'") != 0)
        SKIP_UNLESS_REQUIRED("python3 is missing");
    temp_dir dir;
    write_file(dir / "a.ea5", make_image(300, 0xA000, 1));
    write_file(dir / "b.ea5", make_image(500, 0xA000, 2));
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "a8.bin", "a.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "b8.bin", "b.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "ja.ea5", "--cart", "a8.bin"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "jb.ea5", "--cart", "b8.bin"}).status, 0);
    const std::map<std::string, bytes> joined = {{"A", read_file(dir / "ja.ea5")}, {"B", read_file(dir / "jb.ea5")}};
    std::string out;
    ASSERT_EQ(sh("cd " + shq(dir.path) + " && python3 " +
                     shq(std::string(PAGESAW_SOURCE_DIR) + "/tests/rpk_layouts.py") + " a8.bin b8.bin . 200",
                 &out),
              0)
        << out;
    std::map<std::string, int> seen;
    std::istringstream manifest(read_file(dir / "manifest.txt"));
    std::string name;
    std::string rom;
    while (manifest >> name >> rom) {
        ++seen[rom];
        std::filesystem::remove(dir / "out.ea5");
        const run_result r = run_pagesaw(dir.path, {"--join", "out.ea5", "--cart", name});
        if (rom == "-") {
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(r.out.rfind("Cartridge \"" + name + "\": ", 0), 0u) << name << ": " << r.out;
            EXPECT_FALSE(std::filesystem::exists(dir / "out.ea5")) << name;
            continue;
        }
        EXPECT_EQ(r.status, 0) << name << ": " << r.out;
        EXPECT_EQ(read_file(dir / "out.ea5"), joined.at(rom)) << name;
    }
    EXPECT_EQ(seen["A"] + seen["B"] + seen["-"], 200);
    EXPECT_GT(seen["A"], 20);
    EXPECT_GT(seen["B"], 20);
    EXPECT_GT(seen["-"], 20);
}

}   // namespace

namespace {

// V9T9 headers, as xdm99 -9 writes them (and Classic99 keeps its folders):
// a program file is read as the TIFILES file it stands for, for every
// job, a chain of them followed; a data file is refused for what it is.
TEST(SystemInputs, V9t9FilesAreReadAsTheirTifilesFiles) {
    if (!have_peer("xdm99.py"))
        SKIP_UNLESS_REQUIRED("xdm99 (XDT99, ../shared/peers/xdt99 or PATH) or python3 is missing");
    temp_dir dir;
    const bytes image = make_image(9000, 0xA000, 3);   // two files
    write_file(dir / "game.ea5", image);
    ASSERT_EQ(run_pagesaw(dir.path, {"game.ea5"}).status, 0);
    std::string out;
    const std::string xdm = "cd " + shq(dir.path) + " && python3 " + shq(peer("xdm99.py"));
    // The TIFILES files' content, then each as xdm99 writes it in V9T9 form.
    for (const char *name : {"GAME", "GAMF"}) {
        write_file(dir / (std::string(name) + ".bin"), read_file(dir / name).substr(128));
        ASSERT_EQ(sh(xdm + " -T " + name + ".bin -9 -f PROGRAM -n " + name + " -o " + name + "9", &out), 0) << out;
    }
    std::filesystem::rename(dir / "GAME9", dir / "V1");
    std::filesystem::rename(dir / "GAMF9", dir / "V2");
    ASSERT_EQ(read_file(dir / "V1").substr(0, 5), "GAME ");
    const run_result listed = run_pagesaw(dir.path, {"--list", "V1"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(listed.out.find("\nV2 ") != std::string::npos) << listed.out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "V1"}).status, 0);
    EXPECT_EQ(read_file(dir / "j.ea5").substr(4), image.substr(4));
    ASSERT_EQ(run_pagesaw(dir.path, {"-n", "again", "V1"}).status, 0);
    EXPECT_EQ(read_file(dir / "AGAIN"), read_file(dir / "GAME"));
    const run_result later = run_pagesaw(dir.path, {"--cart", "x8.bin", "V2"});
    EXPECT_EQ(later.out, "\"V2\" is file 2 of a chain; give its first file, \"V1\"\n");
    // A data file behind a V9T9 header.
    write_file(dir / "notes.txt", "some notes\n");
    ASSERT_EQ(sh(xdm + " -T notes.txt -9 -f DIS/VAR80 -n NOTES -o notes.v9", &out), 0) << out;
    const run_result notes = run_pagesaw(dir.path, {"notes.v9"});
    EXPECT_EQ(notes.out, "\"notes.v9\" is a DIS/VAR 80 file, not a program (or give --image)\n");
}

}   // namespace

namespace {

// Object code on a disk, as option 3 loads it: DIS/FIX 80 files named in
// order, read from the image for every job that reads a disk.
// The symbols file is assembler source: xas99 takes it through COPY, and
// each name has the value pagesaw linked it at.
TEST_F(Xas99Programs, TheSymbolsFileAssemblesThroughCopy) {
    source("game.a99", "       DEF  START,TABLE\n"
                       "       REF  VSBW,DSRLNK\n"
                       "START  BLWP @VSBW\n"
                       "       BLWP @DSRLNK\n"
                       "       DATA 8\n"
                       "TABLE  DATA 1,2,3\n"
                       "       END  START\n");
    ASSERT_EQ(xas99("-R game.a99 -o game.obj"), 0);
    const run_result cart = run_pagesaw(dir.path, {"--cart", "game8.bin", "--symbols", "game.sym", "game.obj"});
    ASSERT_EQ(cart.status, 0) << cart.out;
    source("use.a99", "       AORG >A000\n"
                      "       COPY \"game.sym\"\n"
                      "       DATA START,TABLE,VSBW,DSRLNK\n"
                      "       END\n");
    ASSERT_EQ(xas99("-b use.a99 -o use.bin"), 0);
    // START at >A000 (relocatable code's base), TABLE after 10 bytes; the
    // utilities by their vectors.
    EXPECT_EQ(read_file(dir / "use.bin"), bytes("\xA0\x00\xA0\x0A\x21\x0C\x21\x20", 8));
}

TEST_F(Xas99Programs, ObjectCodeFromADiskImage) {
    if (!have_peer("xdm99.py"))
        SKIP_UNLESS_REQUIRED("xdm99 (XDT99, ../shared/peers/xdt99 or PATH) or python3 is missing");
    source("main.a99", "       DEF  START\n"
                       "       REF  HELPER\n"
                       "       AORG >A000\n"
                       "START  BL   @HELPER\n"
                       "LOOP   JMP  LOOP\n"
                       "       END  START\n");
    source("sub.a99", "       DEF  HELPER\n"
                      "       AORG >A100\n"
                      "HELPER LI   R0,>1234\n"
                      "       B    *R11\n");
    ASSERT_EQ(xas99("-R main.a99 -o main.obj"), 0);
    ASSERT_EQ(xas99("-R sub.a99 -o sub.obj"), 0);
    write_file(dir / "game.ea5", make_image(100, 0xA000));
    std::string out;
    const std::string xdm = "cd " + shq(dir.path) + " && python3 " + shq(peer("xdm99.py")) + " d.dsk ";
    ASSERT_EQ(
        sh(xdm + "-X sssd -n D && " + xdm + "-a main.obj -n MAINO -f DF80 && " + xdm + "-a sub.obj -n SUBO -f DF80",
           &out),
        0)
        << out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "--name", "GAME", "game.ea5"}).status, 0);

    // Joined from the disk as from the host's files: the same image.
    const run_result from_disk = run_pagesaw(dir.path, {"--join", "disk.ea5", "--disk", "d.dsk", "DSK1.MAINO", "SUBO"});
    ASSERT_EQ(from_disk.status, 0) << from_disk.out;
    const run_result from_host = run_pagesaw(dir.path, {"--join", "host.ea5", "main.obj", "sub.obj"});
    ASSERT_EQ(from_host.status, 0) << from_host.out;
    EXPECT_EQ(read_file(dir / "disk.ea5"), read_file(dir / "host.ea5"));
    // A cartridge, and the dry run, named after the first file.
    const run_result cart = run_pagesaw(dir.path, {"--cart", "maino8.bin", "--disk", "d.dsk", "MAINO", "SUBO"});
    ASSERT_EQ(cart.status, 0) << cart.out;
    EXPECT_EQ(read_file(dir / "maino8.bin").substr(0x14, 6), std::string("\x05MAINO", 6));
    const run_result listed = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "MAINO", "SUBO"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("Several inputs: a split of them would write\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\nMAINO "), std::string::npos) << listed.out;
    // --entry starts object code from a disk as from a folder.
    const run_result entered =
        run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "--entry", "HELPER", "MAINO", "SUBO"});
    EXPECT_EQ(entered.status, 0) << entered.out;
    EXPECT_NE(entered.out.find("\nLoads and starts at >A100"), std::string::npos) << entered.out;

    // The split takes its inputs from the image with --from, and writes
    // beside it; a chain on the image is split again under a new name.
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "host");
    ASSERT_EQ(run_pagesaw(dir.path, {"-o", "host", "-n", "again", "game.ea5"}).status, 0);
    const run_result split = run_pagesaw(dir.path, {"--from", "d.dsk", "MAINO", "SUBO"});
    ASSERT_EQ(split.status, 0) << split.out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "split.ea5", "MAINO"}).status, 0);
    EXPECT_EQ(read_file(dir / "split.ea5"), read_file(dir / "host.ea5"));
    const run_result again = run_pagesaw(dir.path, {"--from", "d.dsk", "-o", "out", "-n", "again", "GAME"});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file(dir / "out/AGAIN"), read_file(dir / "host/AGAIN"));

    // Refused, every file as it was.
    const auto before = snapshot(dir.path);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } refusals[] = {
        {{"--join", "x.ea5", "--disk", "d.dsk", "MAINO", "GAME"}, "\"GAME\" on the disk is PROGRAM, not object code\n"},
        // A chain on a disk starts where its first file loads.
        {{"--join", "x.ea5", "--disk", "d.dsk", "--entry", "START", "GAME"},
         "--entry starts inputs, not the chain \"GAME\"\n"},
        {{"--from", "d.dsk", "--entry", "START", "-n", "X", "GAME"}, "--entry starts inputs, not the chain \"GAME\"\n"},
        // Writing onto the image the split reads from: not over the files
        // read from it; named after the first, the chain would be.
        {{"--from", "d.dsk", "--disk", "d.dsk", "MAINO", "SUBO"},
         "Segment file \"MAINO\" would replace the input: name the chain with --name\n"},
        {{"--from", "d.dsk", "--disk", "d.dsk", "-n", "SUBO", "MAINO", "SUBO"},
         "Segment file \"SUBO\" would replace the input\n"},
        // Names on the image the split writes, given as files here.
        // (MAINO is here: the chain split above.)
        {{"--disk", "d.dsk", "-n", "WORK", "MAINO", "SUBO"}, "\"SUBO\" is a file on \"d.dsk\": read it with --from\n"},
        {{"--join", "x.ea5", "--disk", "d.dsk", "GAME", "MAINO"},
         "\"GAME\" on the disk is a chain's first file: give it alone\n"},
        {{"--join", "x.ea5", "--disk", "d.dsk", "MAINO", "NOSUCH"}, "Cannot open \"NOSUCH\": no such file\n"},
        {{"--join", "x.ea5", "--disk", "d.dsk", "MAINO"}, "Object code \"MAINO\": unresolved: \"HELPER\"\n"},
    };
    for (const auto &r : refusals) {
        const run_result got = run_pagesaw(dir.path, r.args);
        EXPECT_EQ(got.status, 1) << r.args[4];
        EXPECT_EQ(got.out, r.out) << r.args[4];
        EXPECT_TRUE(snapshot(dir.path) == before) << r.args[4];
    }

    // One work disk: the object code on it, the chain written onto it. The
    // object files stay; the chain is the program the host's files make.
    const run_result work =
        run_pagesaw(dir.path, {"--from", "d.dsk", "--disk", "d.dsk", "-n", "WORK", "MAINO", "SUBO"});
    ASSERT_EQ(work.status, 0) << work.out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--join", "work.ea5", "--disk", "d.dsk", "WORK"}).status, 0);
    EXPECT_EQ(read_file(dir / "work.ea5"), read_file(dir / "host.ea5"));
    ASSERT_EQ(sh(xdm, &out), 0) << out;
    for (const char *name : {"MAINO ", "SUBO ", "GAME ", "WORK "})
        EXPECT_NE(out.find(name), std::string::npos) << name << " in xdm99's catalog:\n" << out;
    const run_result again_from = run_pagesaw(dir.path, {"--join", "again.ea5", "--disk", "d.dsk", "MAINO", "SUBO"});
    ASSERT_EQ(again_from.status, 0) << again_from.out;
    EXPECT_EQ(read_file(dir / "again.ea5"), read_file(dir / "host.ea5"));
}

}   // namespace
