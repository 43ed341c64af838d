// End to end: what pagesaw makes of what it is given. Chains given by
// their first file, object code damaged in its first record, sources and
// disk images, the entry among several inputs, chains whose names lead two
// ways, and what it says of each.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console_stand_ins.h"
#include "support.h"
#include "tms9900.h"

namespace {

using folder = std::map<std::string, bytes>;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// Object code as text records of 80 bytes: tags as given, each record
// closed with its checksum and end tag, then the end-of-file record.
bytes object_code(const std::vector<std::string> &tags, const std::string &line_end = "") {
    std::vector<std::string> records;
    std::string record;
    const auto close = [&] {
        record += '7';
        unsigned sum = 0;
        for (const char c : record)
            sum += static_cast<unsigned char>(c);
        record += hex4(0x10000 - (sum & 0xFFFF)) + "F";
        record.resize(80, ' ');
        records.push_back(record);
        record.clear();
    };
    for (const std::string &tag : tags) {
        if (record.size() + tag.size() > 60)
            close();
        record += tag;
    }
    close();
    records.push_back(std::string(":").append(79, ' '));
    bytes out;
    for (const std::string &r : records)
        out += r + line_end;
    return out;
}

// `count` words of data from `address`, as B tags after a 9 tag.
std::vector<std::string> words_at(unsigned address, unsigned count, unsigned seed = 1) {
    std::vector<std::string> tags = {"9" + hex4(address)};
    for (unsigned k = 0; k < count; ++k)
        tags.push_back("B" + hex4(k * 0x0101 + seed));
    return tags;
}

std::vector<std::string> module(std::vector<std::string> tags) {
    tags.insert(tags.begin(), "00000PROG    ");
    return tags;
}

// A raw segment file as xas99 -i writes one: flag, length, load, data.
bytes raw_segment(unsigned flag, unsigned load, const bytes &data) {
    bytes out;
    for (const unsigned w : {flag, static_cast<unsigned>(data.size()), load}) {
        out += static_cast<char>(w >> 8);
        out += static_cast<char>(w & 0xFF);
    }
    return out + data;
}

// The files of a folder a run wrote: every name not in `before`.
folder written(const temp_dir &dir, const folder &before) {
    folder out;
    for (const auto &entry : snapshot(dir.path))
        if (before.count(entry.first) == 0)
            out.insert(entry);
    return out;
}

TEST(InputsRun, ALoneFirstFileIsSplitAndSaid) {
    temp_dir dir;
    const bytes data = make_image(106, 0xA000, 3).substr(6);
    write_file(dir / "p.img", raw_segment(0xFFFF, 0xA000, data));
    // The same behind a TIFILES header, as a disk manager exports it.
    bytes wrapped(128, '\0');
    wrapped.replace(0, 8, "\x07TIFILES");
    wrapped[9] = 1;
    wrapped[10] = 1;
    wrapped[12] = 106;
    wrapped += raw_segment(0xFFFF, 0xA000, data);
    wrapped.resize(128 + 256, '\0');
    write_file(dir / "w.tfi", wrapped);
    run_options from_stdin;
    from_stdin.launcher = "/bin/sh";
    from_stdin.launcher_args = {"-c", "exec \"$0\" \"$@\" < p.img"};
    const struct {
        const char *what;
        std::vector<std::string> args;
        run_options options;
        std::string warning;
    } cases[] = {
        {"a raw first file", {"-n", "a", "p.img"}, {}, "\"p.img\" says more files follow; \"p.imh\" is not there"},
        {"behind TIFILES", {"-n", "b", "w.tfi"}, {}, "\"w.tfi\" says more files follow; \"w.tfj\" is not there"},
        {"on standard input",
         {"-o", ".", "-n", "c", "-"},
         from_stdin,
         "\"-\" says more files follow; none can be read after it"},
    };
    for (const auto &c : cases) {
        const run_result r = run_pagesaw(dir.path, c.args, c.options);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.out;
        EXPECT_EQ(r.err, "pagesaw: warning: " + c.warning + "\n") << c.what;
        const std::string name(1, static_cast<char>('A' + (&c - cases)));
        ASSERT_TRUE(std::filesystem::exists(dir / name)) << c.what;
        EXPECT_EQ(read_file(dir / name).substr(134, 100), data) << c.what << ": the whole file, its bytes";
        // --strict refuses it, with nothing written.
        std::vector<std::string> strict = c.args;
        strict.insert(strict.begin(), "--strict");
        strict[strict.size() - 2] = "strict";
        const folder before = snapshot(dir.path);
        const run_result refused = run_pagesaw(dir.path, strict, c.options);
        EXPECT_EQ(refused.status, 1) << c.what;
        EXPECT_EQ(refused.out, "--strict: " + c.warning + "\n") << c.what;
        EXPECT_EQ(snapshot(dir.path), before) << c.what;
    }
}

TEST(InputsRun, StandardInputNeedsANameOnlyToBeNamed) {
    temp_dir dir;
    write_file(dir / "game.ea5", make_image(300, 0xA000));
    run_options from_stdin;
    from_stdin.launcher = "/bin/sh";
    from_stdin.launcher_args = {"-c", "exec \"$0\" \"$@\" < game.ea5"};
    const folder before = snapshot(dir.path);
    const run_result unnamed = run_pagesaw(dir.path, {"--list", "-"}, from_stdin);
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.out, "Cannot name a chain after \"-\": name it with --name\n");
    const run_result named = run_pagesaw(dir.path, {"--list", "-n", "demo", "-"}, from_stdin);
    EXPECT_EQ(named.status, 0) << named.out;
    EXPECT_TRUE(has(named.out, "\nDEMO        >0000  >A000->A125     294")) << named.out;
    // A cartridge's menu is named after its input too: a pipe has none.
    const run_result cart = run_pagesaw(dir.path, {"--cart", "p8.bin", "-"}, from_stdin);
    EXPECT_EQ(cart.out, "Cannot name a chain after \"-\": name it with --name\n");
    EXPECT_EQ(snapshot(dir.path), before);
}

