// The plan (segments, names, what the loader will make of them) serves
// the dry run too.
#include "split.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "chain_reader.h"
#include "disk_target.h"
#include "file_io.h"
#include "folder_target.h"
#include "identify.h"
#include "listing.h"
#include "memory.h"
#include "naming.h"
#include "object_code.h"
#include "segment.h"

namespace {

// An input that names no file a chain could be named after or stand
// beside: a pipe given as /dev/fd/N, or the like.
bool pseudo_input(const std::string &folder, const file_look &look) {
    return !look.regular && (folder.rfind("/dev/", 0) == 0 || folder.rfind("/proc/", 0) == 0);
}

// Checks the program as the split does (range, names, --strict) and plans
// its files.
outcome plan_split(const request &job, const program_image &program, const file_look &input, split_plan *plan) {
    // The range check: each piece's last byte (a flat image is one piece).
    if (!std::all_of(program.regions.begin(), program.regions.end(), [](const region &r) {
            return in_expansion_ram(static_cast<long long>(r.bytes.size) + ea5_header_size, r.load);
        }))
        return {status::outside_ram, "", ""};
    plan->segments = plan_segments(program);

    const path_parts in = take_apart(job.input);
    if (pseudo_input(in.folder, input)) {
        if (job.disk.empty() && job.output.empty())
            return {status::pseudo_folder, job.input, ""};
        if (!job.has_name)
            return {status::pseudo_name, job.input, ""};
    }
    plan->folder = job.output.empty() ? in.folder : job.output;
    const std::string &named_after = job.has_name ? job.name : job.input;
    std::string stem = job.has_name ? job.name : in.stem;
    str_toupper(stem);
    if (!chain_files(stem, static_cast<int32_t>(plan->segments.size()), &plan->files))
        return {status::cannot_name, named_after, ""};
    // A disk cannot hold a name a TI cannot load; a folder can, with a
    // warning.
    const auto unnamed = std::find_if(plan->files.begin(), plan->files.end(),
                                      [](const std::string &file) { return !ti_name_problem(file).ok(); });
    if (!job.disk.empty() && unnamed != plan->files.end())
        return {status::cannot_name, named_after, ti_name_line(*unnamed, ti_name_problem(*unnamed).problem)};
    // What the loader will make of the files: every problem is a warning.
    std::vector<loaded_file> loaded;
    loaded.reserve(plan->files.size());
    for (size_t k = 0; k < plan->files.size(); ++k)
        loaded.push_back({plan->files[k], plan->files[k], static_cast<unsigned>(plan->segments[k].load_address),
                          static_cast<size_t>(plan->segments[k].data_length)});
    plan->warnings = check_loading(loaded).problems;
    if (job.strict && !plan->warnings.empty())
        return {status::strict_refused, "", plan->warnings.front()};
    return {status::done};
}

}  // namespace

chain_read planned_chain(const split_plan &plan) {
    const std::string folder = with_separator(plan.folder);
    chain_read chain;
    for (size_t k = 0; k < plan.segments.size(); ++k) {
        const segment &seg = plan.segments[k];
        chain_link link;
        link.name = folder + plan.files[k];
        link.found = true;
        link.flag = seg.last ? 0x0000 : 0xFFFF;
        link.length_word = static_cast<unsigned>(seg.data_length);
        link.load = static_cast<unsigned>(seg.load_address);
        link.data.assign(seg.data, seg.data + seg.data_length);
        link.sectors = sector_count(seg.data_length) + 1;
        chain.links.push_back(std::move(link));
    }
    return chain;
}

namespace {

// The chain onto a disk image; with --verbose, the listing of the image
// as written, which is the image now on the disk (read back from the file,
// it could be a later run's).
outcome split_onto_disk(const request &job, const split_plan &plan, const std::vector<kept_file> &kept) {
    byte_buffer disk;
    std::vector<std::string> removed;
    outcome result = write_disk(job.disk, job.disk_size, plan.files, plan.segments, kept, &disk, &removed);
    if (result.what == status::done && job.verbose && !plan.files.empty()) {
        disk_catalog catalog;
        check_disk(disk.data(), disk.size, &catalog);
        result.listing = list_chain(read_disk_chain(disk.data(), catalog, plan.files.front())).text;
        if (!removed.empty()) {
            std::string names;
            for (const std::string &name : removed)
                names += (names.empty() ? "" : ", ") + name;
            result.listing += "Removed the rest of the older chain: " + names + "\n";
        }
    }
    return result;
}

// The chain into a folder; with --verbose, its listing read back while
// the run still holds the folder.
outcome split_into_folder(const request &job, const split_plan &plan, const std::vector<kept_file> &kept) {
    const std::string &folder = plan.folder;
    std::string listing;
    const std::function<void(const folder_ref &)> list_written = [&](const folder_ref &dir) {
        listing = list_chain(read_chain_in(dir, with_separator(folder) + plan.files.front())).text;
    };
    outcome result = write_folder(folder, plan.files, plan.segments, kept,
                                  job.verbose && !plan.files.empty() ? list_written
                                                                     : std::function<void(const folder_ref &)>());
    result.listing = listing;
    return result;
}

}  // namespace

