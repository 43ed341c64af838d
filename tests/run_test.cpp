// The run in-process: the range check at its edges, and every point where
// the file system can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <map>

#include <stdexcept>
#include <string>
#include <vector>

#include "file_io.h"
#include "memory.h"
#include "messages.h"
#include "pagesaw.h"
#include "split_helpers.h"
#include "support.h"

namespace {

struct range_case {
    long size;
    unsigned load;
    bool passes;
    std::vector<unsigned> loads;   // each file's load address
    unsigned last_length;          // data bytes in the last file
};

const range_case ranges[] = {
    {6, 0x0000, true, {}, 0},    // last byte at -1
    {6, 0x5000, false, {}, 0},   // 0x4FFF
    {6, 0x4001, false, {}, 0},   // 0x4000
    {6, 0xA001, true, {}, 0},    // 0xA000
    {7, 0x3FFF, true, {0x3FFF}, 1},
    {7, 0x4000, false, {}, 0},
    {7, 0x9FFF, false, {}, 0},
    {7, 0xA000, true, {0xA000}, 1},
    {7, 0xFFFF, true, {0xFFFF}, 1},
    {8, 0xFFFF, false, {}, 0},   // 0x10000
    {8192, 0xA000, true, {0xA000}, 8186},
    {8193, 0xA000, true, {0xA000, 0xBFFA}, 1},
    {8198, 0x2000, true, {0x2000, 0x3FFA}, 6},
    {8199, 0x2000, false, {}, 0},
    {28678, 0x3000, false, {}, 0},   // 0x9FFF
    {32774, 0x3000, true, {0x3000, 0x4FFA, 0x6FF4, 0x8FEE, 0xAFE8}, 24},
    {4103, 0xF000, false, {}, 0},
    {24582, 0xA000, true, {0xA000, 0xBFFA, 0xDFF4, 0xFFEE}, 18},
    {65542, 0x0000, true, {0x0000, 0x1FFA, 0x3FF4, 0x5FEE, 0x7FE8, 0x9FE2, 0xBFDC, 0xDFD6, 0xFFD0}, 48},
    {65543, 0x0000, false, {}, 0},
    {100000, 0x0000, false, {}, 0},
};

TEST(Run, RangeCheckAndSegmentsAtTheBoundaries) {
    for (const range_case &c : ranges) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.load));
        EXPECT_EQ(in_expansion_ram(c.size, c.load), c.passes);
        temp_dir dir;
        const bytes image = make_image(c.size, c.load);
        write_file(dir / "game.ea5", image);
        const outcome result = split((dir / "game.ea5").c_str());

        std::map<std::string, bytes> expected = {{"game.ea5", image}};
        if (!c.passes) {
            EXPECT_EQ(result.message, says::outside_ram);
            EXPECT_EQ(message(result).rfind("Program loaded outside expansion RAM: >", 0), 0u);
            EXPECT_NE(message(result).find("(\"game.ea5\")\n"), std::string::npos) << message(result);
            EXPECT_EQ(snapshot(dir.path), expected);
            continue;
        }
        ASSERT_TRUE(result.ok()) << message(result);
        EXPECT_EQ(segment_count(c.size), static_cast<int32_t>(c.loads.size()));
        std::vector<bytes> files;
        for (size_t k = 0; k < c.loads.size(); ++k) {
            const std::string name = chain_names(c.loads.size())[k];
            files.push_back(read_file(dir / name));
            expected[name] = files.back();
            segment_file seg;
            ASSERT_EQ(read_segment(files.back(), &seg), "");
            EXPECT_EQ(seg.load, c.loads[k]);
            if (k + 1 == c.loads.size()) {
                EXPECT_EQ(seg.length, c.last_length);
            }
        }
        EXPECT_EQ(check_chain(files, image), "");
        EXPECT_EQ(snapshot(dir.path), expected) << "exactly the chain, nothing else";
    }
}

