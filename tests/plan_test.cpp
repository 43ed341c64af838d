// The split's plan, in process: how a program is cut and named, and what
// the loader's verdict warns of.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "inputs.h"
#include "plan.h"
#include "segment_plan.h"

namespace {

// Each region is cut into segments of at most 8186 data bytes, each loaded where the previous one
// ended; for example, 0xA000 plus 8186 gives 0xBFFA, and 64 KB makes eight full segments (65488
// bytes) plus 48 at 0xFFD0.
TEST(Plan, PiecesCutIntoSegments) {
    // Only addresses and lengths are checked, so all-zero bytes are enough.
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
    // The last case expects regions to keep their given order, not sorted by address, with each
    // one cut from its own start.
    for (const auto &c : cases) {
        program_image program;
        program.regions = c.regions;
        const std::vector<segment> got = plan_segments(program);
        ASSERT_EQ(got.size(), c.segments.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].load_address, c.segments[k].first) << c.what << ", segment " << k;
            EXPECT_EQ(got[k].data_length, c.segments[k].second) << c.what << ", segment " << k;
            // The last flag is expected only on the final segment of the whole program, not at the
            // end of each region.
            EXPECT_EQ(got[k].last, k + 1 == got.size()) << c.what << ", segment " << k;
        }
    }
}

// A refused plan's files and warnings are not compared; only the verdict is.
TEST(Plan, NamesAndTheLoadersVerdict) {
    static const unsigned char memory[0x10000] = {};
    const struct {
        const char *what;
        std::string stem;
        bool disk;
        bool strict;
        std::vector<region> regions;
        says expected;
        std::vector<std::string> files;
        std::vector<std::string> warnings;
    } cases[] = {
        {"two files in high memory",
         "game",
         false,
         false,
         {{0xA000, {memory, 9000}}},
         says::none,
         {"GAME", "GAMF"},
         {}},
        {"the suffix before punctuation",
         "demoz",
         false,
         false,
         {{0xA000, {memory, 9000}}},
         says::none,
         {"DEMOZ1", "DEMOZ2"},
         {}},
        {"a name too long for a TI, in a folder",
         "spaceinvaders",
         false,
         false,
         {{0xA000, {memory, 10}}},
         says::none,
         {"SPACEINVADERS"},
         {"\"SPACEINVADERS\" cannot be a TI file name (more than 10 characters)"}},
        {"the same on a disk", "spaceinvaders", true, false, {{0xA000, {memory, 10}}}, says::cannot_name, {}, {}},
        {"bytes in the gap warn",
         "low",
         false,
         false,
         {{0x3F00, {memory, 0x200}}},
         says::none,
         {"LOW"},
         {"\"LOW\" puts bytes at >4000->40FF, outside expansion RAM"}},
        {"and refuse with --strict", "low", false, true, {{0x3F00, {memory, 0x200}}}, says::strict_refused, {}, {}},
    };
    for (const auto &c : cases) {
        request job;
        job.strict = c.strict;
        // With a disk image set, a name over 10 characters is expected to refuse the run as
        // cannot_name, where a folder run only warns.
        if (c.disk)
            job.disk = "d.dsk";
        inputs in;
        in.stem = c.stem;
        in.named_after = c.stem;
        in.program.regions = c.regions;
        split_plan plan;
        // The region at 0x3F00 with 0x200 bytes runs into >4000->40FF, which warns, or refuses
        // when strict is set.
        const outcome planned = plan_split(job, in, &plan);
        EXPECT_EQ(planned.message, c.expected) << c.what;
        if (c.expected != says::none)
            continue;
        // Expected names advance the stem's last letter (GAME, GAMF); a stem ending in Z gets the
        // digits 1, 2 instead.
        EXPECT_EQ(plan.files, c.files) << c.what;
        EXPECT_EQ(plan.warnings, c.warnings) << c.what;
    }
}

}   // namespace
