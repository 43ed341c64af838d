#include "pagesaw.h"

#include <algorithm>
#include <memory>
#include <new>

#include "disk_target.h"
#include "file_io.h"
#include "folder_target.h"
#include "segment.h"

bool in_expansion_ram(long long image_size, long long load_address) {
    const long long last = image_size + load_address - 7;
    return !(last > 0xFFFF || (last >= 0x4000 && last <= 0x9FFF));
}

int32_t segment_count(long long image_size) {
    const long long data = image_size - image_header_size;
    return static_cast<int32_t>((data + max_data_length - 1) / max_data_length);
}

std::string message(const outcome &result) {
    const std::string quoted = "\"" + result.subject + "\"";
    switch (result.what) {
    case status::done:
        return "";
    case status::cannot_open:
        return "Cannot open " + quoted + "\n";
    case status::cannot_read:
        return "Cannot read " + quoted + "\n";
    case status::too_short:
        return "Too short for a program image: " + quoted + "\n";
    case status::outside_ram:
        return "Program loaded outside expansion RAM\n";
    case status::cannot_name:
        return "Cannot name segment files after " + quoted +
               (result.detail.empty() ? "" : " (" + result.detail + ")") + "\n";
    case status::replaces_input:
        return "Segment file " + quoted + " would replace the input\n";
    case status::cannot_write:
        return "Cannot write " + quoted + (result.detail.empty() ? "" : ": " + result.detail) + "\n";
    case status::no_folder:
        return "Cannot open folder " + quoted + "\n";
    case status::cannot_list:
        return "Cannot read folder " + quoted + "\n";
    case status::names_alias:
        return "Segment files " + quoted + " and \"" + result.detail +
               "\" are one file on this file system; nothing was written\n";
    case status::not_put_back:
        return "Cannot write " + quoted + ", and the old state could not be put back: " + result.detail + "\n";
    case status::pseudo_folder:
        return "Cannot put segment files beside " + quoted +
               ": name a folder with --output and the chain with --name\n";
    case status::out_of_memory:
        return "Not enough memory\n";
    case status::interrupted:
        return "Interrupted; nothing was written\n";
    case status::not_a_disk:
        return "Not a TI disk image: " + quoted + " (" + result.detail + ")\n";
    case status::disk_too_large:
        return "Cannot update " + quoted +
               ": disks of more than 1600 sectors (720 KB, 1.44 MB) are not supported\n";
    case status::disk_protected:
        return "Disk image " + quoted + " is protected\n";
    case status::file_protected:
        return "File \"" + result.detail + "\" on " + quoted + " is protected\n";
    case status::no_room:
        return "Not enough room on " + quoted + ": " + result.detail + "\n";
    case status::cannot_write_disk:
        return "Cannot write " + quoted + (result.detail.empty() ? "" : " (" + result.detail + ")") + "\n";
    }
    return "";
}

std::string warning_line(const outcome &result) {
    return result.warning.empty() ? "" : "pagesaw: warning: " + result.warning + "\n";
}


// Folders whose entries are not files a chain could stand beside: the
// input is a pipe given as /dev/fd/N, or the like.
static bool pseudo_folder(const std::string &folder) {
    return folder.rfind("/dev/", 0) == 0 || folder.rfind("/proc/", 0) == 0;
}

static outcome run(const request &job) {
    const char *path = job.input.c_str();
    // One byte more than the largest image that can pass, so that a larger
    // input is known as such without reading the rest of it.
    const size_t cap = largest_image + 1;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[cap]);
    if (!buffer)
        return {status::out_of_memory};
    unsigned char *image = buffer.get();
    size_t image_size = 0;
    input_kind kind{};
    switch (read_input(path, image, cap, &image_size, &kind)) {
    case read_status::ok:
        break;
    case read_status::cannot_open:
        return {status::cannot_open, job.input, ""};
    case read_status::cannot_read:
        return {status::cannot_read, job.input, ""};
    }
    if (image_size < static_cast<size_t>(image_header_size))
        return {status::too_short, job.input, ""};

    const int32_t load_address = image[4] * 256 + image[5];
    if (!in_expansion_ram(static_cast<long long>(image_size), load_address))
        return {status::outside_ram, "", ""};

    const int32_t count = segment_count(static_cast<long long>(image_size));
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

    const std::vector<segment> segments = plan_segments(image, static_cast<long long>(image_size));
    const input_view input{kind, image, image_size};
    std::fill(empty_sector, empty_sector + sector_size, 0);
    if (!job.disk.empty())
        return write_disk(job.disk, job.disk_size, files, segments, input);

    const std::string folder =
        job.output.empty() ? job.input.substr(0, folder_length(job.input)) : job.output;
    if (job.output.empty() && !kind.regular && pseudo_folder(folder))
        return {status::pseudo_folder, job.input, ""};
    outcome result = write_folder(folder, files, segments, input);
    if (result.what == status::done)
        result.warning = warning;
    return result;
}

outcome split(const request &job) {
    outcome result{status::done, "", ""};
    try {
        result = run(job);
    } catch (const std::bad_alloc &) {
        result = {status::out_of_memory, "", ""};
    }
    // A signal held while the folder or image changed ends the process
    // here, now that it is whole.
    release_signals();
    return result;
}

outcome split(const char *path) {
    request job;
    job.input = path;
    return split(job);
}