TEST(Run, RefusalsComeInTheirOrder) {
    temp_dir dir;
    mkdir((dir / "folder.ea5").c_str(), 0777);
    write_file(dir / "short.ea5", bytes("\0\0\0\0\xa0", 5));
    // Outside the range and unnameable: the range is checked first.
    write_file(dir / ".both", make_image(10, 0x5000));
    // Unnameable ("-" then "."), and a folder at its first name: the
    // name is checked first.
    write_file(dir / "-.ea5", make_image(8193, 0xA000));
    mkdir((dir / "-").c_str(), 0777);
    // The input itself stands at the second name (a second link to it),
    // and a folder at the first: replacing the input is reported.
    write_file(dir / "prog", make_image(8193, 0xA000));
    ASSERT_EQ(link((dir / "prog").c_str(), (dir / "PROH").c_str()), 0);
    mkdir((dir / "PROG").c_str(), 0777);
    // A folder at the second name.
    write_file(dir / "game.ea5", make_image(8193, 0xA000));
    mkdir((dir / "GAMF").c_str(), 0777);

    const struct {
        std::string argument;
        says what;
        std::string subject;
    } cases[] = {
        // Nothing there is told from a file that will not open (the
        // message is the same "Cannot open").
        {dir / "missing.ea5", says::missing, dir / "missing.ea5"},
        {"", says::missing, ""},
        {dir / "folder.ea5", says::cannot_read, dir / "folder.ea5"},
        {dir / "short.ea5", says::too_short, dir / "short.ea5"},
        {dir / ".both", says::outside_ram, ".both"},
        {dir / "-.ea5", says::cannot_name, dir / "-.ea5"},
        {dir / "prog", says::replaces_input, dir / "PROH"},
        {dir / "game.ea5", says::cannot_write, dir / "GAMF"},
    };
    const auto before = snapshot(dir.path);
    for (const auto &c : cases) {
        const outcome result = split(c.argument.c_str());
        EXPECT_EQ(result.message, c.what) << c.argument;
        EXPECT_EQ(result.subject(), c.subject) << c.argument;
    }
    EXPECT_EQ(snapshot(dir.path), before);
}

// Older files at every name of the chain, to see them survive.
// The second name is a link, which must come back as a link.
std::map<std::string, bytes> plant_older(const temp_dir &dir, size_t count) {
    for (const std::string &name : chain_names(count))
        write_file(dir / name, "older " + name);
    write_file(dir / "target", "older, through a link");
    std::filesystem::remove(dir / chain_names(count)[1]);
    std::filesystem::create_symlink("target", dir / chain_names(count)[1]);
    return snapshot(dir.path);
}

bool is_scratch(const std::string &name) { return name.rfind(".pagesaw-", 0) == 0; }

// Makes each file system call of a run fail in turn, the first call, then
// the second, and so on until a run needs fewer calls than that.
void fail_every_call(long image_size, unsigned load) {
    const bytes image = make_image(image_size, load, 7);
    const size_t count = static_cast<size_t>(segment_count(image_size));
    const std::vector<std::string> names = chain_names(count);
    std::map<std::string, int> named;
    long points = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        const auto before = plant_older(dir, count);

        io_calls_before_fault = n;
        const outcome result = split((dir / "game.ea5").c_str());
        const bool fired = io_calls_before_fault < 0;
        io_calls_before_fault = -1;

        const auto after = snapshot(dir.path);
        if (result.ok() || result.what == status::left_behind) {
            // A failure the run can go around (no second names here, say)
            // or the dropping of a kept older file, which is said: the
            // chain must stand, and a kept older file left behind must hold
            // its bytes.
            std::vector<bytes> files;
            for (const std::string &name : names)
                files.push_back(after.at(name));
            EXPECT_EQ(check_chain(files, image), "");
            for (const auto &entry : after) {
                if (is_scratch(entry.first)) {
                    EXPECT_TRUE(fired);
                    EXPECT_TRUE(entry.second.rfind("older ", 0) == 0 || entry.second == "<link>target") << entry.first;
                } else if (before.count(entry.first) == 0) {
                    ADD_FAILURE() << "unexpected file " << entry.first;
                }
            }
            if (!fired)
                break;
            continue;
        }
        ASSERT_TRUE(fired) << "failed with no failure: " << message(result);
        ++points;
        EXPECT_EQ(after, before) << message(result);
        const std::string text = message(result);
        EXPECT_EQ(text.find('\n'), text.size() - 1);
        if (result.what == status::cannot_write) {
            const std::string name = result.subject().substr(result.subject().rfind('/') + 1);
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << text;
            ++named[name];
        } else if (result.message == says::no_folder || result.message == says::cannot_list) {
            // Opening the folder, or listing it to check the placed chain.
            EXPECT_EQ(result.subject(), dir.path + "/") << text;
        } else {
            EXPECT_TRUE(result.message == says::cannot_open || result.what == status::cannot_read) << text;
            EXPECT_EQ(result.subject(), dir / "game.ea5");
        }
    }
    // Each file is looked at, created, written, closed, kept and moved.
    EXPECT_GE(points, static_cast<long>(4 * count)) << "failure points reached";
    // Every file goes through the same calls, so each is named by as many
    // failures: looked at, created, written, closed, kept aside, moved.
    EXPECT_EQ(named.size(), count) << "every file is named by some failure";
    for (const auto &entry : named) {
        EXPECT_EQ(entry.second, named.begin()->second) << entry.first;
        EXPECT_GE(entry.second, 5) << entry.first;
    }
}