TEST(InputsRun, TheFirstFileOfAChainIsTheWholeChain) {
    temp_dir dir;
    const bytes image = make_image(16295, 0xA000, 5);   // two files: 8186 + 8103
    const bytes data = image.substr(6);
    write_file(dir / "p.img", raw_segment(0xFFFF, 0xA000, data.substr(0, 8186)));
    write_file(dir / "p.imh", raw_segment(0x0000, 0xBFFA, data.substr(8186)));
    const folder before = snapshot(dir.path);

    // Cut again under a new name: every byte of both files.
    const run_result cut = run_pagesaw(dir.path, {"-n", "game", "p.img"});
    ASSERT_EQ(cut.status, 0) << cut.out;
    const folder made = written(dir, before);
    ASSERT_EQ(made.size(), 2U);
    EXPECT_EQ(check_chain(chain_in(made, {"GAME", "GAMF"}), image), "");

    // The whole chain given (as a shell lists p.im?): the program once;
    // the same file twice is refused.
    const run_result listed_whole = run_pagesaw(dir.path, {"--cart", "whole8.bin", "p.img", "p.imh"});
    EXPECT_EQ(listed_whole.status, 0) << listed_whole.out;
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "first8.bin", "p.img"}).status, 0);
    EXPECT_EQ(read_file(dir / "whole8.bin"), read_file(dir / "first8.bin"));
    const run_result twice = run_pagesaw(dir.path, {"-n", "twice", "p.img", "./p.img"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.out, "\"./p.img\" is \"p.img\", given twice\n");
    const run_result same = run_pagesaw(dir.path, {"-n", "twice", "p.img", "p.img"});
    EXPECT_EQ(same.out, "\"p.img\" is given twice\n");

    // A later file alone is a part of a program, the last one too.
    write_file(dir / "q.img", raw_segment(0xFFFF, 0xA000, data.substr(0, 8186)));
    write_file(dir / "q.imh", raw_segment(0xFFFF, 0xBFFA, data.substr(8186, 100)));
    write_file(dir / "q.imi", raw_segment(0x0000, 0xC05E, data.substr(8286)));
    const run_result middle = run_pagesaw(dir.path, {"-n", "mid", "q.imh"});
    EXPECT_EQ(middle.status, 1);
    EXPECT_EQ(middle.out, "\"q.imh\" is file 2 of a chain; give its first file, \"q.img\"\n");
    const run_result end = run_pagesaw(dir.path, {"--cart", "q8.bin", "q.imi"});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.out, "\"q.imi\" is file 3 of a chain; give its first file, \"q.img\"\n");

    // A chain the loader cannot follow to its end is refused, not cut short.
    write_file(dir / "r.img", raw_segment(0xFFFF, 0xA000, data.substr(0, 8186)));
    write_file(dir / "r.imh", raw_segment(0xFFFF, 0xBFFA, data.substr(8186, 100)));
    const run_result broken = run_pagesaw(dir.path, {"-n", "broken", "r.img"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "Cannot read the chain at \"r.img\": \"r.imi\": missing\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "BROKEN"));

    // A lone file whose flag says more follow (many tools write >FFFF) is
    // an image, as ever: its bytes 0 to 3 are not read.
    temp_dir lone;
    write_file(lone / "lone.ea5", raw_segment(0xFFFF, 0xA000, data.substr(0, 100)));
    const run_result alone = run_pagesaw(lone.path, {"lone.ea5"});
    ASSERT_EQ(alone.status, 0) << alone.out;
    EXPECT_EQ(check_chain({read_file(lone / "LONE")}, raw_segment(0xFFFF, 0xA000, data.substr(0, 100))), "");
}

TEST(InputsRun, ObjectCodeDamagedInItsFirstRecordIsRefusedAsObjectCode) {
    const bytes good = object_code(module(words_at(0xA000, 8)));
    // Record 1: "00000PROG    " (13), "9A000" (5), then B tags from 18.
    const struct {
        const char *what;
        size_t at;
        char byte;
        const char *detail;
    } cases[] = {
        {"tag B made X", 18, 'X', "record 1: an unknown tag"},
        {"a lower-case tag", 18, 'b', "record 1: an unknown tag"},
        {"a digit that is not one", 20, 'g', "record 1: tag B: \"g\" is not a hex digit"},
        {"a lower-case digit", 21, 'a', "record 1: tag B: \"a\" is not a hex digit"},
        {"a NUL", 22, '\0', "record 1: tag B: \"\\x00\" is not a hex digit"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        bytes damaged = good;
        damaged[c.at] = c.byte;
        write_file(dir / "p.obj", damaged);
        const folder before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, {"p.obj"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, std::string("Object code \"p.obj\": ") + c.detail + "\n") << c.what;
        EXPECT_EQ(snapshot(dir.path), before) << c.what;
    }
    // Read as they are: lines with a space past 80 bytes, and a DOS
    // end-of-file byte at the end.
    const struct {
        const char *what;
        bytes file;
    } read[] = {
        {"lines of 81 bytes", object_code(module(words_at(0xA000, 8)), " \r\n")},
        {"a final >1A", good + "\x1A"},
        {"lines and a final >1A", object_code(module(words_at(0xA000, 8)), "\r\n") + "\x1A"},
    };
    for (const auto &c : read) {
        temp_dir dir;
        write_file(dir / "p.obj", c.file);
        const run_result r = run_pagesaw(dir.path, {"p.obj"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.out;
        temp_dir clean;
        write_file(clean / "p.obj", good);
        ASSERT_EQ(run_pagesaw(clean.path, {"p.obj"}).status, 0);
        EXPECT_EQ(read_file(dir / "P"), read_file(clean / "P")) << c.what;
    }
}

TEST(InputsRun, SourcesAndDiskImagesAreNamedForWhatTheyAre) {
    temp_dir dir;
    write_file(dir / "game.a99", "       DEF  START\nSTART  LIMI 0\n       JMP  START\n       END  START\n");
    ASSERT_EQ(
        run_pagesaw(dir.path, {"--disk", "game.dsk", "-n", "x", "--disk-size", "sssd", "game.a99", "--image"}).status,
        0)
        << "--image reads any file as an image";
    // A DIS/VAR 80 file of any size, behind its TIFILES header.
    bytes notes(128 + 40 * 256, 'x');
    notes.replace(0, 8, "\x07TIFILES");
    notes[8] = 0;
    notes[9] = 40;
    notes[10] = '\x80';
    notes[11] = 3;
    notes[12] = 0;
    notes[13] = 80;
    write_file(dir / "notes.tfi", notes);
    // A cartridge pagesaw wrote, and another: >AA and whole banks.
    write_file(dir / "game.ea5", make_image(300, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "game8.bin", "game.ea5"}).status, 0);
    write_file(dir / "rom.bin", "\xAA" + bytes(0x3FFF, '\0'));
    // Packages: pagesaw's, another's (its ROM changed: another loader's),
    // and a ZIP archive that is no package.
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "game.rpk", "game.ea5"}).status, 0);
    bytes other = read_file(dir / "game.rpk");
    const size_t rom_at = other.find(read_file(dir / "game8.bin").substr(0, 64));
    ASSERT_NE(rom_at, bytes::npos);
    other[rom_at + 0x29] = '\x99';   // in the loader's entry
    write_file(dir / "other.rpk", other);
    write_file(dir / "notes.zip", bytes("PK\x03\x04", 4) + bytes(200, 'z'));
    // A V9T9 file (its disk record's first 128 bytes, then the content) of
    // 3 sectors: cut short, and with a sector after.
    bytes v9t9 = "GAME      " + bytes(118, '\0');
    v9t9[12] = 0x01;   // PROGRAM
    v9t9[15] = 3;      // sectors
    v9t9[16] = 6;      // end-of-file offset: 2 * 256 + 6 bytes
    v9t9 += raw_segment(0, 0xA000, bytes(512, 'p')) + bytes(250, '\0');
    write_file(dir / "cut.v9t9", v9t9.substr(0, 128 + 500));
    write_file(dir / "long.v9t9", v9t9 + bytes(256, '\0'));
    write_file(dir / "game.v9t9", v9t9);
    const folder before = snapshot(dir.path);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"notes.tfi"}, "\"notes.tfi\" is a DIS/VAR 80 file, not a program (or give --image)\n"},
        {{"--cart", "n8.bin", "notes.tfi"}, "\"notes.tfi\" is a DIS/VAR 80 file, not a program (or give --image)\n"},
        {{"game8.bin"}, "\"game8.bin\" is a cartridge: use --list --cart or --join OUT --cart\n"},
        {{"--list", "game8.bin"}, "\"game8.bin\" is a cartridge: use --list --cart or --join OUT --cart\n"},
        {{"rom.bin"}, "\"rom.bin\" is a cartridge image, not a program (or give --image)\n"},
        {{"game.rpk"}, "\"game.rpk\" is a cartridge: use --list --cart or --join OUT --cart\n"},
        {{"--join", "out.ea5", "game.rpk"}, "\"game.rpk\" is a cartridge: use --list --cart or --join OUT --cart\n"},
        {{"--cart", "x8.bin", "game.rpk"}, "\"game.rpk\" is a cartridge: use --list --cart or --join OUT --cart\n"},
        {{"notes.zip"}, "\"notes.zip\" is a ZIP archive, not a program (or give --image)\n"},
        {{"other.rpk"}, "\"other.rpk\" is a cartridge package, not a program (or give --image)\n"},
        {{"game.a99"}, "\"game.a99\" is text, not a program: assemble it first (or give --image)\n"},
        {{"--list", "game.a99"}, "\"game.a99\" is text, not a program: assemble it first (or give --image)\n"},
        {{"game.dsk"}, "\"game.dsk\" is a disk image: use --list --disk\n"},
        {{"--disk", "other.dsk", "game.dsk"}, "\"game.dsk\" is a disk image: use --list --disk\n"},
        {{"--join", "out.ea5", "game.dsk"}, "\"game.dsk\" is a disk image: use --list --disk\n"},
        {{"cut.v9t9"}, "V9T9 file \"cut.v9t9\": header says 3 sectors, holds 500 bytes\n"},
        {{"--list", "long.v9t9"}, "V9T9 file \"long.v9t9\": header says 3 sectors, holds 1024 bytes\n"},
        {{"--cart", "v8.bin", "cut.v9t9"}, "V9T9 file \"cut.v9t9\": header says 3 sectors, holds 500 bytes\n"},
    };
    for (const auto &c : cases) {
        const run_result r = run_pagesaw(dir.path, c.args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(snapshot(dir.path), before) << c.args.back();
    }
    // --image still reads a damaged one as the flat bytes it is; a whole
    // one lists under the name its header gives, which a disk takes.
    EXPECT_EQ(run_pagesaw(dir.path, {"--list", "--image", "cut.v9t9"}).status, 0);
    const run_result whole = run_pagesaw(dir.path, {"--list", "game.v9t9"});
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_TRUE(has(whole.out, "Loads and starts at >A000: at the E/A option 5 prompt type DSK1.GAME\n")) << whole.out;
}

