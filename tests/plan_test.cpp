// The split's plan and the inputs layer under it, in process: how a
// program is cut and named, what the loader's verdict warns of, and where
// each job's program comes from.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "inputs.h"
#include "pagesaw.h"
#include "plan.h"
#include "support.h"

namespace {

TEST(Plan, PiecesCutIntoSegments) {
    static const unsigned char memory[0x10000] = {};
    const struct {
        const char *what;
        std::vector<region> regions;
        std::vector<std::pair<int32_t, int>> segments;   // load, length
    } cases[] = {
        {"nothing", {{0xA000, {memory, 0}}}, {}},
        {"one byte", {{0xA000, {memory, 1}}}, {{0xA000, 1}}},
        {"exactly one full segment", {{0xA000, {memory, 8186}}}, {{0xA000, 8186}}},
        {"one byte more", {{0xA000, {memory, 8187}}}, {{0xA000, 8186}, {0xBFFA, 1}}},
        {"all 64 KB",
         {{0x0000, {memory, 0x10000}}},
         {{0x0000, 8186},
          {0x1FFA, 8186},
          {0x3FF4, 8186},
          {0x5FEE, 8186},
          {0x7FE8, 8186},
          {0x9FE2, 8186},
          {0xBFDC, 8186},
          {0xDFD6, 8186},
          {0xFFD0, 48}}},
        {"two pieces, each cut at its own address",
         {{0xA000, {memory, 10000}}, {0x2000, {memory, 100}}},
         {{0xA000, 8186}, {0xBFFA, 1814}, {0x2000, 100}}},
    };
    for (const auto &c : cases) {
        program_image program;
        program.regions = c.regions;
        const std::vector<segment> got = plan_segments(program);
        ASSERT_EQ(got.size(), c.segments.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].load_address, c.segments[k].first) << c.what << ", segment " << k;
            EXPECT_EQ(got[k].data_length, c.segments[k].second) << c.what << ", segment " << k;
            EXPECT_EQ(got[k].last, k + 1 == got.size()) << c.what << ", segment " << k;
        }
    }
}

TEST(Plan, NamesAndTheLoadersVerdict) {
    static const unsigned char memory[0x10000] = {};
    const struct {
        const char *what;
        std::string stem;
        bool disk;
        bool strict;
        std::vector<region> regions;
        status expected;
        std::vector<std::string> files;
        size_t warnings;
    } cases[] = {
        {"two files in high memory",
         "game",
         false,
         false,
         {{0xA000, {memory, 9000}}},
         status::done,
         {"GAME", "GAMF"},
         0},
        {"the suffix before punctuation",
         "demoz",
         false,
         false,
         {{0xA000, {memory, 9000}}},
         status::done,
         {"DEMOZ1", "DEMOZ2"},
         0},
        {"a name too long for a TI, in a folder",
         "spaceinvaders",
         false,
         false,
         {{0xA000, {memory, 10}}},
         status::done,
         {"SPACEINVADERS"},
         1},
        {"the same on a disk", "spaceinvaders", true, false, {{0xA000, {memory, 10}}}, status::cannot_name, {}, 0},
        {"bytes in the gap warn", "low", false, false, {{0x3F00, {memory, 0x200}}}, status::done, {"LOW"}, 1},
        {"and refuse with --strict", "low", false, true, {{0x3F00, {memory, 0x200}}}, status::strict_refused, {}, 0},
    };
    for (const auto &c : cases) {
        request job;
        job.strict = c.strict;
        if (c.disk)
            job.disk = "d.dsk";
        inputs in;
        in.stem = c.stem;
        in.named_after = c.stem;
        in.program.regions = c.regions;
        split_plan plan;
        const outcome planned = plan_split(job, in, &plan);
        EXPECT_EQ(planned.what, c.expected) << c.what;
        if (c.expected != status::done)
            continue;
        EXPECT_EQ(plan.files, c.files) << c.what;
        EXPECT_EQ(plan.warnings.size(), c.warnings) << c.what;
    }
}

TEST(Inputs, WhereEachJobsProgramComesFrom) {
    temp_dir dir;
    const std::string image = dir / "game.ea5";
    write_file(image, make_image(9000, 0xA000));
    // A chain, a disk and a cartridge to read back, made by the jobs.
    request make;
    make.input = image;
    ASSERT_TRUE(run_job(make).ok());
    make.disk = dir / "d.dsk";
    ASSERT_TRUE(run_job(make).ok());
    make.disk.clear();
    make.what = mode::cart;
    make.cart = dir / "g8.bin";
    ASSERT_TRUE(run_job(make).ok());

    const auto job_of = [&](mode what, std::string input) {
        request job;
        job.what = what;
        job.input = std::move(input);
        return job;
    };
    request list_chain = job_of(mode::list, dir / "GAME");
    request list_image = job_of(mode::list, image);
    // A chain as xas99 writes one: raw segments, p.img and p.imh.
    bytes first = make_image(106, 0xA000);
    first[0] = first[1] = '\xFF';
    first[2] = 0;
    first[3] = 100;
    bytes second = make_image(56, 0xA064);
    second[0] = second[1] = second[2] = 0;
    second[3] = 50;
    write_file(dir / "p.img", first);
    write_file(dir / "p.imh", second);
    request list_raw = job_of(mode::list, dir / "p.img");
    request list_forced = job_of(mode::list, dir / "p.img");
    list_forced.image = true;
    request catalog = job_of(mode::list, "");
    catalog.disk = dir / "d.dsk";
    request join_cart = job_of(mode::join, "");
    join_cart.cart = dir / "g8.bin";
    request cart_disk = job_of(mode::cart, "GAME");
    cart_disk.disk = dir / "d.dsk";
    request split_disk = job_of(mode::split, image);
    split_disk.disk = dir / "d.dsk";
    const struct {
        const char *what;
        request job;
        source from;
        size_t pieces;
    } cases[] = {
        {"--list of a chain's first file", list_chain, source::chain, 2},
        {"--list of an image: a dry run", list_image, source::files, 1},
        {"--list of xas99's chain", list_raw, source::chain, 2},
        {"--list --image of its first file", list_forced, source::files, 1},
        {"--list --disk alone", catalog, source::catalog, 0},
        {"--join --cart", join_cart, source::cartridge, 1},
        {"--cart --disk NAME", cart_disk, source::chain, 2},
        {"the split with --disk reads its input", split_disk, source::files, 1},
    };
    for (const auto &c : cases) {
        inputs in;
        const outcome read = read_inputs(c.job, job_reads(c.job.what), &in);
        ASSERT_TRUE(read.ok()) << c.what << ": " << static_cast<int>(read.what) << " " << read.detail();
        EXPECT_EQ(in.from, c.from) << c.what;
        EXPECT_EQ(in.program.regions.size(), c.pieces) << c.what;
        EXPECT_FALSE(in.kept.empty()) << c.what << ": what was read is kept from being replaced";
    }
}

}   // namespace