TEST(Run, EveryFailingCallLeavesTheFolderAsItWas) {
    fail_every_call(20006, 0xA000);   // 3 files
    fail_every_call(65542, 0x0000);   // 9 files
}

TEST(Run, EveryFailingCallOnAFreshFolder) {
    // No older files: a failure must leave no new file either.
    const bytes image = make_image(20006, 0xA000);
    for (long n = 0;; ++n) {
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        io_calls_before_fault = n;
        const outcome result = split((dir / "game.ea5").c_str());
        const bool fired = io_calls_before_fault < 0;
        io_calls_before_fault = -1;
        if (!fired) {
            EXPECT_TRUE(result.ok());
            break;
        }
        ASSERT_FALSE(result.ok()) << n;
        EXPECT_EQ(snapshot(dir.path), (std::map<std::string, bytes>{{"game.ea5", image}})) << n;
    }
}

}   // namespace

namespace {

// Runs `job` in a child process that raises `signal_number` at its file
// system call `n` (counting from 0), and returns the child's wait status.
// A child that lives exits 0 when its run was done and 1 when refused,
// or 100 when the signal was raised and still did not end it.
int split_signalled(const request &job, long n, int signal_number) {
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        fault_signal = signal_number;
        io_calls_before_signal = n;
        const outcome result = split(job);
        if (!result.ok())
            std::fprintf(stderr, "child: %s", message(result).c_str());
        _exit(io_calls_before_signal < 0 ? 100 : result.ok() ? 0 : 1);
    }
    int wstatus = 0;
    if (waitpid(child, &wstatus, 0) != child)
        throw std::runtime_error("waitpid failed");
    return wstatus;
}

request split_of(const std::string &path) {
    request job;
    job.input = path;
    return job;
}

// A signal at every file system call of a run, in a child process: the
// folder must end as it was or with the whole new chain, no scratch file
// left, and the process must end by the signal (or exit 0 when the signal
// came after the run was whole and it was delivered at the end).
void signal_at_every_call(long image_size, unsigned load, int signal_number) {
    const bytes image = make_image(image_size, load, 11);
    const std::vector<std::string> names = chain_names(static_cast<size_t>(segment_count(image_size)));
    long as_before = 0, whole = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("signal " + std::to_string(signal_number) + " at call " + std::to_string(n));
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        const auto before = plant_older(dir, names.size());
        const int wstatus = split_signalled(split_of(dir / "game.ea5"), n, signal_number);
        if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
            break;   // the run needs fewer calls than n
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "exit " << WEXITSTATUS(wstatus);
        EXPECT_EQ(WTERMSIG(wstatus), signal_number);
        const auto after = snapshot(dir.path);
        for (const auto &entry : after)
            EXPECT_FALSE(is_scratch(entry.first)) << entry.first;
        if (after == before) {
            ++as_before;
            continue;
        }
        EXPECT_EQ(check_chain(chain_in(after, names), image), "") << "neither the old folder nor the whole chain";
        ++whole;
    }
    // Both outcomes occur: before the files are placed, and after.
    EXPECT_GT(as_before, static_cast<long>(names.size()));
    EXPECT_GT(whole, static_cast<long>(names.size()));
}