TEST(InputsRun, TheEntryAmongSeveralInputs) {
    temp_dir dir;
    write_file(dir / "gfx.ea5", make_image(0x806, 0x2000));   // a table at >2000
    // Code at >A000 whose END is >A020.
    std::vector<std::string> tags = module(words_at(0xA000, 64));
    tags.push_back("1A020");
    write_file(dir / "p1.obj", object_code(tags));
    const run_result listed = run_pagesaw(dir.path, {"--list", "gfx.ea5", "p1.obj"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "Loads and starts at >A020")) << listed.out;

    std::vector<std::string> other = module(words_at(0xB000, 4));
    other.push_back("1B000");
    write_file(dir / "p2.obj", object_code(other));
    std::vector<std::string> nowhere = module(words_at(0xA000, 4));
    nowhere.push_back("1C000");
    write_file(dir / "p3.obj", object_code(nowhere));
    const folder before = snapshot(dir.path);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"p1.obj", "p2.obj"}, "\"p2.obj\" and \"p1.obj\" start at >B000 and >A020\n"},
        {{"p3.obj"}, "Object code \"p3.obj\": nothing loads at its entry, >C000; it loads >A000->A007\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-n", "x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run_pagesaw(dir.path, args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(snapshot(dir.path), before) << c.args.back();
    }
}

TEST(InputsRun, TwoNamesThatBothStand) {
    temp_dir dir;
    const bytes data = make_image(306, 0xA000, 9).substr(6);   // 300 bytes
    // p1's chain: p1.img then p1.imh; p2.img is another program.
    write_file(dir / "p1.img", raw_segment(0xFFFF, 0xA000, data.substr(0, 100)));
    write_file(dir / "p1.imh", raw_segment(0x0000, 0xA064, data.substr(100, 100)));
    write_file(dir / "p2.img", raw_segment(0x0000, 0xB000, data.substr(200, 100)));
    const run_result listed = run_pagesaw(dir.path, {"--list", "p1.img"});
    EXPECT_TRUE(has(listed.out, "\np1.imh ")) << listed.out;
    EXPECT_FALSE(has(listed.out, "\np2.img ")) << listed.out;
    // When both go on from it, the chain is not known.
    write_file(dir / "p2.img", raw_segment(0x0000, 0xA064, data.substr(200, 100)));
    const run_result both = run_pagesaw(dir.path, {"--list", "p1.img"});
    EXPECT_EQ(both.status, 1);
    EXPECT_TRUE(has(both.out, "problem: \"p1.img\" leads to \"p2.img\" and to \"p1.imh\"\n")) << both.out;
    const run_result joined = run_pagesaw(dir.path, {"--join", "x.ea5", "p1.img"});
    EXPECT_EQ(joined.out, "Cannot join \"p1.img\": \"p1.img\" leads to \"p2.img\" and to \"p1.imh\"\n");
    // Every job refuses it: the split and the cartridge write nothing.
    const folder before = snapshot(dir.path);
    for (const std::vector<std::string> &job : {std::vector<std::string>{"-n", "Q", "p1.img"},
                                                std::vector<std::string>{"--disk", "d.dsk", "-n", "Q", "p1.img"},
                                                std::vector<std::string>{"--cart", "q8.bin", "p1.img"}}) {
        const run_result r = run_pagesaw(dir.path, job);
        EXPECT_EQ(r.status, 1) << job.front();
        EXPECT_EQ(r.out, "Cannot read the chain at \"p1.img\": \"p1.img\" leads to \"p2.img\" and to \"p1.imh\"\n");
        EXPECT_EQ(r.err, "") << job.front();
        EXPECT_EQ(snapshot(dir.path), before) << job.front();
    }
}

// The loader follows every flag but >0000, and loads what a file's length
// word covers, whatever the file holds after it: so is a chain read, for
// every job.
TEST(InputsRun, ChainsAreReadAsTheLoaderReadsThem) {
    const bytes data = make_image(7006, 0xA000, 5).substr(6);   // 7,000 bytes
    // The program as one image: what --join gives and a split carries.
    const bytes whole = raw_segment(0x0000, 0xA000, data);
    const auto padded = [](bytes file) {   // to 128-byte blocks, as XMODEM leaves it
        file.resize((file.size() + 127) / 128 * 128, '\0');
        return file;
    };
    const struct {
        const char *what;
        bytes first;    // GAME
        bytes second;   // GAMF
    } cases[] = {
        {"padded files", padded(raw_segment(0xFFFF, 0xA000, data.substr(0, 4000))),
         padded(raw_segment(0x0000, 0xAFA0, data.substr(4000)))},
        {"a flag of >8000", raw_segment(0x8000, 0xA000, data.substr(0, 4)),
         raw_segment(0x0000, 0xA004, data.substr(4))},
        {"a padded flag of >0001", padded(raw_segment(0x0001, 0xA000, data.substr(0, 4000))),
         raw_segment(0x0000, 0xAFA0, data.substr(4000))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_file(dir / "GAME", c.first);
        write_file(dir / "GAMF", c.second);
        const run_result listed = run_pagesaw(dir.path, {"--list", "GAME"});
        EXPECT_EQ(listed.status, 0) << listed.out;
        EXPECT_TRUE(has(listed.out, "\nGAMF ")) << listed.out;
        EXPECT_FALSE(has(listed.out, "Not a chain file")) << listed.out;
        ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "GAME"}).status, 0);
        EXPECT_EQ(read_file(dir / "j.ea5"), whole);
        // The split and the cartridge take the whole chain too.
        const run_result split = run_pagesaw(dir.path, {"-n", "OUT", "GAME"});
        EXPECT_EQ(split.status, 0) << split.out;
        EXPECT_EQ(split.err, "");
        ASSERT_EQ(run_pagesaw(dir.path, {"--join", "s.ea5", "OUT"}).status, 0);
        EXPECT_EQ(read_file(dir / "s.ea5"), whole);
        ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "g8.bin", "GAME"}).status, 0);
        ASSERT_EQ(run_pagesaw(dir.path, {"--join", "c.ea5", "--cart", "g8.bin"}).status, 0);
        EXPECT_EQ(read_file(dir / "c.ea5"), whole);
    }

    // A lone raw file so flagged: an image, and the user hears that the
    // rest is not there, as for >FFFF.
    temp_dir dir;
    write_file(dir / "P", raw_segment(0x8000, 0xA000, data.substr(0, 100)));
    const run_result lone = run_pagesaw(dir.path, {"-n", "X", "P"});
    EXPECT_EQ(lone.status, 0);
    EXPECT_EQ(lone.err, "pagesaw: warning: \"P\" says more files follow; \"Q\" is not there\n");
    // A padded last file alone stays a flat image (bytes 0 to 3 unread),
    // and so does a padded first file whose next file does not go on.
    write_file(dir / "R", padded(raw_segment(0x0000, 0xA000, data.substr(0, 100))));
    const run_result last = run_pagesaw(dir.path, {"--list", "R"});
    EXPECT_TRUE(has(last.out, "Not a chain file: a split of it would write\n")) << last.out;
    write_file(dir / "S", padded(raw_segment(0xFFFF, 0xA000, data.substr(0, 100))));
    write_file(dir / "T", raw_segment(0x0000, 0xB000, data.substr(100, 100)));
    const run_result apart = run_pagesaw(dir.path, {"--list", "S"});
    EXPECT_TRUE(has(apart.out, "Not a chain file: a split of it would write\n")) << apart.out;
}

