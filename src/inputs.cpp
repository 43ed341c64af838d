// The inputs to split, read: each input read (its memory bounded), told
// apart by its content, and handed to its reader (an image, object code,
// an ELF file, the first file of a chain); their pieces made one program.
#include "inputs.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>

#include "chain_input.h"
#include "chain_reader.h"
#include "ea_link.h"
#include "file_io.h"
#include "memory.h"
#include "naming.h"
#include "object_code.h"
#include "segment.h"

program_image flat_program(const unsigned char *image, size_t size) {
    program_image program;
    if (size > static_cast<size_t>(ea5_header_size))
        program.regions.push_back({read16(image + 4), {image + ea5_header_size, size - ea5_header_size}});
    else
        program.regions.push_back({read16(image + 4), {image + ea5_header_size, 0}});
    return program;
}

outcome decode_image(const std::string &path, bool wrapped, const unsigned char *bytes, size_t size,
                     program_image *program) {
    // A wrapped image (as disk managers export them): the image is its
    // content.
    if (wrapped) {
        size_t length = 0;
        const outcome wrapper = read_tifiles(bytes, size, &length);
        if (!wrapper.ok())
            return {says::wrapped_broken, path, wrapper.detail()};
        bytes += tifiles_size;
        size = length;
        // The loader loads what the length word covers, as a chain's file
        // is read, not the bytes after it.
        const segment_read seg = read_segment(bytes, size);
        if (seg.problem.empty()) {
            program->regions = {{seg.load, {seg.data, seg.size}}};
            return {status::done};
        }
    }
    if (size < static_cast<size_t>(ea5_header_size))
        return {says::too_short, path, ""};
    *program = flat_program(bytes, size);
    return {status::done};
}

