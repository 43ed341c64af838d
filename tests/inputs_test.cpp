// The layer every job reads its program through, in process: where each
// job's program comes from, as its row of the job table says, and what it
// keeps from being replaced.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "inputs.h"
#include "pagesaw.h"
#include "support.h"

namespace {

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