TEST(InputsRun, ManyUnresolvedReferencesAreOneLine) {
    temp_dir dir;
    std::vector<std::string> tags = module(words_at(0xA000, 2));
    for (unsigned k = 0; k < 30000; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "S%05u", k);
        tags.push_back("4A000" + std::string(name));
    }
    write_file(dir / "refs.obj", object_code(tags));
    const auto start = std::chrono::steady_clock::now();
    const run_result r = run_pagesaw(dir.path, {"refs.obj"});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Object code \"refs.obj\": unresolved: \"S00000\", \"S00001\", \"S00002\" and 29997 more\n");
    EXPECT_LT(seconds, 5.0) << "collected in linear time";

    // One of E/A's utilities resolves (pagesaw links its own); a name
    // nothing defines is said alone.
    std::vector<std::string> calls = module(words_at(0xA000, 2, 0));   // >A000: a chain's end
    calls.push_back("4A000VMBW  ");
    calls.push_back("4A000MYSUB ");
    write_file(dir / "calls.obj", object_code(calls));
    const run_result hinted = run_pagesaw(dir.path, {"calls.obj"});
    EXPECT_EQ(hinted.out, "Object code \"calls.obj\": unresolved: \"MYSUB\"\n");
}

TEST(InputsRun, WhatItSays) {
    temp_dir dir;
    write_file(dir / "a.ea5", make_image(106, 0xA000));
    write_file(dir / "low.ea5", make_image(0x2006, 0x3000));   // ends at >4FFF
    // --base in hex without its ">", as a shell leaves it unquoted.
    std::vector<std::string> tags = {"00010PROG    ", "A0000", "B1234"};
    write_file(dir / "m.obj", object_code(tags));
    const run_result based = run_pagesaw(dir.path, {"--list", "--base", "B000", "m.obj"});
    EXPECT_EQ(based.status, 0) << based.out;
    EXPECT_TRUE(has(based.out, "Loads and starts at >B000")) << based.out;
    // The range refusal names the input among several.
    const run_result range = run_pagesaw(dir.path, {"-n", "x", "a.ea5", "low.ea5"});
    EXPECT_EQ(range.status, 1);
    EXPECT_EQ(range.out, "Program loaded outside expansion RAM: >3000->4FFF (\"low.ea5\")\n");
    // An image larger than memory among several: the range, not an overlap.
    write_file(dir / "huge.ea5", make_image(0x10006, 0x1000));
    const run_result huge = run_pagesaw(dir.path, {"-n", "x", "a.ea5", "huge.ea5"});
    EXPECT_EQ(huge.out, "Program loaded outside expansion RAM: >1000 past >FFFF (\"huge.ea5\")\n");
    // One input says where too; an ELF file which section.
    const run_result one = run_pagesaw(dir.path, {"low.ea5"});
    EXPECT_EQ(one.out, "Program loaded outside expansion RAM: >3000->4FFF (\"low.ea5\")\n");
    const run_result based_low = run_pagesaw(dir.path, {"--base", "4000", "m.obj"});
    EXPECT_EQ(based_low.out, "Program loaded outside expansion RAM: >4000->400F (\"m.obj\")\n");
    // Too many inputs.
    std::vector<std::string> many(257, "a.ea5");
    const run_result lots = run_pagesaw(dir.path, many);
    EXPECT_EQ(lots.status, 1);
    EXPECT_TRUE(has(lots.out, "pagesaw: more than 256 inputs\n")) << lots.out;
}

TEST(InputsRun, NamesATerminalCannotShowAreEscaped) {
    if (windows_binary())
        GTEST_SKIP() << "names with bytes from 0x80 up are code page names there";
    temp_dir dir;
    write_file(dir / "g.ea5", make_image(8186 * 3 + 7, 0xA000));   // four files
    const run_result r = run_pagesaw(dir.path, {"-n", "game~", "g.ea5"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "GAME\x7F")) << "the files keep their bytes";
    EXPECT_TRUE(std::filesystem::exists(dir / "GAME\x80"));
    EXPECT_EQ(r.err, "pagesaw: warning: \"GAME\\x7F\" cannot be a TI file name (not printable ASCII)\n"
                     "pagesaw: warning: \"GAME\\x80\" cannot be a TI file name (not printable ASCII)\n"
                     "pagesaw: warning: \"GAME\\x81\" cannot be a TI file name (not printable ASCII)\n");
    const run_result refused = run_pagesaw(dir.path, {"--disk", "d.dsk", "-n", "game~", "g.ea5"});
    // The name was given with --name: that is what to mend, not a hint.
    EXPECT_EQ(refused.out, "\"GAME\\x7F\" cannot be a TI file name (not printable ASCII)\n");
    const run_result spaced = run_pagesaw(dir.path, {"--disk", "d.dsk", "-n", "my game", "g.ea5"});
    EXPECT_EQ(spaced.out, "\"MY GAME\" cannot be a TI file name (a space)\n");
}

TEST(InputsRun, ListingsOfDisksAndStrictListings) {
    temp_dir dir;
    write_file(dir / "game.ea5", make_image(20006, 0xA000));
    write_file(dir / "quiz.ea5", make_image(106, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "game.ea5"}).status, 0);
    ASSERT_EQ(run_pagesaw(dir.path, {"--disk", "d.dsk", "quiz.ea5"}).status, 0);
    const run_result disk = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk"});
    EXPECT_EQ(disk.status, 0) << disk.out;
    EXPECT_EQ(disk.out, "file        type        sectors\n"
                        "GAME        PROGRAM          33  starts a chain of 3 files\n"
                        "GAMF        PROGRAM          33  in the chain of GAME\n"
                        "GAMG        PROGRAM          16  in the chain of GAME\n"
                        "QUIZ        PROGRAM           2  a program of one file\n"
                        "Disk \"D\": 4 files, 720 sectors, 634 free\n");
    // The name as typed at the E/A prompt.
    const run_result typed = run_pagesaw(dir.path, {"--list", "--disk", "d.dsk", "DSK1.GAME"});
    EXPECT_EQ(typed.status, 0) << typed.out;
    EXPECT_TRUE(has(typed.out, "type DSK1.GAME\n")) << typed.out;

    // --strict: a listing that warns (a file over another) fails.
    temp_dir notes;
    write_file(notes / "a.ea5", make_image(0x106, 0xA000));
    write_file(notes / "b.ea5", make_image(0x16, 0xA080));
    const bytes data = make_image(0x206, 0xA000, 3).substr(6);
    write_file(notes / "X", raw_segment(0xFFFF, 0xA000, data.substr(0, 0x100)));
    write_file(notes / "Y", raw_segment(0x0000, 0xA080, data.substr(0x100, 0x10)));
    const run_result plain = run_pagesaw(notes.path, {"--list", "X"});
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_TRUE(has(plain.out, "note: ")) << plain.out;
    const run_result strict = run_pagesaw(notes.path, {"--list", "--strict", "X"});
    EXPECT_EQ(strict.status, 1) << strict.out;

    // A chain under a name no TI disk holds says what to do.
    write_file(notes / "p.img", raw_segment(0x0000, 0xA000, data.substr(0, 0x10)));
    const run_result host = run_pagesaw(notes.path, {"--list", "p.img"});
    EXPECT_EQ(host.status, 0) << host.out;
    EXPECT_TRUE(has(host.out, "Loads and starts at >A000\n\"p.img\" is no TI file name: put it on a disk with "
                              "--disk and --name\n"))
        << host.out;
    EXPECT_EQ(run_pagesaw(notes.path, {"--list", "--strict", "p.img"}).status, 1);
}

// The E/A loader does not clear what object code leaves out: a gap of 256
// bytes or more is no part of the program for the chain and the cartridge,
// a smaller one is written as zeros; a flat image fills every gap.
TEST(InputsRun, LargeGapsInObjectCodeAreLeftOut) {
    const struct {
        const char *what;
        unsigned second;             // where the second run of words goes
        std::vector<size_t> files;   // the split's files' data bytes
    } cases[] = {
        {"far apart", 0xF000, {24, 22}},
        {"256 bytes apart", 0xA018 + 256, {24, 22}},
        {"255 bytes apart", 0xA018 + 254, {24 + 254 + 22}},   // a word's place: 254
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::vector<std::string> tags = module(words_at(0xA000, 12, 1));   // 24 bytes
        const std::vector<std::string> more = words_at(c.second, 11, 2);   // 22 bytes
        tags.insert(tags.end(), more.begin(), more.end());
        tags.push_back("1A000");
        write_file(dir / "gap.obj", object_code(tags));
        const run_result split = run_pagesaw(dir.path, {"gap.obj"});
        ASSERT_EQ(split.status, 0) << split.out;
        const folder made = snapshot(dir.path);
        std::vector<size_t> sizes;
        for (const char *name : {"GAP", "GAQ", "GAR"}) {
            segment_file file;
            if (made.count(name) != 0 && read_segment(made.at(name), &file).empty())
                sizes.push_back(file.length);
        }
        EXPECT_EQ(sizes, c.files);
        // The cartridge holds as much; the flat image fills the gap.
        ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "g8.bin", "gap.obj"}).status, 0);
        ASSERT_EQ(run_pagesaw(dir.path, {"--list", "--cart", "g8.bin"}).status, 0);
        ASSERT_EQ(run_pagesaw(dir.path, {"--join", "j.ea5", "gap.obj"}).status, 0);
        EXPECT_EQ(read_file(dir / "j.ea5").size(), 6 + (c.second - 0xA000) + 22);
        ASSERT_EQ(run_pagesaw(dir.path, {"--join", "c.ea5", "--cart", "g8.bin"}).status, c.files.size() == 1 ? 0 : 1);
    }
}