namespace {

// The program an ELF file holds: its loaded sections copied into
// `memory` (64 KB), each at its address; sections that touch, or lie in
// one LOAD segment, are one piece (the bytes between them zero), in
// address order; .bss and the like as memory cleared.
void elf_pieces(const elf_program &elf, unsigned char *memory, program_image *program) {
    std::vector<elf_section> loaded;
    for (const elf_section &s : elf.sections) {
        if (s.bytes == nullptr) {
            program->cleared.push_back({s.address, {nullptr, s.size}});
            continue;
        }
        std::copy(s.bytes, s.bytes + s.size, memory + s.address);
        loaded.push_back(s);
    }
    std::sort(loaded.begin(), loaded.end(),
              [](const elf_section &a, const elf_section &b) { return a.address < b.address; });
    // Sections that touch are one piece, and so are the sections of one
    // LOAD segment: the bytes the linker leaves between them (alignment)
    // are zero, as it writes them. Two segments stay two pieces.
    const elf_section *before = nullptr;
    for (const elf_section &s : loaded) {
        region *last = program->regions.empty() ? nullptr : &program->regions.back();
        const size_t end = last == nullptr ? 0 : last->load + last->bytes.size;
        const bool same_segment = before != nullptr && s.segment >= 0 && s.segment == before->segment;
        if (last != nullptr && (end == s.address || (same_segment && end < s.address))) {
            std::fill(memory + end, memory + s.address, 0);
            last->bytes.size = s.address + s.size - last->load;
        } else {
            program->regions.push_back({s.address, {memory + s.address, s.size}});
        }
        before = &s;
    }
}


// The split's inputs as they are read: each input's pieces, and the object
// files among them, loaded together.
struct reading {
    std::vector<std::string> paths;
    std::vector<program_image> images;   // each input's pieces
    std::vector<object_file> objects;
    size_t objects_at = 0;                                         // where their memory goes in order
    size_t read_already = 0;                                       // inputs a caller read
    std::vector<entry_point> entries;                              // ELF files' entries
    std::map<size_t, const std::vector<elf_section> *> sections;   // each ELF input's
};

// What all the inputs read so far took, the files of the chains they
// started among them: a bound on a run's memory however many inputs it is
// given.
size_t memory_taken(const inputs &in) {
    size_t taken = std::accumulate(in.held.inputs.begin(), in.held.inputs.end(), size_t{0},
                                   [](size_t sum, const byte_buffer &b) { return sum + b.size; });
    for (const chain_read &chain : in.held.chains)
        taken = std::accumulate(chain.links.begin(), chain.links.end(), taken, [](size_t sum, const chain_link &link) {
            return sum + link.file.size() + link.own.size();
        });
    return taken;
}

// A pipe is read into room for the largest input: what it held is kept,
// and counted, not the room. False when there is no memory for it.
bool keep_what_it_held(byte_buffer *buffer, size_t size) {
    if (buffer->size <= size + 4096)
        return true;
    byte_buffer held;
    if (!held.make(size))
        return false;
    if (size > 0)
        std::memcpy(held.data(), buffer->data(), size);
    *buffer = std::move(held);
    return true;
}

// Reads input `k` into its buffer, unless it was read already: given
// before it (refused), or a later file of a chain an earlier input started,
// which that chain holds (*in_chain: nothing more to read of it).
outcome read_one(reading &r, size_t k, inputs *in, bool *in_chain) {
    *in_chain = false;
    if (k < r.read_already)
        return {status::done};
    const std::string &path = r.paths[k];
    const size_t taken = memory_taken(*in);
    const auto too_large = [&] {
        return outcome{says::inputs_too_large, path, std::to_string(most_inputs_bytes >> 20) + " MB"};
    };
    byte_buffer &buffer = in->held.inputs[k];
    size_t size = 0;
    file_look &look = in->kept[k].look;
    outcome read = read_input(path.c_str(), largest_input, &buffer, &size, &look);
    if (!read.ok())
        return read;
    if (!keep_what_it_held(&buffer, size))
        return {status::out_of_memory};
    if (look.regular) {
        for (size_t j = 0; j < k; ++j)
            if (in->kept[j].look.regular && same_file(in->kept[j].look.id, look.id))
                return {says::given_twice, path, r.paths[j]};
        for (size_t j = r.paths.size(); j < in->kept.size(); ++j)
            *in_chain = *in_chain || (in->kept[j].look.regular && same_file(in->kept[j].look.id, look.id));
        if (*in_chain) {
            buffer = byte_buffer();
            look = file_look();
            return {status::done};
        }
    }
    if (taken + buffer.size > most_inputs_bytes)
        return too_large();
    // An ELF file's debug sections may make it larger than any other input:
    // read again, whole, up to its own bound.
    if (size > largest_input && is_elf(buffer.data(), size)) {
        if (!look.regular || is_standard_input(path))
            return {says::bad_elf, path, "over 512 KB through a pipe: give it as a file"};
        if (taken + std::min<uint64_t>(look.size, largest_elf) + 1 > most_inputs_bytes)
            return too_large();
        read = read_input(path.c_str(), largest_elf, &buffer, &size, &look);
    }
    in->kept[k].bytes = buffer.data();
    in->kept[k].size = size;
    return read;
}

// The program an ELF file holds, in a 64 KB buffer of its own, and its
// entry.
outcome take_elf(const std::string &path, const unsigned char *bytes, size_t size, reading &r, size_t k, inputs *in) {
    elf_program elf;
    const outcome read = read_elf(bytes, size, &elf);
    if (!read.ok())
        return {says::bad_elf, path, read.detail()};
    // Room for every input's, made at the first: the sections the pieces
    // name stay where they are.
    if (in->elf_inputs.capacity() == 0)
        in->elf_inputs.reserve(r.paths.size());
    in->held.elf_memory.emplace_back();
    byte_buffer &memory = in->held.elf_memory.back();
    if (!memory.make(memory_end))
        return {status::out_of_memory};
    elf_pieces(elf, memory.data(), &r.images[k]);
    r.entries.push_back({elf.entry, &path});
    in->elf_inputs.push_back({path, std::move(elf)});
    r.sections[k] = &in->elf_inputs.back().elf.sections;
    return {status::done};
}

// Input `k`, a chain file or a raw file that may start a chain: the whole
// chain when it starts one (*taken), its files read and held.
outcome take_chain_file(input_kind kind, reading &r, size_t k, inputs *in, bool *taken) {
    chain_read chain;
    const kept_file &input = in->kept[k];
    outcome read = kind == input_kind::flat_image
                       ? chain_of_padded(r.paths[k], input.bytes, input.size, input.look, &chain, &r.images[k])
                       : chain_of_file(r.paths[k], kind == input_kind::wrapped_image, input.bytes, input.size,
                                       input.look, &chain, &r.images[k], &in->warnings);
    *taken = !chain.links.empty();
    if (!*taken)
        return read;
    keep_chain_files(chain, &in->kept);
    in->held.chains.push_back(std::move(chain));
    return read;
}

// What input `k` is, and what it adds: object code to the object files,
// or the image it is, or the whole chain it starts.
outcome take_input(const request &job, reading &r, size_t k, inputs *in) {
    const std::string &path = r.paths[k];
    const unsigned char *bytes = in->kept[k].bytes;
    const size_t size = in->kept[k].size;
    // --load: the input is a headerless binary, its bytes loaded from
    // there (as xas99 -b and objcopy -O binary write them).
    if (job.has_load) {
        r.images[k].regions = {{job.load, {bytes, size}}};
        return {status::done};
    }
    // --image: every input read as the flat image its bytes make.
    const input_kind kind = job.image ? input_kind::flat_image : identify(bytes, size);
    switch (kind) {
    case input_kind::elf:
        return take_elf(path, bytes, size, r, k, in);
    case input_kind::object_code:
        if (size > largest_input)
            return {says::bad_object, path, "larger than 512 KB"};
        r.objects.push_back({path, bytes, size});
        r.objects_at = std::min(r.objects_at, k);
        return {status::done};
    case input_kind::text:
        return {says::text_input, path, ""};
    case input_kind::disk_image:
        return {says::disk_input, path, ""};
    case input_kind::broken_v9t9:
        return {says::v9t9_broken, path, check_v9t9_size(bytes, size).detail()};
    case input_kind::data_file: {
        const file_header wrapper = read_file_header(bytes, size);
        return {says::data_input, path, file_type(wrapper.flags, wrapper.record_length)};
    }
    case input_kind::cartridge:
    case input_kind::archive:
        return refuse_cartridge(kind == input_kind::archive, path, bytes, size);
    case input_kind::chain_file:
    case input_kind::wrapped_image:
    case input_kind::flat_image:
        if (!job.image) {
            bool taken = false;
            outcome chain = take_chain_file(kind, r, k, in, &taken);
            if (!chain.ok() || taken)
                return chain;
        }
        break;
    }
    return decode_image(path, kind == input_kind::wrapped_image, bytes, size, &r.images[k]);
}

// The program the inputs make: their pieces in order, each with the input
// it comes from (the object files' where the first of them stands), the
// memory they clear, and where it starts: the object code's END entry or
// an ELF file's entry where one is given, one among all the inputs.
outcome assemble(const request &job, reading &r, program_image &loaded, const program_image &linked, inputs *in) {
    const auto sections_of = [&](size_t k) {
        const auto found = r.sections.find(k);
        return found == r.sections.end() ? nullptr : found->second;
    };
    std::vector<read_piece> pieces;
    std::vector<read_piece> cleared;
    const auto add = [](const std::vector<region> &regions, const std::string &path,
                        const std::vector<elf_section> *sections, std::vector<read_piece> *into) {
        std::transform(regions.begin(), regions.end(), std::back_inserter(*into), [&](const region &each) {
            return read_piece{each, &path, sections};
        });
    };
    pieces.reserve(std::accumulate(r.images.begin(), r.images.end(), loaded.regions.size(),
                                   [](size_t sum, const program_image &image) { return sum + image.regions.size(); }));
    for (size_t k = 0; k < r.paths.size(); ++k) {
        if (k == r.objects_at)
            std::transform(loaded.regions.begin(), loaded.regions.end(), std::back_inserter(pieces),
                           [&](const region &each) {
                               return read_piece{each, &r.objects.front().path, nullptr, false, &loaded};
                           });
        add(r.images[k].regions, r.paths[k], sections_of(k), &pieces);
        add(r.images[k].cleared, r.paths[k], sections_of(k), &cleared);
    }
    std::transform(linked.regions.begin(), linked.regions.end(), std::back_inserter(pieces), [](const region &each) {
        return read_piece{each, &ea_utilities_piece, nullptr, true};
    });
    if (loaded.has_entry) {
        const auto gave = std::find_if(r.objects.begin(), r.objects.end(),
                                       [&](const object_file &f) { return f.path == loaded.entry_from; });
        r.entries.insert(r.entries.begin(),
                         {loaded.entry, gave == r.objects.end() ? &r.objects.front().path : &gave->path});
    }
    // --entry: where the program starts, whatever the inputs say (a DEF
    // name the object loader looked up and gave as the END, first).
    if (job.has_entry)
        r.entries = {{job.entry, &given_entry()}};
    else if (!job.entry_name.empty())
        r.entries.resize(1);
    outcome made = make_program(std::move(pieces), cleared, r.entries, &in->program);
    if (made.message == says::entry_unloaded && job.has_entry)
        return {says::entry_option, "", address_text(job.entry), made.extra()};
    in->program.gaps = std::move(loaded.gaps);
    in->program.utilities = loaded.utilities;
    in->program.unloaded = std::move(loaded.unloaded);
    in->program.placed = std::move(loaded.placed);
    in->program.owners = std::move(loaded.owners);
    in->program.symbols = std::move(loaded.symbols);
    return made;
}

}   // namespace