outcome read_inputs(const request &job, split_inputs *in) {
    std::vector<std::string> paths = {job.input};
    paths.insert(paths.end(), job.more_inputs.begin(), job.more_inputs.end());
    in->buffers.resize(std::max(paths.size(), in->buffers.size()));
    in->kept.resize(std::max(paths.size(), in->kept.size()));
    // Where each input's pieces go: images in the order given, the object
    // files' memory where the first object file stands.
    std::vector<program_image> images(paths.size());
    std::vector<object_file> objects;
    size_t objects_at = paths.size();
    for (size_t k = 0; k < paths.size(); ++k) {
        byte_buffer &buffer = in->buffers[k];
        size_t size = in->kept[k].size;
        if (k >= in->read_already) {
            if (!buffer.make(largest_input + 1))
                return {status::out_of_memory};
            switch (read_input(paths[k].c_str(), buffer.data(), buffer.size, &size, &in->kept[k].look)) {
            case read_status::ok:
                break;
            case read_status::missing:
            case read_status::cannot_open:
                return {status::cannot_open, paths[k], ""};
            case read_status::cannot_read:
            case read_status::not_regular:
                return {status::cannot_read, paths[k], ""};
            }
            in->kept[k].bytes = buffer.data();
            in->kept[k].size = size;
        }
        const input_kind kind = identify(buffer.data(), size);
        if (kind == input_kind::object_code) {
            if (size > largest_input)
                return {status::bad_object, paths[k], "larger than 512 KB"};
            objects.push_back({paths[k], buffer.data(), size});
            objects_at = std::min(objects_at, k);
            continue;
        }
        outcome decoded = decode_image(paths[k], kind, buffer.data(), size, &images[k]);
        if (decoded.what != status::done)
            return decoded;
    }
    program_image loaded;
    if (!objects.empty()) {
        outcome objected = load_objects(objects, job.base, &in->memory, &loaded);
        if (objected.what != status::done)
            return objected;
    }
    // Pieces in order, each with the input it comes from.
    std::vector<std::pair<region, const std::string *>> pieces;
    for (size_t k = 0; k < paths.size(); ++k) {
        const auto from = [&](const program_image &p, const std::string &path) {
            std::transform(p.regions.begin(), p.regions.end(), std::back_inserter(pieces),
                           [&](const region &r) { return std::make_pair(r, &path); });
        };
        if (k == objects_at)
            from(loaded, objects.front().path);
        from(images[k], paths[k]);
    }
    // Two pieces on the same bytes: the later would overwrite the earlier
    // without a word.
    for (size_t a = 0; a < pieces.size(); ++a) {
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            const region &x = pieces[a].first;
            const region &y = pieces[b].first;
            const size_t from = std::max(x.load, y.load);
            const size_t to = std::min(x.load + x.bytes.size, y.load + y.bytes.size);
            if (from < to && pieces[a].second != pieces[b].second)
                return {status::pieces_overlap, *pieces[a].second,
                        *pieces[b].second + "\n" + address_range(static_cast<unsigned>(from), static_cast<unsigned>(to - 1))};
        }
    }
    for (const auto &p : pieces)
        in->program.regions.push_back(p.first);
    return {status::done};
}

void take_first_input(const std::vector<unsigned char> &bytes, const file_look &look, split_inputs *in) {
    in->buffers.resize(1);
    in->kept.resize(1);
    if (!in->buffers[0].make(bytes.size()))
        throw std::bad_alloc();
    if (!bytes.empty())
        std::memcpy(in->buffers[0].data(), bytes.data(), bytes.size());
    in->kept[0] = {look, in->buffers[0].data(), bytes.size()};
    in->read_already = 1;
}

outcome prepare_split(const request &job, split_inputs *in, split_plan *plan) {
    outcome read = read_inputs(job, in);
    if (read.what != status::done)
        return read;
    return plan_split(job, in->program, in->kept.front().look, plan);
}

outcome split_job(const request &job) {
    split_inputs in;
    split_plan plan;
    outcome planned = prepare_split(job, &in, &plan);
    if (planned.what != status::done)
        return planned;
    std::fill(empty_sector, empty_sector + sector_size, 0);
    outcome result =
        job.disk.empty() ? split_into_folder(job, plan, in.kept) : split_onto_disk(job, plan, in.kept);
    // The listing names every problem; with it the warnings would say
    // each fact twice.
    if (result.what == status::done && result.listing.empty())
        result.warnings = std::move(plan.warnings);
    return result;
}