TEST(InputsRun, JoinSaysWhereAProgramStarts) {
    temp_dir dir;
    // Object code whose entry is above its workspace: the chain starts at
    // the entry, the workspace after.
    std::vector<std::string> tags = module(words_at(0xA000, 64));
    tags.push_back("1A020");
    write_file(dir / "p.obj", object_code(tags));
    ASSERT_EQ(run_pagesaw(dir.path, {"p.obj"}).status, 0);
    const run_result joined = run_pagesaw(dir.path, {"--join", "x.ea5", "P"});
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.out, "Cannot join \"P\": it starts at >A020, above its lowest byte at >A000\n");
    // Among several inputs, the one whose entry starts the program is named.
    write_file(dir / "mlib.obj", object_code(module(words_at(0xA000, 32, 2))));
    std::vector<std::string> main_tags = module(words_at(0xA040, 32, 3));
    main_tags.push_back("1A046");
    write_file(dir / "mmain.obj", object_code(main_tags));
    const run_result two = run_pagesaw(dir.path, {"--join", "y.ea5", "mlib.obj", "mmain.obj"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out, "Cannot join \"mmain.obj\": it starts at >A046, above its lowest byte at >A000\n");
}

TEST(InputsRun, JoinSaysWhatASplitSays) {
    temp_dir dir;
    // An image at >1000 (console ROM, which the loader cannot write), an
    // image at >A000, and its chain split.
    write_file(dir / "low.ea5", make_image(0x20, 0x1000));
    write_file(dir / "high.ea5", make_image(0x100, 0xA000));
    ASSERT_EQ(run_pagesaw(dir.path, {"--name", "HIGH", "high.ea5"}).status, 0);
    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"bytes outside expansion RAM, warned as the split warns",
         {"--join", "j.ea5", "low.ea5"},
         0,
         "",
         "pagesaw: warning: \"low.ea5\" puts bytes at >1000->1019, outside expansion RAM\n"},
        {"and refused with --strict",
         {"--strict", "--join", "s.ea5", "low.ea5"},
         1,
         "--strict: \"low.ea5\" puts bytes at >1000->1019, outside expansion RAM\n",
         ""},
        {"--base unused, joining a chain",
         {"--join", "b.ea5", "--base", ">C000", "HIGH"},
         0,
         "",
         "pagesaw: warning: --base is not used: no input is relocatable object code\n"},
        {"listing a chain",
         {"--list", "--base", ">C000", "HIGH"},
         0,
         "Loads and starts at >A000",
         "pagesaw: warning: --base is not used: no input is relocatable object code\n"},
        {"an --entry above the lowest byte names the option",
         {"--join", "e.ea5", "--entry", ">A010", "high.ea5"},
         1,
         "Cannot join: --entry >A010 starts it above its lowest byte, >A000\n",
         ""},
    };
    for (const auto &c : cases) {
        const auto before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
        EXPECT_TRUE(has(r.out, c.out)) << c.what << ":\n" << r.out;
        EXPECT_EQ(r.err, c.err) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(snapshot(dir.path), before) << c.what;
        }
    }
    // The image joined is the input's, warned of or not.
    EXPECT_EQ(read_file(dir / "j.ea5").substr(4), read_file(dir / "low.ea5").substr(4));
}

TEST(InputsRun, EveryLineWithin80Columns) {
    // Names of up to 10 characters, paths of up to 20: every line said, on
    // standard output and standard error, fits 80 columns.
    temp_dir dir;
    std::filesystem::create_directories(dir / "games/saved");
    const bytes data = make_image(300, 0xA000).substr(6);
    write_file(dir / "games/saved/p.img", raw_segment(0xFFFF, 0xA000, data.substr(0, 200)));
    write_file(dir / "games/saved/p.imh", raw_segment(0x0000, 0xA0C8, data.substr(200)));
    write_file(dir / "games/longer.ea5", make_image(300, 0xA000));
    bytes foreign(0x2000, '\0');
    foreign[0] = '\xAA';
    write_file(dir / "games/other8.bin", foreign);
    ASSERT_EQ(run_pagesaw(dir.path, {"--cart", "games/good8.bin", "games/longer.ea5"}).status, 0);
    bytes changed = read_file(dir / "games/good8.bin");
    changed[0x29] = '\x99';
    write_file(dir / "games/bad8.bin", changed);
    std::vector<std::string> calls = module(words_at(0xA000, 2, 0));   // >A000: a chain's end
    calls.push_back("4A000VMBW  ");
    calls.push_back("4A000MYSUB ");
    calls.push_back("4A000OTHERS");
    write_file(dir / "games/calls.obj", object_code(calls));
    // The longest of what can be said: 10-character names, 20-character
    // paths.
    write_file(dir / "abcdefghij", raw_segment(0xFFFF, 0xA000, data.substr(0, 20)));
    std::filesystem::create_directories(dir / "ccccccccc");
    write_file(dir / "ccccccccc/ABCDEFGHIJ", raw_segment(0xFFFF, 0xA000, data.substr(0, 20)));
    write_file(dir / "ccccccccc/ABCDEFGHIK", raw_segment(0x0000, 0xA014, data.substr(20, 20)));
    write_file(dir / "abcdefghijklmnop.xyz", read_file(dir / "games/good8.bin"));
    bytes little(64, '\0');
    little.replace(0, 7,
                   "\x7F"
                   "ELF\x01\x01\x01");
    write_file(dir / "abcdefghijklmnop.elf", little);
    write_file(dir / "abcdefghijklmno.ea5", make_image(106, 0xA000, 1));
    write_file(dir / "abcdefghijklmnp.ea5", make_image(106, 0xA000, 2));
    std::vector<std::string> refs = module(words_at(0xA000, 42));
    for (int k = 0; k < 42; ++k)
        refs.push_back("4A000R" + std::string(5 - std::to_string(k).size(), '0') + std::to_string(k));
    write_file(dir / "games/refs12345.obj", object_code(refs));
    std::vector<std::string> first_end = module(words_at(0xA000, 2));
    first_end.push_back("1A000");
    std::vector<std::string> second_end = module(words_at(0xA000, 2));
    second_end.push_back("1A002");
    write_file(dir / "games/abcdefghij.obj", object_code(first_end));
    write_file(dir / "games/abcdefghik.obj", object_code(second_end));
    // Names E/A predefines that no chain can have, and pieces far apart
    // that an --entry misses.
    for (const char *routine : {"NUMASG", "LOADER"}) {
        std::vector<std::string> basic = module(words_at(0xA000, 2));
        basic.push_back("4A000" + (std::string(routine) + "  ").substr(0, 6));
        write_file(dir / ("games/" + std::string(routine) + "1234.obj"), object_code(basic));
    }
    for (const char *piece : {"a", "b", "c", "d", "e"})
        write_file(dir / ("games/" + std::string(piece) + ".ea5"),
                   make_image(0x16, 0xA000 + 0x100 * static_cast<unsigned>(*piece - 'a')));
    // Object code that calls an E/A utility, under a 10-character name.
    std::vector<std::string> vsbw = {"00006ABCDEFGH", "A0000", "B0420", "B0000", "B10FF", "30002VSBW  ", "50000ABCDEF"};
    write_file(dir / "games/abcdefghij.o", object_code(vsbw));
    // Two chains' files with a gap between, and one past >FFFF.
    write_file(dir / "ccccccccc/GAPPEDFILE", raw_segment(0xFFFF, 0xA000, data.substr(0, 20)));
    write_file(dir / "ccccccccc/GAPPEDFILF", raw_segment(0x0000, 0xE000, data.substr(20, 20)));
    const std::vector<std::vector<std::string>> runs = {
        {"-n", "x", "abcdefghij"},
        {"ccccccccc/ABCDEFGHIK"},
        {"abcdefghijklmnop.xyz"},
        {"abcdefghijklmnop.elf"},
        {"-n", "x", "abcdefghijklmno.ea5", "abcdefghijklmnp.ea5"},
        {"games/refs12345.obj"},
        {"-n", "x", "games/abcdefghij.obj", "games/abcdefghik.obj"},
        {"--list", "games/saved/p.img"},
        {"--cart", "games/gamecdg.bin", "games/longer.ea5"},
        {"--cart", "games/spaceinvd.bin", "games/longer.ea5"},
        {"--list", "--cart", "games/bad8.bin"},
        {"--list", "--cart", "games/saved/p.img"},
        {"games/calls.obj"},
        {"games/saved/p.imh"},
        {"--join", "games/out.ea5", "--cart", "games/other8.bin"},
        {"games/other8.bin"},
        {"games/NUMASG1234.obj"},
        {"games/LOADER1234.obj"},
        {"--entry", ">B000", "-n", "x", "games/a.ea5", "games/b.ea5", "games/c.ea5", "games/d.ea5", "games/e.ea5"},
        {"--list", "--entry", "START", "ccccccccc/ABCDEFGHIJ"},
        {"--join", "games/abcdefghij.ea5", "games/abcdefghij.o"},
        {"--join", "games/abcdefghij.ea5", "ccccccccc/GAPPEDFILE"},
        {"--join", "games/abcdefghij.ea5", "--image", "--entry", ">A0FE", "games/longer.ea5"},
        {"--list", "--verbose", "--symbols", "games/saved/abcd.sym", "games/abcdefghij.o"},
        {"--cart", "games/abcdefghij.bin", "--symbols", "games/saved/abcd.sym", "games/abcdefghij.o"},
        {"--symbols", "games/saved/abcd.sym", "games/longer.ea5"},
        {"--disk", "games/saved/abc.dsk", "-n", "x", "games/abcdefghij.o", "ccccccccc/ABCDEFGHIJ"},
    };
    for (const auto &args : runs) {
        const run_result r = run_pagesaw(dir.path, args);
        std::string lines = r.out + r.err;
        size_t from = 0;
        while (from < lines.size()) {
            size_t end = lines.find('\n', from);
            if (end == std::string::npos)
                end = lines.size();
            EXPECT_LE(end - from, 80U) << args.back() << ": " << lines.substr(from, end - from);
            EXPECT_GT(end - from, 0U) << args.back();
            from = end + 1;
        }
    }
    // Names longer than the column: the columns stay one under another.
    write_file(dir / "games/longername.img", raw_segment(0x0000, 0xA000, data.substr(0, 20)));
    const run_result wide = run_pagesaw(dir.path, {"--list", "games/longername.img"});
    EXPECT_TRUE(has(wide.out, "file            flag   addresses")) << wide.out;
    EXPECT_TRUE(has(wide.out, "\nlongername.img  >0000  >A000->A013")) << wide.out;
}

}   // namespace