outcome read_files(const request &job, size_t read_already, inputs *in) {
    reading r;
    r.paths = {job.input};
    r.paths.insert(r.paths.end(), job.more_inputs.begin(), job.more_inputs.end());
    r.read_already = read_already;
    const size_t count = r.paths.size();
    in->held.inputs.resize(std::max(count, in->held.inputs.size()));
    in->kept.resize(std::max(count, in->kept.size()));
    r.images.resize(count);
    r.objects_at = count;
    for (size_t k = 0; k < count; ++k) {
        bool in_chain = false;
        outcome read = read_one(r, k, in, &in_chain);
        if (!read.ok())
            return read;
        if (in_chain)
            continue;   // its chain has it
        outcome taken = take_input(job, r, k, in);
        if (!taken.ok())
            return taken;
    }
    program_image loaded;
    if (!r.objects.empty()) {
        outcome objected = load_objects(r.objects, job.base, &in->held.objects, &loaded, job.entry_name);
        if (!objected.ok())
            return objected;
    }
    // The E/A utilities the object code calls, pagesaw's own.
    program_image linked;
    if (loaded.utilities != 0) {
        outcome made = link_ea_utilities(loaded.utilities, &in->held.utilities, &linked);
        if (!made.ok())
            return made;
    }
    if (!job.entry_name.empty() && r.objects.empty())
        return {says::entry_unknown, job.entry_name, ""};
    outcome made = assemble(job, r, loaded, linked, in);
    in->program.relocatable = loaded.relocatable;
    return made;
}