TEST(Run, SignalAtEveryCallLeavesTheOldFolderOrTheWholeChain) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        signal_at_every_call(20006, 0xA000, s);   // 3 files
        if (s == SIGINT)
            signal_at_every_call(65542, 0x0000, s);   // 9 files
    }
}

}   // namespace

namespace {

// The disk image mode under the same faults: a failure at any call, or a
// signal at any call, leaves the old image or the whole new one.
TEST(Run, DiskImageSurvivesEveryFailingCallAndSignal) {
    const bytes image = make_image(20006, 0xA000, 12);
    const bytes older = make_image(24000, 0xA000, 13);
    temp_dir seed_dir;
    write_file(seed_dir / "game.ea5", older);
    request seed;
    seed.input = seed_dir / "game.ea5";
    seed.disk = seed_dir / "d.dsk";
    ASSERT_TRUE(split(seed).ok());
    const bytes old_disk = read_file(seed_dir / "d.dsk");
    seed.input = seed_dir / "new.ea5";
    write_file(seed.input, image);
    seed.disk = seed_dir / "e.dsk";
    write_file(seed.disk, old_disk);
    ASSERT_TRUE(split(seed).ok());
    const bytes new_disk_but_dates = read_file(seed_dir / "e.dsk");

    // game.ea5 as NEW, NEX, NEY onto d.dsk.
    const auto onto_disk = [](const temp_dir &dir) {
        request job = split_of(dir / "game.ea5");
        job.disk = dir / "d.dsk";
        job.name = "new";
        return job;
    };
    long faults = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        write_file(dir / "d.dsk", old_disk);
        const request job = onto_disk(dir);
        io_calls_before_fault = n;
        const outcome result = split(job);
        const bool fired = io_calls_before_fault < 0;
        io_calls_before_fault = -1;
        const auto after = snapshot(dir.path);
        // A second name of the older image that could not be dropped once
        // the new one stood is the only thing a run may leave behind, and
        // it says so, naming it.
        for (const auto &entry : after) {
            if (is_scratch(entry.first)) {
                EXPECT_TRUE(result.what == status::left_behind && entry.second == old_disk) << entry.first;
                EXPECT_EQ(result.detail(), entry.first);
            }
        }
        if (result.ok() || result.what == status::left_behind) {
            EXPECT_EQ(after.at("d.dsk").size(), new_disk_but_dates.size());
            if (!fired)
                break;
            continue;
        }
        ++faults;
        EXPECT_EQ(after.size(), 2u) << "no scratch file left";
        EXPECT_TRUE(after.at("d.dsk") == old_disk) << message(result);
    }
    EXPECT_GE(faults, 8);

    for (long n = 0;; ++n) {
        SCOPED_TRACE("signal at call " + std::to_string(n));
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        write_file(dir / "d.dsk", old_disk);
        const int wstatus = split_signalled(onto_disk(dir), n, SIGINT);
        const auto after = snapshot(dir.path);
        EXPECT_EQ(after.size(), 2u) << "no scratch file left";
        if (WIFEXITED(wstatus)) {
            EXPECT_EQ(WEXITSTATUS(wstatus), 0);
            break;
        }
        EXPECT_EQ(WTERMSIG(wstatus), SIGINT);
        const bytes disk = after.at("d.dsk");
        // The old image, or one that holds NEW, NEX, NEY (the new chain).
        EXPECT_TRUE(disk == old_disk || (disk.size() == old_disk.size() && disk.find("NEY       ") != bytes::npos))
            << "neither the old image nor the new";
    }
}