namespace {

// A run, its exit status and a line its output has.
struct run_case {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string out;
};

// Runs each case in `dir`; a refusal leaves every file there as it was.
template <size_t n>
void expect_runs(const std::string &dir, const run_case (&cases)[n]) {
    for (const run_case &c : cases) {
        const auto before = snapshot(dir);
        const run_result r = run_pagesaw(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
        EXPECT_TRUE(has(r.out, c.out)) << c.what << ":\n" << r.out;
        if (c.status != 0) {
            EXPECT_EQ(snapshot(dir), before) << c.what;
        }
    }
}

TEST(InputsRun, TheEntryOption) {
    temp_dir dir;
    // Object code at >A000 with a DEF at >A010 and no END entry, as option
    // 3 runs by the name typed.
    std::vector<std::string> tags = module(words_at(0xA000, 128));
    tags.push_back("6A010START ");
    write_file(dir / "prog.obj", object_code(tags));
    write_file(dir / "flat.ea5", make_image(0x106, 0xA000));
    // A word at >A000, then a word at >A104 (a gap of 258 bytes between),
    // or at >A010 (14 bytes of zeros between).
    const auto two_words = [](unsigned second, const char *end) {
        std::vector<std::string> t = module(words_at(0xA000, 1));
        const std::vector<std::string> more = words_at(second, 1, 2);
        t.insert(t.end(), more.begin(), more.end());
        if (end != nullptr)
            t.push_back(end);
        return object_code(t);
    };
    write_file(dir / "gap.obj", two_words(0xA104, nullptr));
    write_file(dir / "gapend.obj", two_words(0xA104, "1A050"));
    write_file(dir / "zeros.obj", two_words(0xA010, nullptr));
    const std::string gap_loads = "--entry >A050: nothing loads there; the program loads >A000->A001, >A104->A105\n";
    const run_case cases[] = {
        {"a DEF by name", {"--list", "--entry", "START", "prog.obj"}, 0, "\nLoads and starts at >A010"},
        {"an address", {"--list", "--entry", "0xA010", "flat.ea5"}, 0, "\nLoads and starts at >A010"},
        {"the same, as TI writes it", {"--list", "--entry", ">A010", "prog.obj"}, 0, "\nLoads and starts at >A010"},
        {"no such DEF",
         {"--list", "--entry", "NOSUCH", "prog.obj"},
         1,
         "--entry \"NOSUCH\": no object code input DEFs it\n"},
        {"a name for an image",
         {"--entry", "START", "flat.ea5"},
         1,
         "--entry \"START\": no object code input DEFs it\n"},
        {"an address where nothing loads",
         {"--entry", ">B000", "flat.ea5"},
         1,
         "--entry >B000: nothing loads there; the program loads >A000->A0FF\n"},
        // Object code's bytes that no record loads are no entry: a gap the
        // chain leaves out, a run too short for that (written as zeros),
        // the space an AORG reserves before the first word.
        {"inside a gap", {"--cart", "e8.bin", "--entry", ">A050", "gap.obj"}, 1, gap_loads},
        {"the same for a split", {"--entry", ">A102", "gap.obj"}, 1, "--entry >A102: nothing loads there"},
        {"in a run of zeros no record loads",
         {"--cart", "e8.bin", "--entry", ">A004", "zeros.obj"},
         1,
         "--entry >A004: nothing loads there; the program loads >A000->A001, >A010->A011\n"},
        {"an END entry in a gap",
         {"--list", "gapend.obj"},
         1,
         "Object code \"gapend.obj\": nothing loads at its entry, >A050; it loads >A000->A001 and 1 more\n"},
        {"a loaded word in the second run", {"--list", "--entry", ">A104", "gap.obj"}, 0, "Loads and starts at >A104"},
    };
    expect_runs(dir.path, cases);
    // The split starts the chain there: its first file loads at the entry,
    // the bytes below it after.
    const run_result split = run_pagesaw(dir.path, {"--entry", "START", "prog.obj"});
    ASSERT_EQ(split.status, 0) << split.out;
    const bytes first = read_file(dir / "PROG");
    EXPECT_EQ(static_cast<unsigned char>(first[128 + 4]) << 8 | static_cast<unsigned char>(first[128 + 5]), 0xA010);
    // A chain read back starts where it loads first.
    const run_result chain = run_pagesaw(dir.path, {"--list", "--entry", "START", "PROG"});
    EXPECT_EQ(chain.status, 1);
    EXPECT_EQ(chain.out, "--entry starts inputs, not the chain \"PROG\"\n");
}


// A program written for E/A option 3: absolute code at >A000 that calls
// each of E/A's nine utilities through a REF, and keeps what it gets at
// >B000 on. Its uses: the word after each BLWP (each REF's chain of one).
std::vector<std::string> calls_every_utility() {
    const unsigned words[] = {
        0xC80B, 0xB006,           // A000 MOV  R11,@>B006  (where it returns)
        0x02E0, 0x8300,           // A004 LWPI >8300
        0x0200, 0x0123,           // A008 LI   R0,>0123
        0x0201, 0x5A00,           // A00C LI   R1,>5A00
        0x0420, 0x0000,           // A010 BLWP @VSBW
        0x0201, 0x0000,           // A014 LI   R1,0
        0x0420, 0x0000,           // A018 BLWP @VSBR
        0xC801, 0xB000,           // A01C MOV  R1,@>B000
        0x0200, 0x0200,           // A020 LI   R0,>0200
        0x0201, 0xA008,           // A024 LI   R1,>A008
        0x0202, 0x0004,           // A028 LI   R2,4
        0x0420, 0x0000,           // A02C BLWP @VMBW
        0x0201, 0xB010,           // A030 LI   R1,>B010
        0x0420, 0x0000,           // A034 BLWP @VMBR
        0x0200, 0x07F5,           // A038 LI   R0,>07F5
        0x0420, 0x0000,           // A03C BLWP @VWTR
        0x0420, 0x0000,           // A040 BLWP @KSCAN
        0x0420, 0x0000, 0x0016,   // A044 BLWP @GPLLNK / DATA >0016
        0x0420, 0x0000, 0x0019,   // A04A BLWP @XMLLNK / DATA >0019
        0x0420, 0x0000, 0x0008,   // A050 BLWP @DSRLNK / DATA 8
        0xC800, 0xB002,           // A056 MOV  R0,@>B002
        0x02C2,                   // A05A STST R2
        0xC802, 0xB004,           // A05C MOV  R2,@>B004
        0x0340,                   // A060 IDLE
    };
    std::vector<std::string> tags = {"00000PROG    ", "9A000"};
    for (const unsigned w : words)
        tags.push_back("B" + hex4(w));
    const struct {
        const char *name;
        unsigned use;
    } refs[] = {{"VSBW  ", 0xA012}, {"VSBR  ", 0xA01A}, {"VMBW  ", 0xA02E}, {"VMBR  ", 0xA036}, {"VWTR  ", 0xA03E},
                {"KSCAN ", 0xA042}, {"GPLLNK", 0xA046}, {"XMLLNK", 0xA04C}, {"DSRLNK", 0xA052}};
    for (const auto &r : refs)
        tags.push_back("4" + hex4(r.use) + r.name);
    return tags;
}
constexpr uint16_t calls_idle = 0xA060;

// The console, cards and PAB the program's calls meet.
void set_up_console(tms9900 &cpu, console_bus &bus, stand_in_log &log) {
    stand_in_scan(cpu, log);
    stand_in_gpl(cpu, bus, grom_xml_4b, log);
    stand_in_xml(cpu, bus, log);
    stand_in_cards(cpu, bus, log);
    put_pab(bus, "DSK.FILE");
    bus.write(0x8373, 0x7E);
}

// What the program finds, wherever it ran from.
void expect_every_call_done(console_bus &bus, const stand_in_log &log, uint16_t returns_to, const std::string &what) {
    EXPECT_TRUE(log.problems.empty()) << what << ": " << log.problems.front();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"scan", "gpl >0016", "xml >0AC0", "DSK on >1100 call 1"})) << what;
    EXPECT_EQ(bus.vdp_ram[0x0123], 0x5A) << what << ": VSBW";
    EXPECT_EQ(bus.read_word(0xB000), 0x5A00) << what << ": VSBR";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bus.vdp_ram + 0x0200), 4), std::string("\x02\x00\x01\x23", 4))
        << what << ": VMBW";
    EXPECT_EQ(bus.read_word(0xB010), 0x0200) << what << ": VMBR";
    EXPECT_EQ(bus.read_word(0xB012), 0x0123) << what << ": VMBR";
    EXPECT_EQ(bus.vdp_reg[7], 0xF5) << what << ": VWTR";
    EXPECT_EQ(bus.read(0x8375), 0x41) << what << ": KSCAN";
    EXPECT_EQ(bus.read_word(0xB002), 0x07F5) << what << ": R0 kept by DSRLNK";
    EXPECT_EQ(bus.read_word(0xB004) & tms9900::eq, 0) << what << ": DSRLNK done";
    EXPECT_EQ(bus.read_word(0xB006), returns_to) << what << ": R11";
    EXPECT_TRUE(bus.cards_on.empty()) << what;
}

