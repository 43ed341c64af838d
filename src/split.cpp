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
#include "file_target.h"
#include "folder_target.h"
#include "identify.h"
#include "join.h"
#include "listing.h"
#include "memory.h"
#include "naming.h"
#include "object_code.h"
#include "segment.h"

namespace {

// An input that names no file a chain could be named after or stand
// beside: standard input, a pipe given as /dev/fd/N, or the like.
bool pseudo_input(const std::string &input, const std::string &folder, const file_look &look) {
    return input == "-" || (!look.regular && (folder.rfind("/dev/", 0) == 0 || folder.rfind("/proc/", 0) == 0));
}

// Checks the program as the split does (names, --strict) and plans its
// files; the range check came with the reading.
outcome plan_split(const request &job, const program_image &program, const file_look &input, split_plan *plan) {
    plan->segments = plan_segments(program);

    const path_parts in = take_apart(job.input);
    if (pseudo_input(job.input, in.folder, input)) {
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


// A piece of the program, and the input it comes from.
struct piece {
    region r;
    const std::string *from;
};

// Whether the segment file `bytes` (of `kind`, raw or wrapped) says that
// another file follows it.
bool says_more_follow(input_kind kind, const unsigned char *bytes, size_t size) {
    if (kind == input_kind::wrapped_image) {
        bytes += tifiles_size;
        size -= tifiles_size;
    }
    return size >= static_cast<size_t>(ea5_header_size) && read16(bytes) != 0;
}

// Whether the file at `path` is a later file of a chain: a file whose name
// leads to it stands before it and says more follow.
bool later_in_chain(const std::string &path) {
    const path_parts parts = take_apart(path);
    std::vector<std::string> before;
    // The name with its last byte one less, and, with an extension, the
    // stem's last byte one less (the two ways a chain's names advance).
    const auto back_one = [](std::string name) {
        if (name.empty() || name.back() == '\x01')
            return std::string();
        name.back() = static_cast<char>(name.back() - 1);
        return name;
    };
    before.push_back(back_one(parts.file));
    const size_t dot = parts.file.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string stem = back_one(parts.file.substr(0, dot));
        if (!stem.empty())
            before.push_back(stem + parts.file.substr(dot));
    }
    return std::any_of(before.begin(), before.end(), [&](const std::string &name) {
        if (name.empty() || name == parts.file)
            return false;
        const chain_read chain = read_folder_chain(parts.folder + name);
        return chain.links.size() >= 2 && chain.links[0].problem.empty() && chain.links[1].name == path;
    });
}

// Reads the input at `path`, the first file of a chain (the file its name
// leads to stands and continues it), whole: its files' bytes where the
// loader puts them. *taken is false when it is no such file.
outcome read_whole_chain(const std::string &path, split_inputs *in, program_image *program, bool *taken) {
    *taken = false;
    chain_read chain = read_folder_chain(path);
    if (chain.links.size() < 2 || !chain.links[1].found || !chain.links[1].problem.empty())
        return {status::done};
    *taken = true;
    const result followed = chain_program(chain, program);
    if (!followed.ok())
        return {status::chain_broken, path, followed.problem};
    for (const chain_link &link : chain.links)
        if (link.found && link.look.regular)
            in->kept.push_back({link.look, link.file.data(), link.file.size()});
    in->chains.push_back(std::move(chain));
    return {status::done};
}

// The range check, piece by piece: each one's last byte. With several
// inputs, the refusal names the input and where its piece lies.
outcome check_range(const std::vector<piece> &pieces, bool several) {
    for (const piece &p : pieces) {
        if (in_expansion_ram(static_cast<long long>(p.r.bytes.size) + ea5_header_size, p.r.load))
            continue;
        if (!several)
            return {status::outside_ram, "", ""};
        const size_t end = p.r.load + p.r.bytes.size;
        return {status::outside_ram, *p.from,
                end > 0x10000 ? address_text(p.r.load) + " past >FFFF"
                              : address_range(p.r.load, static_cast<unsigned>(end - 1))};
    }
    return {status::done};
}

// Puts the piece where the program starts first: the one the entry lies in,
// cut at the entry if it lies inside (its lower bytes stay in their place).
// Not done when no piece holds the entry.
outcome start_at_entry(std::vector<piece> &pieces, unsigned entry, const std::string &from) {
    for (size_t k = 0; k < pieces.size(); ++k) {
        region &r = pieces[k].r;
        if (entry < r.load || entry >= r.load + r.bytes.size)
            continue;
        piece first = pieces[k];
        const size_t below = entry - r.load;
        first.r = {entry, {r.bytes.data + below, r.bytes.size - below}};
        if (below == 0)
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
        else
            r.bytes.size = below;
        pieces.insert(pieces.begin(), first);
        return {status::done};
    }
    std::string where;
    for (const piece &p : pieces)
        where += (where.empty() ? "" : ", ") +
                 address_range(p.r.load, static_cast<unsigned>(p.r.load + p.r.bytes.size - 1));
    return {status::entry_unloaded, from, address_text(entry) + "\n" + where};
}


// Reads input `k` at `path` into its buffer, unless the caller did.
outcome read_one(const std::string &path, size_t k, split_inputs *in) {
    if (k < in->read_already)
        return {status::done};
    byte_buffer &buffer = in->buffers[k];
    if (!buffer.make(largest_input + 1))
        return {status::out_of_memory};
    size_t size = 0;
    outcome read = read_outcome(read_input(path.c_str(), buffer.data(), buffer.size, &size, &in->kept[k].look), path);
    in->kept[k].bytes = buffer.data();
    in->kept[k].size = size;
    return read;
}

// What input `k` is, and what it adds: object code to `objects` (and
// *object set), or the image it is, or the whole chain it starts, as
// *image.
outcome take_input(const request &job, const std::string &path, size_t k, split_inputs *in,
                   std::vector<object_file> &objects, program_image *image, bool *object) {
    const unsigned char *bytes = in->kept[k].bytes;
    const size_t size = in->kept[k].size;
    *object = false;
    // --image: every input read as the flat image its bytes make.
    const input_kind kind = job.image ? input_kind::flat_image : identify(bytes, size);
    switch (kind) {
    case input_kind::object_code:
        if (size > largest_input)
            return {status::bad_object, path, "larger than 512 KB"};
        objects.push_back({path, bytes, size});
        *object = true;
        return {status::done};
    case input_kind::text:
        return {status::text_input, path, ""};
    case input_kind::disk_image:
        return {status::disk_input, path, ""};
    case input_kind::chain_file:
    case input_kind::wrapped_image: {
        // The first file of a chain is the whole chain; a later one alone
        // would be a part of a program. A lone file stays what it is (an
        // image, however its flag reads).
        if (path == "-" || !in->kept[k].look.regular || !says_more_follow(kind, bytes, size))
            break;   // nothing to follow
        if (later_in_chain(path))
            return {status::chain_piece, path, ""};
        bool taken = false;
        outcome chain = read_whole_chain(path, in, image, &taken);
        if (chain.what != status::done || taken)
            return chain;
        break;
    }
    case input_kind::flat_image:
        break;
    }
    return decode_image(path, kind, bytes, size, image);
}

// Two pieces of different inputs on the same bytes: the later would
// overwrite the earlier without a word.
outcome check_overlaps(const std::vector<piece> &pieces) {
    for (size_t a = 0; a < pieces.size(); ++a) {
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            const region &x = pieces[a].r;
            const region &y = pieces[b].r;
            const size_t from = std::max(x.load, y.load);
            const size_t to = std::min(x.load + x.bytes.size, y.load + y.bytes.size);
            if (from < to && pieces[a].from != pieces[b].from)
                return {status::pieces_overlap, *pieces[a].from,
                        *pieces[b].from + "\n" + address_range(static_cast<unsigned>(from), static_cast<unsigned>(to - 1))};
        }
    }
    return {status::done};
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
        outcome read = read_one(paths[k], k, in);
        if (read.what != status::done)
            return read;
        bool object = false;
        outcome taken = take_input(job, paths[k], k, in, objects, &images[k], &object);
        if (taken.what != status::done)
            return taken;
        if (object)
            objects_at = std::min(objects_at, k);
    }
    program_image loaded;
    if (!objects.empty()) {
        outcome objected = load_objects(objects, job.base, &in->memory, &loaded);
        if (objected.what != status::done)
            return objected;
    }
    // Pieces in order, each with the input it comes from.
    std::vector<piece> pieces;
    for (size_t k = 0; k < paths.size(); ++k) {
        const auto from = [&](const program_image &p, const std::string &path) {
            std::transform(p.regions.begin(), p.regions.end(), std::back_inserter(pieces),
                           [&](const region &r) { return piece{r, &path}; });
        };
        if (k == objects_at)
            from(loaded, objects.front().path);
        from(images[k], paths[k]);
    }
    outcome checked = check_range(pieces, paths.size() > 1);
    if (checked.what == status::done)
        checked = check_overlaps(pieces);
    // The loader starts the program at the first file's load address: the
    // object code's entry where it gives one, among all the inputs.
    if (checked.what == status::done && loaded.has_entry)
        checked = start_at_entry(pieces, loaded.entry, objects.front().path);
    if (checked.what != status::done)
        return checked;
    for (const piece &p : pieces)
        in->program.regions.push_back(p.r);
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