// Object code of one word at >A000 with a DEF there: text records, each
// closed with its checksum, then the end-of-file record.
bytes one_word_object() {
    std::string record = "00000PROG    9A000B04206A000START 7";
    unsigned sum = 0;
    for (const char c : record)
        sum += static_cast<unsigned char>(c);
    char check[8];
    std::snprintf(check, sizeof check, "%04XF", (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
    record += check;
    record.resize(80, ' ');
    return record + ":" + std::string(79, ' ');
}

TEST(Run, TheSymbolsFileGoesWithTheOutputAtEveryFailingCall) {
    // Into a folder, beside the chain, and beside a disk image: an older
    // symbols file and an older output stand; a failure leaves both.
    for (const bool onto_disk : {false, true}) {
        long faults = 0;
        for (long n = 0;; ++n) {
            SCOPED_TRACE(std::string(onto_disk ? "disk" : "folder") + ", failing call " + std::to_string(n));
            temp_dir dir;
            write_file(dir / "main.obj", one_word_object());
            write_file(dir / "main.sym", "older symbols");
            write_file(dir / "MAIN", "older chain file");
            request job = split_of(dir / "main.obj");
            job.symbols = dir / "main.sym";
            if (onto_disk) {
                job.disk = dir / "d.dsk";
                write_file(dir / "d.dsk", "");
                std::filesystem::remove(dir / "d.dsk");
            }
            const auto before = snapshot(dir.path);
            io_calls_before_fault = n;
            const outcome result = split(job);
            const bool fired = io_calls_before_fault < 0;
            io_calls_before_fault = -1;
            const auto after = snapshot(dir.path);
            if (result.ok()) {
                EXPECT_EQ(after.at("main.sym"), "* DEFs by address, as pagesaw linked the program\n"
                                                "START  EQU  >A000\n");
                EXPECT_NE(after.at(onto_disk ? "d.dsk" : "MAIN"), "older chain file");
                if (!fired)
                    break;
                continue;
            }
            if (result.what == status::left_behind)
                continue;   // the new files stand; an older one is said
            ASSERT_TRUE(fired) << "failed with no failure: " << message(result);
            ++faults;
            EXPECT_TRUE(after == before) << message(result) << [&] {
                std::string names;
                for (const auto &entry : after)
                    names += " " + entry.first;
                return names;
            }();
        }
        EXPECT_GE(faults, 8);
    }
}

}   // namespace

namespace {

// SIGKILL cannot be held: a run killed at any call may leave scratch
// files, but every older file's bytes are still in the folder, at its
// name or under a scratch name, unless the whole new chain already stands
// (then the older files are replaced, as a finished run replaces them).
TEST(Run, AKilledRunLosesNoOlderFile) {
    const bytes image = make_image(65542, 0x0000, 14);
    const std::vector<std::string> names = chain_names(9);
    long points = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n));
        temp_dir dir;
        write_file(dir / "game.ea5", image);
        const auto before = plant_older(dir, names.size());
        const int wstatus = split_signalled(split_of(dir / "game.ea5"), n, SIGKILL);
        if (WIFEXITED(wstatus))
            break;
        ++points;
        const auto after = snapshot(dir.path);
        if (check_chain(chain_in(after, names), image).empty())
            continue;
        for (const auto &older : before) {
            const bool kept = std::any_of(after.begin(), after.end(), [&](const auto &entry) {
                return entry.second == older.second && (entry.first == older.first || is_scratch(entry.first));
            });
            EXPECT_TRUE(kept) << older.first << " lost";
        }
    }
    EXPECT_GT(points, 60);
}

}   // namespace