TEST(InputsRun, ProgramsForOption3RunFromAChainAndACartridge) {
    temp_dir dir;
    write_file(dir / "calls.obj", object_code(calls_every_utility()));
    // --list shows the utilities as a piece of their own.
    const run_result listed = run_pagesaw(dir.path, {"--list", "calls.obj"});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "E/A utilities linked in at >2100->")) << listed.out;
    EXPECT_TRUE(has(listed.out, ":\n  GPLLNK, XMLLNK, KSCAN, VSBW, VMBW, VSBR, VMBR, VWTR, DSRLNK\n")) << listed.out;

    // The chain, loaded as option 5 loads it and started as it starts a
    // program: BL from the workspace >20BA, R11 landing at >20D0.
    const run_result split = run_pagesaw(dir.path, {"calls.obj"});
    ASSERT_EQ(split.status, 0) << split.out;
    console_bus bus;
    tms9900 cpu;
    stand_in_log log;
    const std::vector<bytes> files = chain_in(snapshot(dir.path), {"CALLS", "CALLT"});
    ASSERT_EQ(files.size(), 2U);
    uint16_t start = 0;
    for (const bytes &file : files) {
        segment_file seg;
        ASSERT_EQ(read_segment(file, &seg), "");
        if (start == 0)
            start = static_cast<uint16_t>(seg.load);
        for (size_t k = 0; k < seg.data.size(); ++k)
            bus.write(static_cast<uint16_t>(seg.load + k), static_cast<uint8_t>(seg.data[k]));
    }
    EXPECT_EQ(start, 0xA000);
    set_up_console(cpu, bus, log);
    cpu.wp = 0x20BA;
    cpu.set_reg(bus, 11, 0x0070);
    cpu.pc = start;
    ASSERT_TRUE(cpu.run_until(bus, calls_idle, 2000000)) << "pc " << hex(cpu.pc) << " " << cpu.fault;
    expect_every_call_done(bus, log, 0x0070, "a chain");
    EXPECT_EQ(bus.read_word(0x20D0), 0x0070) << "option 5's R11 as it was";

    // The cartridge, from the console's menu: its loader copies the
    // utilities with the program and starts it with BL from GPLWS.
    const run_result cart = run_pagesaw(dir.path, {"--cart", "calls8.bin", "calls.obj"});
    ASSERT_EQ(cart.status, 0) << cart.out;
    const bytes rom = read_file(dir / "calls8.bin");
    console_bus cbus;
    tms9900 ccpu;
    stand_in_log clog;
    cbus.cartridge.assign(rom.begin(), rom.end());
    set_up_console(ccpu, cbus, clog);
    ccpu.wp = 0x83E0;
    ccpu.pc = cbus.read_word(static_cast<uint16_t>(cbus.read_word(0x6006) + 2));
    ASSERT_TRUE(ccpu.run_until(cbus, calls_idle, 5000000)) << "pc " << hex(ccpu.pc) << " " << ccpu.fault;
    expect_every_call_done(cbus, clog, cbus.read_word(0x83F6), "a cartridge");
}


// Object code at `at` that calls VSBW (when `calls`): BLWP @VSBW, JMP $.
bytes calling_vsbw(unsigned at, bool calls, const std::vector<std::string> &defs = {}) {
    std::vector<std::string> tags = {"00000PROG    ", "9" + hex4(at), "B0420", "B0000", "B10FF"};
    tags.push_back("4" + hex4(at + 2) + (calls ? "VSBW  " : "OWN   "));
    if (!calls)
        tags.push_back("6" + hex4(at + 4) + "OWN   ");
    tags.insert(tags.end(), defs.begin(), defs.end());
    return object_code(tags);
}

