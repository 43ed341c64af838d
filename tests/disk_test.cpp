// The sector allocator on its own: where a file's data goes for a given
// map of free sectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_image.h"

namespace {

// A free map from a picture: '.' free, '#' taken, sector 0 first.
std::vector<char> map_of(const std::string &picture) {
    // Each picture character becomes one entry, and anything other than '.' counts as taken, so
    // "##..." gives 0,0,1,1,1.
    std::vector<char> free;
    for (const char c : picture)
        free.push_back(c == '.' ? 1 : 0);
    return free;
}

// Each run is written as "start+count", separated by single spaces, so runs 35/1 and 37/1 give
// "35+1 37+1". An empty list gives "", which matches what the refused cases expect.
std::string runs_of(const std::vector<sector_run> &runs) {
    std::string text;
    for (const sector_run &r : runs)
        text += (text.empty() ? "" : " ") + std::to_string(r.start) + "+" + std::to_string(r.count);
    return text;
}

TEST(Allocator, DataGoesFirstFitFromSector34) {
    // With every low sector free, any case that expects sectors from 34 shows that data goes there
    // first.
    const std::string low(34, '.');   // sectors 0 .. 33 free
    const struct {
        const char *what;
        std::string picture;
        int count;
        std::string runs;   // "" when refused
    } cases[] = {
        {"one run from 34", low + std::string(20, '.'), 5, "34+5"},
        {"past a taken sector", low + "..#" + std::string(10, '.'), 4, "37+4"},
        {"past a gap too short, to the first that fits", low + "##...#.....", 4, "40+4"},
        {"a gap of exactly the size after files", low + "#####....##.....", 4, "39+4"},
        {"the lowest of two that fit", low + "#......#......", 6, "35+6"},
        {"lower (from 2) only when nothing from 34 fits", low + "#.#.#", 3, "2+3"},
        {"scattered from 34, then from 2", "##.#." + std::string(29, '#') + "#.#.#", 4, "35+1 37+1 2+1 4+1"},
        {"exactly what is free", std::string(34, '#') + "....", 4, "34+4"},
        {"too few free", std::string(34, '#') + "...", 4, ""},
        {"a disk smaller than 34 sectors", "##......", 3, "2+3"},
    };
    for (const auto &c : cases) {
        std::vector<char> free = map_of(c.picture);
        // The copy lets a refusal be checked for leaving the map exactly as it was.
        const std::vector<char> before = free;
        std::vector<sector_run> runs;
        const bool took = take_data(free, c.count, &runs);
        EXPECT_EQ(took, !c.runs.empty()) << c.what;
        if (!took) {
            EXPECT_EQ(free, before) << c.what << ": nothing taken";
            continue;
        }
        EXPECT_EQ(runs_of(runs), c.runs) << c.what;
        // This counts the sectors whose flag changed. It equals c.count only if take_data marked
        // exactly the sectors it handed out and no others.
        int taken = 0;
        for (size_t s = 0; s < free.size(); ++s)
            taken += before[s] != free[s] ? 1 : 0;
        EXPECT_EQ(taken, c.count) << c.what << ": exactly the sectors given out are taken";
    }
}

TEST(Allocator, ARecordHoldsAtMost76Runs) {
    // Every other sector free: 77 runs of one sector do not fit a record.
    std::string picture(34, '#');
    // The 80 ".#" pairs make 80 single free sectors at 34, 36 and so on, which is more space than
    // needed. So refusing 77 can come only from the limit on runs.
    for (int i = 0; i < 80; ++i)
        picture += ".#";
    std::vector<char> free = map_of(picture);
    std::vector<sector_run> runs;
    EXPECT_TRUE(take_data(free, 76, &runs));
    EXPECT_EQ(runs.size(), 76u);
    // The map is rebuilt because the first call marked 76 sectors as taken.
    free = map_of(picture);
    EXPECT_FALSE(take_data(free, 77, &runs));
}

}   // namespace