namespace {

// A job of each writer on `dir`/game.ea5: a chain into the folder, a disk
// image, a joined image, a cartridge.
struct writer_job {
    const char *what;
    request job;
};
std::vector<writer_job> writer_jobs(const temp_dir &dir) {
    const auto job_of = [&](mode what) {
        request job;
        job.what = what;
        job.input = dir / "game.ea5";
        return job;
    };
    request disk = job_of(mode::split);
    disk.disk = dir / "d.dsk";
    request join = job_of(mode::join);
    join.join = dir / "joined.ea5";
    request cart = job_of(mode::cart);
    cart.cart = dir / "g8.bin";
    return {{"a chain", job_of(mode::split)}, {"a disk image", disk}, {"a joined image", join}, {"a cartridge", cart}};
}

TEST(Run, AFolderThatDoesNotSyncIsSaidNotUndone) {
    // The files are in place when the folder's sync fails: nothing to put
    // back, but the run says they may not be on the disk yet.
    temp_dir dir;
    const bytes image = make_image(9000, 0xA000);
    write_file(dir / "game.ea5", image);
    const std::vector<writer_job> jobs = writer_jobs(dir);
    const std::string written[] = {"GAMF", "d.dsk", "joined.ea5", "g8.bin"};
    const struct {
        const char *what;
        request job;
        std::string written;
    } cases[] = {{jobs[0].what, jobs[0].job, written[0]},
                 {jobs[1].what, jobs[1].job, written[1]},
                 {jobs[2].what, jobs[2].job, written[2]},
                 {jobs[3].what, jobs[3].job, written[3]}};
    for (const auto &c : cases) {
        folder_sync_fails = true;
        const outcome result = run_job(c.job);
        folder_sync_fails = false;
        EXPECT_EQ(result.what, status::unsynced) << c.what;
        EXPECT_EQ(message(result), "Written, but the folder \"" + dir.path + "/\" was not synced (" + result.detail() +
                                       "): it may not be on the disk yet\n")
            << c.what;
        EXPECT_FALSE(result.detail().empty()) << c.what;
        EXPECT_TRUE(std::filesystem::exists(dir / c.written)) << c.what;
    }
}

// An older file kept aside that cannot be removed once the new output
// stands: the output stays, the file left is named, and the run exits 1;
// with the folder's sync failing too, both are said.
TEST(Run, AnOlderFileThatCannotBeRemovedIsSaid) {
    for (const bool unsynced : {false, true}) {
        temp_dir dir;
        write_file(dir / "game.ea5", make_image(9000, 0xA000));
        const std::vector<writer_job> jobs = writer_jobs(dir);
        const request &folder = jobs[0].job;
        const request &disk = jobs[1].job;
        const request &join = jobs[2].job;
        const request &cart = jobs[3].job;
        const struct {
            const char *what;
            request job;
            std::string older;   // the file replaced, whose older self is left
            size_t more;         // older files left beside it
        } cases[] = {{"a chain", folder, "GAME", 1},
                     {"a disk image", disk, "d.dsk", 0},
                     // Renamed straight over the older file: none is kept.
                     {"a joined image", join, "", 0},
                     {"a cartridge", cart, "", 0}};
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unsynced ? ", unsynced" : ""));
            ASSERT_TRUE(run_job(c.job).ok());   // the older files
            const bytes older = c.older.empty() ? "" : read_file(dir / c.older);
            removals_fail = true;
            folder_sync_fails = unsynced;
            const outcome result = run_job(c.job);
            removals_fail = false;
            folder_sync_fails = false;
            if (c.older.empty()) {
                EXPECT_EQ(result.what, unsynced ? status::unsynced : status::done);
                EXPECT_EQ(result.also(), nullptr);
                continue;
            }
            // The older file is left under a scratch name, with its bytes.
            std::string left;
            for (const auto &entry : snapshot(dir.path))
                if (entry.first.rfind(".pagesaw-", 0) == 0 && entry.second == older)
                    left = entry.first;
            ASSERT_FALSE(left.empty());
            // One is named; several go by the run's scratch names.
            const std::string said =
                c.more == 0 ? "Written, but the older \"" + dir / c.older + "\" is left as \"" + left + "\"\n"
                            : "Written, but " + std::to_string(c.more + 1) + " older files are left (\"" +
                                  left.substr(0, left.rfind('-') + 1) + "*\")\n";
            if (unsynced) {
                EXPECT_EQ(result.what, status::unsynced);
                EXPECT_EQ(message(result), "Written, but the folder \"" + dir.path + "/\" was not synced (" +
                                               result.detail() + "): it may not be on the disk yet\n" + said);
            } else {
                EXPECT_EQ(result.what, status::left_behind);
                EXPECT_EQ(message(result), said);
            }
            for (const auto &entry : snapshot(dir.path))
                if (entry.first.rfind(".pagesaw-", 0) == 0)
                    std::filesystem::remove(dir / entry.first);
        }
    }
}

TEST(Run, TheCurrentFolderIsNamedWhenItCannotBeOpened) {
    temp_dir dir;
    write_file(dir / "game.ea5", make_image(20006, 0xA000));
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    bool named = false;
    for (long n = 0; !named; ++n) {
        io_calls_before_fault = n;
        const outcome result = split("game.ea5");
        const bool fired = io_calls_before_fault < 0;
        io_calls_before_fault = -1;
        if (!fired)
            break;
        if (result.message == says::no_folder) {
            EXPECT_EQ(message(result), "Cannot open folder \".\": " + result.detail() + "\n");
            EXPECT_FALSE(result.detail().empty());
            named = true;
        }
    }
    std::filesystem::current_path(was);
    EXPECT_TRUE(named) << "no failure reached the folder";
}

}   // namespace