TEST(InputsRun, TheUtilitiesAreaIsTheirs) {
    temp_dir dir;
    write_file(dir / "low.obj", calling_vsbw(0x2600, true));
    write_file(dir / "above.obj", calling_vsbw(0x2676, true));
    write_file(dir / "high.obj", calling_vsbw(0xA000, true));
    write_file(dir / "own.obj", calling_vsbw(0x2100, false));
    write_file(dir / "table.ea5", make_image(0x26, 0x2000));
    write_file(dir / "d2.obj", object_code(module(words_at(0xB000, 4))));
    write_file(dir / "ports.obj", calling_vsbw(0x5000, false));
    // SFIRST to SLAST, loaded at SLOAD: the E/A SAVE utility's range.
    write_file(dir / "save.obj", calling_vsbw(0xA000, true, {"6A000SFIRST", "6A006SLAST ", "6A000SLOAD "}));
    const run_case cases[] = {
        {"the program's bytes in the area",
         {"low.obj"},
         1,
         "\"low.obj\" loads >2600->2605; the E/A utilities use >2000->2675\n"},
        {"the same for a cartridge",
         {"--cart", "low8.bin", "low.obj"},
         1,
         "\"low.obj\" loads >2600->2605; the E/A utilities use >2000->2675\n"},
        // Object code's pieces hold every object file's bytes: the file
        // whose records load the bytes is named, not the first.
        {"named by the file that loads there",
         {"--list", "high.obj", "d2.obj", "low.obj"},
         1,
         "\"low.obj\" loads >2600->2605; the E/A utilities use >2000->2675\n"},
        {"outside expansion RAM, named likewise",
         {"--list", "high.obj", "d2.obj", "ports.obj"},
         1,
         "Program loaded outside expansion RAM: >5000->5005 (\"ports.obj\")\n"},
        {"another input's bytes there",
         {"--list", "table.ea5", "high.obj"},
         1,
         "\"table.ea5\" loads >2000->201F; the E/A utilities use >2000->2675\n"},
        {"right above the area", {"--list", "above.obj"}, 0, "E/A utilities linked in at >210C->2149:\n  VSBW\n"},
        {"no utilities, no rule", {"--list", "own.obj"}, 0, "\nOWN         >0000  >2100->2105"},
        {"the SAVE range and the utilities beside it",
         {"--list", "save.obj"},
         0,
         "\nSAVE        >FFFF  >A000->A005       6        2  data bytes\n"
         "SAVF        >0000  >210C->2149      62        2  data bytes\n"},
        // The utilities lie apart from the program: said as what they are,
        // wherever the program lies.
        {"no flat image of low and high",
         {"--join", "j.ea5", "high.obj"},
         1,
         "Cannot join \"high.obj\": the E/A utilities lie apart: split or --cart\n"},
        {"nor of the utilities and a gap",
         {"--join", "j.ea5", "above.obj"},
         1,
         "Cannot join \"above.obj\": the E/A utilities lie apart: split or --cart\n"},
        {"nor of the SAVE range",
         {"--join", "j.ea5", "save.obj"},
         1,
         "Cannot join \"save.obj\": the E/A utilities lie apart: split or --cart\n"},
    };
    expect_runs(dir.path, cases);
    // The lines said of the utilities fit 80 columns for a name of 20
    // characters, in a folder.
    std::filesystem::create_directories(dir / "a-folder-of-20-ch");
    write_file(dir / "a-folder-of-20-ch/lowerthanitshould.o", calling_vsbw(0x2000, true));
    write_file(dir / "a-folder-of-20-ch/calls.obj", object_code(calls_every_utility()));
    for (const char *input : {"a-folder-of-20-ch/lowerthanitshould.o", "a-folder-of-20-ch/calls.obj"}) {
        const run_result r = run_pagesaw(dir.path, {"--list", input});
        EXPECT_NE(r.out.find("E/A utilities"), std::string::npos) << r.out;
        EXPECT_EQ(wide_lines(r.out), "") << input;
    }
}

TEST(InputsRun, WhereTheModulesLandedAndTheirDefs) {
    temp_dir dir;
    // Two relocatable modules: MAIN (8 bytes, START at 2) and LIB (4
    // bytes, LIB at 0, Lib2 at 2), placed from >A000 one after the other;
    // MAIN calls VSBW, which pagesaw links in.
    write_file(dir / "main.obj", object_code({"00008MAIN    ", "A0000", "B0420", "B0000", "B10FF", "B0000",
                                              "50002START ", "30002VSBW  ", "20002"}));
    write_file(dir / "lib.obj",
               object_code({"00004LIB     ", "A0000", "B045B", "B0000", "50000LIB   ", "50002Lib2  "}));
    write_file(dir / "flat.ea5", make_image(0x20, 0xA000));
    std::filesystem::create_directories(dir / "sub");
    const bytes symbols = "* DEFs by address, as pagesaw linked the program\n"
                          "VSBW   EQU  >210C\n"
                          "START  EQU  >A002\n"
                          "LIB    EQU  >A008\n"
                          "LIB2   EQU  >A00A\n";
    const run_result listed = run_pagesaw(dir.path, {"--list", "--verbose", "main.obj", "lib.obj"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "Object code placed:\n"
                                "  >A000->A007  \"main.obj\", module MAIN\n"
                                "  >A008->A00B  \"lib.obj\", module LIB\n"
                                "DEFs by address:\n"
                                "  >A002  START\n"
                                "  >A008  LIB\n"
                                "  >A00A  Lib2\n"))
        << listed.out;
    // Without --verbose, the modules alone.
    const run_result plain = run_pagesaw(dir.path, {"--list", "main.obj", "lib.obj"});
    EXPECT_TRUE(has(plain.out, "module LIB\nNot a chain file") || has(plain.out, "module LIB\nSeveral inputs"))
        << plain.out;
    // --symbols with every job that takes object code: written with the
    // job's output.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> written;   // besides the symbols file
    } jobs[] = {
        {"--list", {"--list", "--symbols", "l.sym", "main.obj", "lib.obj"}, {}},
        {"the split", {"--symbols", "s.sym", "-n", "GAME", "main.obj", "lib.obj"}, {"GAME", "GAMF", "GAMG"}},
        {"onto a disk", {"--disk", "g.dsk", "--symbols", "d.sym", "main.obj", "lib.obj"}, {"g.dsk"}},
        {"a cartridge", {"--cart", "g8.bin", "--symbols", "c.sym", "main.obj", "lib.obj"}, {"g8.bin"}},
        {"a join", {"--join", "j.ea5", "--symbols", "j.sym", "lib.obj"}, {"j.ea5"}},
    };
    for (const auto &j : jobs) {
        const auto before = snapshot(dir.path);
        const run_result r = run_pagesaw(dir.path, j.args);
        ASSERT_EQ(r.status, 0) << j.what << ": " << r.out;
        const auto after = snapshot(dir.path);
        for (const std::string &file : j.written)
            EXPECT_EQ(after.count(file), 1U) << j.what << ": " << file;
        EXPECT_EQ(after.size(), before.size() + j.written.size() + 1) << j.what;
    }
    EXPECT_EQ(read_file(dir / "l.sym"), symbols);
    EXPECT_EQ(read_file(dir / "s.sym"), symbols);
    EXPECT_EQ(read_file(dir / "c.sym"), symbols);
    EXPECT_EQ(read_file(dir / "j.sym"), "* DEFs by address, as pagesaw linked the program\n"
                                        "LIB    EQU  >A000\n"
                                        "LIB2   EQU  >A002\n");
    // Refused, every file as it was.
    const run_case refusals[] = {
        {"no object code",
         {"--symbols", "f.sym", "flat.ea5"},
         1,
         "--symbols \"f.sym\": no input is object code, no DEFs to write\n"},
        {"a chain read back",
         {"--list", "--symbols", "f.sym", "GAME"},
         1,
         "--symbols \"f.sym\": no input is object code, no DEFs to write\n"},
        {"another folder than the output's",
         {"--cart", "h8.bin", "--symbols", "sub/h.sym", "main.obj", "lib.obj"},
         1,
         "--symbols \"sub/h.sym\" goes in the output's folder\n"},
        {"over an input",
         {"--join", "k.ea5", "--symbols", "lib.obj", "lib.obj"},
         1,
         "Symbols file \"lib.obj\" would replace the input\n"},
        {"at a name of the chain",
         {"-n", "game", "--symbols", "gamf", "main.obj", "lib.obj"},
         1,
         "\"gamf\" and \"GAMF\" are one file here; nothing written\n"},
        {"a folder there", {"--join", "k.ea5", "--symbols", "sub", "lib.obj"}, 1, "Cannot write \"sub\": a folder\n"},
    };
    expect_runs(dir.path, refusals);
}

}   // namespace
