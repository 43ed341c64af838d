// A split: one program image in, its chain of segment files out, into a
// folder or onto a TI disk image, all or nothing.
#include <algorithm>
#include <functional>
#include <memory>
#include <new>

#include "chain_reader.h"
#include "disk_target.h"
#include "file_io.h"
#include "folder_target.h"
#include "listing.h"
#include "pagesaw.h"
#include "program.h"
#include "segment.h"

bool in_expansion_ram(long long image_size, long long load_address) {
    const long long last = image_size + load_address - 7;
    return !(last > 0xFFFF || (last >= 0x4000 && last <= 0x9FFF));
}

int32_t segment_count(long long image_size) {
    const long long data = image_size - ea5_header_size;
    return static_cast<int32_t>((data + max_data_length - 1) / max_data_length);
}

namespace {

// An input that names no file a chain could be named after or stand
// beside: a pipe given as /dev/fd/N, or the like.
bool pseudo_input(const std::string &input, const file_look &look) {
    const std::string folder = input.substr(0, folder_length(input));
    return !look.regular && (folder.rfind("/dev/", 0) == 0 || folder.rfind("/proc/", 0) == 0);
}

}  // namespace

outcome split_job(const request &job) {
    const char *path = job.input.c_str();
    // One byte more than the largest image that can pass, behind a TIFILES
    // header, so that a larger input is known as such without reading the
    // rest of it.
    const size_t cap = tifiles_size + largest_image + 1;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[cap]);
    if (!buffer)
        return {status::out_of_memory};
    const unsigned char *image = buffer.get();
    size_t file_size = 0;
    file_look look;
    switch (read_input(path, buffer.get(), cap, &file_size, &look)) {
    case read_status::ok:
        break;
    case read_status::missing:
    case read_status::cannot_open:
        return {status::cannot_open, job.input, ""};
    case read_status::cannot_read:
    case read_status::not_regular:
        return {status::cannot_read, job.input, ""};
    }
    // The input is never replaced by what the run writes.
    const std::vector<kept_file> kept = {{look, image, file_size}};
    program_image program;
    outcome decoded = decode_image(job.input, image, file_size, &program);
    if (decoded.what != status::done)
        return decoded;
    // The range check: each piece's last byte (flat images have one piece).
    for (const region &r : program.regions)
        if (!in_expansion_ram(static_cast<long long>(r.bytes.size) + ea5_header_size, r.load))
            return {status::outside_ram, "", ""};

    const std::vector<segment> segments = plan_segments(program);
    const auto count = static_cast<int32_t>(segments.size());
    if (pseudo_input(job.input, look)) {
        if (job.disk.empty() && job.output.empty())
            return {status::pseudo_folder, job.input, ""};
        if (!job.has_name)
            return {status::pseudo_name, job.input, ""};
    }
    const std::string &named_after = job.has_name ? job.name : job.input;
    std::string stem = job.has_name ? job.name : path_stem(job.input);
    str_toupper(stem);
    std::vector<std::string> files;
    if (!chain_files(stem, count, &files))
        return {status::cannot_name, named_after, ""};
    std::string warning;
    for (const std::string &file : files) {
        if (const char *problem = ti_name_problem(file)) {
            if (!job.disk.empty())
                return {status::cannot_name, named_after, std::string("\"") + file + "\": " + problem};
            warning = "\"" + file + "\" cannot be loaded from a TI disk (" + problem + "); use --name";
            break;
        }
    }

    std::fill(empty_sector, empty_sector + sector_size, 0);
    if (!job.disk.empty()) {
        byte_buffer disk;
        outcome result = write_disk(job.disk, job.disk_size, files, segments, kept, &disk);
        // The listing of the image as written, which is the image now on
        // the disk: read back from the file, it could be a later run's.
        if (result.what == status::done && job.verbose && !files.empty()) {
            disk_catalog catalog;
            check_disk(disk.data(), disk.size, &catalog);
            result.listing = list_chain(read_disk_chain(disk.data(), catalog, files.front())).text;
        }
        return result;
    }

    const std::string folder =
        job.output.empty() ? job.input.substr(0, folder_length(job.input)) : job.output;
    std::string listing;
    const std::function<void(const folder_ref &)> list_written = [&](const folder_ref &dir) {
        if (job.verbose && !files.empty())
            listing = list_chain(read_chain_in(dir, with_separator(folder) + files.front())).text;
    };
    outcome result = write_folder(folder, files, segments, kept,
                                  job.verbose ? list_written : std::function<void(const folder_ref &)>());
    if (result.what == status::done) {
        result.warning = warning;
        result.listing = listing;
    }
    return result;
}
