#include "pagesaw.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

#include "chain_reader.h"
#include "disk_target.h"
#include "file_target.h"
#include "listing.h"
#include "file_io.h"
#include "folder_target.h"
#include "segment.h"

bool in_expansion_ram(long long image_size, long long load_address) {
    const long long last = image_size + load_address - 7;
    return !(last > 0xFFFF || (last >= 0x4000 && last <= 0x9FFF));
}

int32_t segment_count(long long image_size) {
    const long long data = image_size - ea5_header_size;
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
        // detail: what would replace it, when not a segment file.
        return (result.detail.empty() ? "Segment file" : result.detail) + " " + quoted + " would replace the input\n";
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
    case status::will_not_load:
        return "";
    case status::join_refused:
        return "Cannot join " + quoted + ": " + result.detail + "\n";
    case status::chain_piece:
        return quoted + " is one file of a chain (its flag says another follows): "
               "rebuild the program with --join\n";
    case status::wrapped_broken:
        return "TIFILES file " + quoted + ": " + result.detail + "\n";
    case status::pseudo_name:
        return "Cannot name a chain after " + quoted + ": name it with --name\n";
    case status::not_regular:
        return "Cannot read " + quoted + ": not a regular file\n";
    case status::changed_meanwhile:
        return quoted + " changed while pagesaw was writing it; nothing written\n";
    case status::cannot_replace:
        return "Cannot write " + quoted + (result.detail.empty() ? "" : " (" + result.detail + ")") + "\n";
    }
    return "";
}

std::string warning_line(const outcome &result) {
    return result.warning.empty() ? "" : "pagesaw: warning: " + result.warning + "\n";
}


// An input that starts with the TIFILES marker and says PROGRAM is a
// wrapped image (as disk managers export them): the image is its content.
// A raw image starting with the marker would load at >494C, over ROM and
// memory-mapped hardware, so none that can load is taken for one.
static outcome unwrap(const std::string &path, unsigned char **image, size_t *size) {
    if (!has_tifiles_marker(*image, *size) || *size < static_cast<size_t>(tifiles_size) ||
        ((*image)[10] & 0x01) == 0)
        return {status::done};
    size_t length = 0;
    const std::string problem = read_tifiles(*image, *size, &length);
    if (!problem.empty())
        return {status::wrapped_broken, path, problem};
    // Splitting one piece of a chain as a whole program would lose the rest.
    if (length >= 2 && ((*image)[tifiles_size] != 0 || (*image)[tifiles_size + 1] != 0))
        return {status::chain_piece, path, ""};
    *image += tifiles_size;
    *size = length;
    return {status::done};
}

// An input that names no file a chain could be named after or stand
// beside: a pipe given as /dev/fd/N, or the like.
static bool pseudo_input(const std::string &input, const file_look &look) {
    const std::string folder = input.substr(0, folder_length(input));
    return !look.regular && (folder.rfind("/dev/", 0) == 0 || folder.rfind("/proc/", 0) == 0);
}

static outcome run(const request &job) {
    const char *path = job.input.c_str();
    // One byte more than the largest image that can pass, behind a TIFILES
    // header, so that a larger input is known as such without reading the
    // rest of it.
    const size_t cap = tifiles_size + largest_image + 1;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[cap]);
    if (!buffer)
        return {status::out_of_memory};
    unsigned char *image = buffer.get();
    size_t file_size = 0;
    file_look look;
    switch (read_input(path, image, cap, &file_size, &look)) {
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
    size_t image_size = file_size;
    outcome unwrapped = unwrap(job.input, &image, &image_size);
    if (unwrapped.what != status::done)
        return unwrapped;
    if (image_size < static_cast<size_t>(ea5_header_size))
        return {status::too_short, job.input, ""};

    const auto load_address = static_cast<int32_t>(read16(image + 4));
    if (!in_expansion_ram(static_cast<long long>(image_size), load_address))
        return {status::outside_ram, "", ""};

    const int32_t count = segment_count(static_cast<long long>(image_size));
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

    const std::vector<segment> segments = plan_segments(image, static_cast<long long>(image_size));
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
    outcome result = write_folder(folder, files, segments, kept, list_written);
    if (result.what == status::done) {
        result.warning = warning;
        result.listing = listing;
    }
    return result;
}

// The chain that starts at `first`, on the disk image `disk` when given;
// *kept gets the files it was read from, which nothing may replace.
static outcome read_chain(const std::string &disk, const std::string &first, chain_read *chain,
                          byte_buffer *disk_bytes, std::vector<kept_file> *kept) {
    kept->clear();
    if (disk.empty()) {
        *chain = read_folder_chain(first);
        for (const chain_link &link : chain->links)
            if (link.found && link.look.regular)
                kept->push_back({link.look, link.file.data(), link.file.size()});
        return {status::done};
    }
    file_look look;
    disk_catalog catalog;
    outcome loaded = load_disk(disk, disk_bytes, &look, &catalog);
    if (loaded.what != status::done)
        return loaded;
    *chain = read_disk_chain(disk_bytes->data(), catalog, first);
    kept->push_back({look, disk_bytes->data(), disk_bytes->size});
    return {status::done};
}

static outcome list(const request &job) {
    chain_read chain;
    byte_buffer disk;
    std::vector<kept_file> kept;
    outcome result = read_chain(job.disk, job.input, &chain, &disk, &kept);
    if (result.what != status::done)
        return result;
    const chain_report report = list_chain(chain);
    result.what = report.loads ? status::done : status::will_not_load;
    result.listing = report.text;
    return result;
}

static outcome join(const request &job) {
    chain_read chain;
    byte_buffer disk;
    std::vector<kept_file> kept;
    outcome read = read_chain(job.disk, job.input, &chain, &disk, &kept);
    if (read.what != status::done)
        return read;
    std::vector<unsigned char> image;
    std::string why;
    if (!join_image(chain, &image, &why))
        return {status::join_refused, job.input, why};

    // The image never replaces a file of the chain, or the disk it is on.
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", kept, &slot);
    if (opened.what != status::done)
        return opened;
    if (slot.exists && !slot.found.writable)
        return {status::cannot_replace, job.join, "no permission to write it"};
    return replace_file(slot, job.join, image.data(), image.size(), nullptr);
}

outcome split(const request &job) {
    outcome result{status::done, "", ""};
    set_syncing(job.sync);
    try {
        result = job.list ? list(job) : !job.join.empty() ? join(job) : run(job);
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
