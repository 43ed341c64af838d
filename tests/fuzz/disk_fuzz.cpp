// libFuzzer target: disk images and chains, in memory.
//
// Input bytes, in order (missing bytes read as 0):
//   0      geometry of the base disk (one of the standard sizes)
//   1      how many patches follow, mod 16; each is a sector number (two
//          bytes, mod the disk's size), an offset in it and a length
//          (one byte each), then that many bytes written there
//   next   chain image size (two bytes) and load address (two bytes)
//   next   chain name length (1 to 10) and its bytes
//   rest   image data
// The base disk is a blank one with one file put on it first, so that
// most inputs reach a disk that holds files.
//
// Checks: a disk check_disk refuses is left unchanged by put_chain's
// caller (put_chain is never reached); put_chain either refuses, leaving
// every byte as it was, or succeeds, leaving every other file's record and
// data sectors as they were, and the chain then reads back exactly. Any
// checked disk reads without crashing, and what --join makes of a
// chain carries the same load address and bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chain_reader.h"
#include "fuzz_input.h"
#include "inputs.h"
#include "disk_image.h"
#include "split_helpers.h"
#include "listing.h"
#include "memory.h"
#include "naming.h"
#include "pagesaw.h"
#include "program.h"
#include "segment.h"
#include "segment_plan.h"

namespace {

const char *const sizes[] = {"sssd", "dssd", "ssdd", "dsdd16", "dsdd", "dshd"};

// Every file on the disk other than `skip`: its record and data, as bytes.
std::vector<std::string> other_files(const std::vector<unsigned char> &disk, const std::vector<std::string> &skip) {
    std::vector<std::string> files;
    disk_catalog catalog;
    (void)check_disk(disk.data(), disk.size(), &catalog);
    // Every word of the index that is not 0 is a file, words after a 0 too.
    for (size_t i = 0; i < 128; ++i) {
        const int fdr = disk[256 + 2 * i] << 8 | disk[257 + 2 * i];
        if (fdr == 0)
            continue;
        const std::string name(reinterpret_cast<const char *>(&disk[static_cast<size_t>(fdr) * 256]), 10);
        bool skipped = false;
        for (const std::string &s : skip)
            skipped = skipped || name == (s + std::string(10 - s.size(), ' '));
        if (skipped)
            continue;
        const disk_file f = find_disk_file(disk.data(), catalog, name.substr(0, name.find_last_not_of(' ') + 1));
        std::string record(reinterpret_cast<const char *>(&disk[static_cast<size_t>(fdr) * 256]), 256);
        files.push_back(record + std::string(f.content.begin(), f.content.end()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in{data, size};
    disk_geometry geometry{};
    find_geometry(sizes[in.byte() % 6], &geometry);
    std::vector<unsigned char> disk(static_cast<size_t>(geometry.sectors) * sector_size);
    format_disk(disk.data(), geometry, "FUZZ");
    // One file first, so that there is something to keep.
    std::vector<unsigned char> first(3000, 0x5A);
    first[4] = 0xA0;
    const std::vector<segment> first_chain = plan_segments(flat_program(first.data(), first.size()));
    const unsigned char stamp[4] = {1, 2, 3, 4};
    disk_catalog blank;
    (void)check_disk(disk.data(), disk.size(), &blank);
    std::vector<std::string> removed;
    if (!put_chain(disk.data(), disk.size(), blank, {"KEEP"}, first_chain, {}, stamp, &removed).ok())
        oracle_failed("a blank disk refused one small file");
    const unsigned patches = in.byte() % 16;
    for (unsigned p = 0; p < patches; ++p) {
        const size_t at = static_cast<size_t>(in.word() % static_cast<unsigned>(geometry.sectors)) * 256 + in.byte();
        const unsigned length = in.byte();
        for (unsigned i = 0; i < length; ++i) {
            const unsigned char b = static_cast<unsigned char>(in.byte());
            if (at + i < disk.size())
                disk[at + i] = b;
        }
    }

    const size_t image_size = 6 + in.word() % 24000;
    const unsigned load = in.word();
    std::vector<unsigned char> image(image_size, 0);
    image[4] = static_cast<unsigned char>(load >> 8);
    image[5] = static_cast<unsigned char>(load & 0xFF);
    std::string stem;
    const unsigned stem_length = 1 + in.byte() % 10;
    for (unsigned i = 0; i < stem_length; ++i)
        stem += static_cast<char>('A' + in.byte() % 26);
    for (size_t i = 6; i < image_size; ++i)
        image[i] = static_cast<unsigned char>(in.byte());

    disk_catalog catalog;
    if (!check_disk(disk.data(), disk.size(), &catalog).ok())
        return 0;
    // Reading never crashes, whatever the chain.
    const chain_read any = read_disk_chain(disk.data(), catalog, stem);
    (void)list_chain(any);

    // Only images that pass the range check are ever put on a disk.
    if (!in_expansion_ram(static_cast<long long>(image.size()), load))
        return 0;
    const std::vector<segment> chain = plan_segments(flat_program(image.data(), image.size()));
    std::vector<std::string> names;
    if (!chain_files(stem, static_cast<int32_t>(chain.size()), &names).ok() || names.empty())
        return 0;
    for (const std::string &n : names)
        if (!ti_name_problem(n).ok())
            return 0;
    const std::vector<unsigned char> before = disk;
    std::vector<std::string> older;
    for (const chain_link &link : read_disk_chain(disk.data(), catalog, names.front()).links)
        older.push_back(link.name);
    const outcome put = put_chain(disk.data(), disk.size(), catalog, names, chain, older, stamp, &removed);
    if (!put.ok()) {
        if (disk != before)
            oracle_failed("a refused chain changed the disk");
        return 0;
    }
    // The older chain's rest goes with it; every other file stays.
    std::vector<std::string> skip = names;
    skip.insert(skip.end(), removed.begin(), removed.end());
    const std::vector<std::string> others = other_files(before, skip);
    disk_catalog after;
    if (!check_disk(disk.data(), disk.size(), &after).ok())
        oracle_failed("the disk no longer checks after a chain was put on it");
    if (other_files(disk, skip) != others)
        oracle_failed("another file's record or data changed");
    const chain_read back = read_disk_chain(disk.data(), after, names.front());
    if (back.links.size() != chain.size())
        oracle_failed("the chain does not read back whole");
    std::vector<unsigned char> joined;
    if (!join_chain(back, &joined).ok())
        oracle_failed("the chain just written does not join");
    if (joined.size() != image.size() || !std::equal(joined.begin() + 4, joined.end(), image.begin() + 4))
        oracle_failed("the joined image is not the image put on the disk");
    return 0;
}
