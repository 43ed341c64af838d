// Where the program comes from follows from the job and the options:
// - --list or --join with --cart: the cartridge image named;
// - --list --disk with no name: the disk's catalog;
// - --list, --join or --cart with --disk: the chain that starts at the
//   name on the disk (the split writes onto --disk instead);
// - --list or --join of one path that holds a chain file (not --image):
//   the chain that starts there, read as the loader follows it;
// - everything else: the inputs as the split reads them, each an image,
//   object code, or the first file of a chain, one program together.
#include "inputs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <numeric>

#include "chain_reader.h"
#include "elf.h"
#include "file_io.h"
#include "file_target.h"
#include "listing.h"
#include "memory.h"
#include "naming.h"
#include "object_code.h"
#include "rpk.h"
#include "segment.h"

outcome decode_image(const std::string &path, input_kind kind, const unsigned char *bytes, size_t size,
                     program_image *program) {
    // A wrapped image (as disk managers export them): the image is its
    // content.
    if (kind == input_kind::wrapped_image) {
        size_t length = 0;
        const outcome wrapper = read_tifiles(bytes, size, &length);
        if (!wrapper.ok())
            return {status::wrapped_broken, path, wrapper.detail()};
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
        return {status::too_short, path, ""};
    *program = flat_program(bytes, size);
    return {status::done};
}

namespace {

// A piece of the program, and the input it comes from.
struct piece {
    region r;
    const std::string *from;
    // An ELF file's sections, to name the one a refusal is about; else none.
    const std::vector<elf_section> *sections = nullptr;
};

// Where an input says the program starts.
struct entry_point {
    unsigned address;
    // cppcheck-suppress unusedStructMember ; read through the vector
    const std::string *from;
};

// Whether the segment file `bytes` (of `kind`, raw or wrapped) says that
// another file follows it.
bool says_more_follow(input_kind kind, const unsigned char *bytes, size_t size) {
    if (kind == input_kind::wrapped_image) {
        bytes += tifiles_size;
        size -= tifiles_size;
    }
    return size >= static_cast<size_t>(ea5_header_size) && read16(bytes) != last_file_flag;
}

// A later file of a chain given alone is refused, naming where the chain
// starts.
outcome check_not_later(const std::string &path) {
    std::string first;
    const size_t place = place_in_chain(folder_chains(), path, &first);
    if (place == 1)
        return {status::done};
    return {status::chain_piece, path, own_name(first), std::to_string(place)};
}

// Whether `path` lies under /dev/ or /proc/: the system's files (pipes
// as /dev/fd/N, standard input as /dev/stdin), not a user's folder.
bool in_system_folder(const std::string &path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

// An input that names no file a chain could be named after or stand
// beside: standard input, a pipe given as /dev/fd/N, or the like.
bool names_no_file(const std::string &input, const std::string &folder, const file_look &look) {
    return is_standard_input(input) || (!look.regular && in_system_folder(folder));
}

// Whether a file at `path` may have chain neighbours: not standard input,
// a pipe or a device, and nothing under /dev/ or /proc/ (/dev/stdin is
// a plain file when standard input is one, and its "next name" is
// nobody's chain file; /dev/fd/0 would lead to /dev/fd/1, the output).
bool may_have_neighbours(const std::string &path, const file_look &look) {
    return look.regular && !is_standard_input(path) && !in_system_folder(path);
}

// What --list says of an ELF file before the files a split would write:
// its sections and where it starts.
void describe_elf(const std::string &path, const elf_program &elf, inputs *in) {
    std::string &text = in->described;
    text += "\"" + own_name(path) + "\": an ELF program that starts at " + address_text(elf.entry) + "\n";
    text += "section        addresses      bytes\n";
    for (const elf_section &s : elf.sections) {
        text += pad(s.name, 13) + "  " + pad(span_text({s.address, s.address + s.size}), 12) + "  " +
                right(std::to_string(s.size), 5);
        text += s.bytes == nullptr ? "  cleared when it starts, not loaded\n" : "\n";
    }
}

// The split's inputs as they are read: each input's bytes, and the object
// files among them, loaded together.
struct reading {
    std::vector<std::string> paths;
    std::vector<program_image> images;   // each input's pieces
    std::vector<object_file> objects;
    size_t objects_at = 0;                                 // where their memory goes in order
    size_t read_already = 0;                               // inputs a caller read
    std::vector<entry_point> entries;                      // ELF files' entries
    std::map<size_t, std::vector<elf_section>> sections;   // each ELF input's
};

// What all the inputs read so far took, the files of the chains they
// started among them: a bound on a run's memory however many inputs it is
// given.
size_t memory_taken(const inputs &in) {
    size_t taken = std::accumulate(in.buffers.begin(), in.buffers.end(), size_t{0},
                                   [](size_t sum, const byte_buffer &b) { return sum + b.size; });
    for (const chain_read &chain : in.chains)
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
        return outcome{status::inputs_too_large, path, std::to_string(most_inputs_bytes >> 20) + " MB"};
    };
    byte_buffer &buffer = in->buffers[k];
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
                return {status::given_twice, path, r.paths[j]};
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
            return {status::bad_elf, path, "over 512 KB through a pipe: give it as a file"};
        if (taken + std::min<uint64_t>(look.size, largest_elf) + 1 > most_inputs_bytes)
            return too_large();
        read = read_input(path.c_str(), largest_elf, &buffer, &size, &look);
    }
    in->kept[k].bytes = buffer.data();
    in->kept[k].size = size;
    return read;
}

// The program an ELF file holds: its loaded sections in one 64 KB buffer,
// each at its address, sections that touch one piece, in address order;
// .bss and the like as memory cleared; its entry.
outcome take_elf(const std::string &path, const unsigned char *bytes, size_t size, reading &r, size_t k, inputs *in) {
    elf_program elf;
    const outcome read = read_elf(bytes, size, &elf);
    if (!read.ok())
        return {status::bad_elf, path, read.detail()};
    in->elf_memory.emplace_back();
    byte_buffer &memory = in->elf_memory.back();
    if (!memory.make(memory_end))
        return {status::out_of_memory};
    std::vector<elf_section> loaded;
    program_image &image = r.images[k];
    for (const elf_section &s : elf.sections) {
        if (s.bytes == nullptr) {
            image.cleared.push_back({s.address, {nullptr, s.size}});
            continue;
        }
        std::copy(s.bytes, s.bytes + s.size, memory.data() + s.address);
        loaded.push_back(s);
    }
    std::sort(loaded.begin(), loaded.end(),
              [](const elf_section &a, const elf_section &b) { return a.address < b.address; });
    // Sections that touch are one piece, and so are the sections of one
    // LOAD segment: the bytes the linker leaves between them (alignment)
    // are zero, as it writes them. Two segments stay two pieces.
    const elf_section *before = nullptr;
    for (const elf_section &s : loaded) {
        region *last = image.regions.empty() ? nullptr : &image.regions.back();
        const size_t end = last == nullptr ? 0 : last->load + last->bytes.size;
        const bool same_segment = before != nullptr && s.segment >= 0 && s.segment == before->segment;
        if (last != nullptr && (end == s.address || (same_segment && end < s.address))) {
            std::fill(memory.data() + end, memory.data() + s.address, 0);
            last->bytes.size = s.address + s.size - last->load;
        } else {
            image.regions.push_back({s.address, {memory.data() + s.address, s.size}});
        }
        before = &s;
    }
    r.entries.push_back({elf.entry, &path});
    describe_elf(path, elf, in);
    r.sections[k] = std::move(elf.sections);
    return {status::done};
}

// Takes `chain`, read from the input at `path`, as the program: its files'
// bytes where the loader puts them (*taken).
outcome take_whole_chain(chain_read chain, const std::string &path, inputs *in, program_image *program, bool *taken);

// Reads the input at `path`, the first file of a chain (the file its name
// leads to stands and continues it), whole: its files' bytes where the
// loader puts them. *taken is false when it is no such file.
outcome read_whole_chain(const std::string &path, inputs *in, program_image *program, bool *taken) {
    *taken = false;
    chain_read chain = read_folder_chain(path);
    // Two files that could each be the next: the loader takes one, and
    // which is not known.
    if (!chain.ambiguous.empty())
        return {status::chain_broken, path, chain.ambiguous};
    // A lone file whose flag says more follow: an image all the same, as
    // many tools write one, but the user hears that the rest is not there.
    const std::string said = "\"" + own_name(path) + "\" says more files follow; ";
    if (chain.links.size() < 2) {
        in->warnings.push_back(said + "its name has no next name");
        return {status::done};
    }
    const chain_link &next = chain.links[1];
    if (!next.found || !next.problem.empty()) {
        in->warnings.push_back(said + "\"" + own_name(next.name) + "\"" +
                               (next.found ? " cannot follow it: " + next.problem : " is not there"));
        return {status::done};
    }
    return take_whole_chain(std::move(chain), path, in, program, taken);
}

// A padded raw file (see may_be_padded_segment) at `path`: the first file
// of the chain it starts when its next file stands and goes on from it,
// as the loader would load it (*taken); else a flat image.
outcome read_padded_chain(const std::string &path, inputs *in, program_image *program, bool *taken) {
    *taken = false;
    chain_read chain = read_folder_chain(path);
    if (!starts_padded_chain(chain))
        return {status::done};
    if (!chain.ambiguous.empty())
        return {status::chain_broken, path, chain.ambiguous};
    outcome later = check_not_later(path);
    if (!later.ok())
        return later;
    return take_whole_chain(std::move(chain), path, in, program, taken);
}

outcome take_whole_chain(chain_read chain, const std::string &path, inputs *in, program_image *program, bool *taken) {
    *taken = true;
    const outcome followed = chain_program(chain, program);
    if (!followed.ok())
        return {status::chain_broken, path, followed.detail()};
    for (const chain_link &link : chain.links)
        if (link.found && link.look.regular)
            in->kept.push_back({link.look, link.file.data(), link.file.size()});
    in->chains.push_back(std::move(chain));
    return {status::done};
}

// A cartridge image or package given as a program, refused for what it
// is: one in pagesaw's layout is read back with --cart.
outcome refuse_cartridge(input_kind kind, const std::string &path, const unsigned char *bytes, size_t size) {
    std::vector<unsigned char> memory;
    cart_contents contents;
    if (kind == input_kind::cartridge) {
        const bool ours = read_cartridge(bytes, size, &memory, &contents).ok();
        return {status::cart_input, path, ours ? "pagesaw" : ""};
    }
    byte_span rom{nullptr, 0};
    if (!rpk_member(bytes, size, "layout.xml", &rom).ok())
        return {status::cart_input, path, "archive"};
    const bool ours = rpk_rom(bytes, size, &rom).ok() && read_cartridge(rom.data, rom.size, &memory, &contents).ok();
    return {status::cart_input, path, ours ? "pagesaw" : "package"};
}

// Input `k`, a file of a chain: the first file of a chain is the whole
// chain (*taken); a later one alone would be a part of a program, the last
// one too. A lone file stays what it is (an image, however its flag reads).
outcome take_chain_file(input_kind kind, reading &r, size_t k, inputs *in, bool *taken) {
    *taken = false;
    const std::string &path = r.paths[k];
    const unsigned char *bytes = in->kept[k].bytes;
    const size_t size = in->kept[k].size;
    if (!may_have_neighbours(path, in->kept[k].look)) {
        if (says_more_follow(kind, bytes, size))
            in->warnings.push_back("\"" + path + "\" says more files follow; none can be read after it");
        return {status::done};   // nothing to follow
    }
    outcome later = check_not_later(path);
    if (!later.ok() || !says_more_follow(kind, bytes, size))
        return later;
    return read_whole_chain(path, in, &r.images[k], taken);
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
            return {status::bad_object, path, "larger than 512 KB"};
        r.objects.push_back({path, bytes, size});
        r.objects_at = std::min(r.objects_at, k);
        return {status::done};
    case input_kind::text:
        return {status::text_input, path, ""};
    case input_kind::disk_image:
        return {status::disk_input, path, ""};
    case input_kind::data_file: {
        const file_header wrapper = read_file_header(bytes, size);
        return {status::data_input, path, file_type(wrapper.flags, wrapper.record_length)};
    }
    case input_kind::cartridge:
    case input_kind::archive:
        return refuse_cartridge(kind, path, bytes, size);
    case input_kind::chain_file:
    case input_kind::wrapped_image: {
        bool taken = false;
        outcome chain = take_chain_file(kind, r, k, in, &taken);
        if (chain.what != status::done || taken)
            return chain;
        break;
    }
    case input_kind::flat_image:
        if (!job.image && may_have_neighbours(path, in->kept[k].look) && may_be_padded_segment(bytes, size)) {
            bool taken = false;
            outcome chain = read_padded_chain(path, in, &r.images[k], &taken);
            if (chain.what != status::done || taken)
                return chain;
        }
        break;
    }
    return decode_image(path, kind, bytes, size, &r.images[k]);
}

// The range check, piece by piece: each one's last byte. The refusal says
// where the piece lies and which input it comes from (and in an ELF file,
// which section holds that byte).
outcome check_range(const std::vector<piece> &pieces) {
    for (const piece &p : pieces) {
        if (in_expansion_ram(static_cast<long long>(p.r.bytes.size) + ea5_header_size, p.r.load))
            continue;
        const span where = span_of(p.r);
        std::string section;
        if (p.sections != nullptr)
            for (const elf_section &s : *p.sections)
                if (where.end - 1 >= s.address && where.end - 1 < s.address + s.size)
                    section = s.name;
        // A piece of no bytes (an image of its header only) has its last
        // byte, as the check reckons it, just below its load address.
        const std::string at = where.end > memory_end ? address_text(p.r.load) + " past >FFFF"
                               : where.empty()        ? address_text(p.r.load - 1)
                                                      : span_text(where);
        return {status::outside_ram, own_name(*p.from), at, section};
    }
    return {status::done};
}

// Two pieces of different inputs on the same bytes: the later would
// overwrite the earlier without a word.
outcome check_overlaps(const std::vector<piece> &pieces) {
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            const span shared = overlap(span_of(pieces[a].r), span_of(pieces[b].r));
            if (!shared.empty() && pieces[a].from != pieces[b].from)
                return {status::pieces_overlap, *pieces[a].from, *pieces[b].from, span_text(shared)};
        }
    return {status::done};
}

// Puts the piece where the program starts first: the one the entry lies in,
// cut at the entry if it lies inside (its lower bytes stay in their place).
// Not done when no piece holds the entry.
outcome start_at_entry(std::vector<piece> &pieces, unsigned entry, const std::string &from) {
    if (put_start_first(pieces, entry, [](piece &p) -> region & { return p.r; }))
        return {status::done};
    std::string where;
    for (const piece &p : pieces)
        where += (where.empty() ? "" : ", ") + span_text(span_of(p.r));
    return {status::entry_unloaded, from, address_text(entry), where};
}

// The pieces of the inputs in order, each with the input it comes from
// (the object files' where the first of them stands); *all the same, then
// the memory the programs clear.
void gather_pieces(const reading &r, const program_image &loaded, std::vector<piece> *pieces, std::vector<piece> *all) {
    const size_t count = r.paths.size();
    const auto sections_of = [&](size_t k) {
        const auto found = r.sections.find(k);
        return found == r.sections.end() ? nullptr : &found->second;
    };
    const auto from = [&](const std::vector<region> &regions, const std::string &path,
                          const std::vector<elf_section> *sections, std::vector<piece> *into) {
        std::transform(regions.begin(), regions.end(), std::back_inserter(*into), [&](const region &each) {
            return piece{each, &path, sections};
        });
    };
    for (size_t k = 0; k < count; ++k) {
        if (k == r.objects_at)
            from(loaded.regions, r.objects.front().path, nullptr, pieces);
        from(r.images[k].regions, r.paths[k], sections_of(k), pieces);
    }
    *all = *pieces;
    for (size_t k = 0; k < count; ++k)
        from(r.images[k].cleared, r.paths[k], sections_of(k), all);
}

// The loader starts the program at the first file's load address: the
// object code's END entry or an ELF file's entry where one is given, one
// among all the inputs. Its piece goes first.
outcome start_where_entered(reading &r, const program_image &loaded, std::vector<piece> &pieces) {
    if (loaded.has_entry) {
        const auto gave = std::find_if(r.objects.begin(), r.objects.end(),
                                       [&](const object_file &f) { return f.path == loaded.entry_from; });
        r.entries.insert(r.entries.begin(),
                         {loaded.entry, gave == r.objects.end() ? &r.objects.front().path : &gave->path});
    }
    if (r.entries.empty())
        return {status::done};
    const auto other = std::find_if(r.entries.begin(), r.entries.end(),
                                    [&](const entry_point &e) { return e.address != r.entries.front().address; });
    if (other != r.entries.end())
        return {status::two_entries, *r.entries.front().from, *other->from,
                address_text(r.entries.front().address) + " and " + address_text(other->address)};
    return start_at_entry(pieces, r.entries.front().address, *r.entries.front().from);
}

// The inputs as the split reads them: program images (each a piece at its
// own load address, in the order given) and object files (loaded
// together, their memory where the first of them stands).
outcome read_files(const request &job, reading &r, inputs *in) {
    const size_t count = r.paths.size();
    in->buffers.resize(std::max(count, in->buffers.size()));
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
        if (taken.what != status::done)
            return taken;
    }
    program_image loaded;
    if (!r.objects.empty()) {
        outcome objected = load_objects(r.objects, job.base, &in->memory, &loaded);
        if (objected.what != status::done)
            return objected;
    }
    // Makefiles pass --base whatever they split: said, never refused.
    if (job.has_base && !loaded.relocatable && !job.has_load)
        in->notes.push_back("--base is not used: no input is relocatable object code");
    // Pieces in order, each with the input it comes from; then the memory
    // that programs clear, which no other input may load into either.
    std::vector<piece> pieces;
    std::vector<piece> all;
    gather_pieces(r, loaded, &pieces, &all);
    const size_t first_cleared = pieces.size();
    outcome checked = check_range(all);
    if (checked.ok())
        checked = check_overlaps(all);
    if (checked.ok())
        checked = start_where_entered(r, loaded, pieces);
    if (!checked.ok())
        return checked;
    for (const piece &p : pieces) {
        in->program.regions.push_back(p.r);
        in->piece_names.push_back(own_name(*p.from));
    }
    for (size_t k = first_cleared; k < all.size(); ++k) {
        in->program.cleared.push_back(all[k].r);
        in->cleared_names.push_back(own_name(*all[k].from));
    }
    in->program.has_entry = !r.entries.empty();
    in->program.entry = r.entries.empty() ? 0 : r.entries.front().address;
    in->start_from = r.entries.empty() ? "" : *r.entries.front().from;
    in->program.gaps = loaded.gaps;
    return {status::done};
}

// The first input as a caller read it (`bytes`, from the file `look`):
// read_files reads it no more.
void take_first_input(const std::vector<unsigned char> &bytes, const file_look &look, reading &r, inputs *in) {
    in->buffers.resize(1);
    in->kept.resize(1);
    if (!in->buffers[0].make(bytes.size()))
        throw std::bad_alloc();
    if (!bytes.empty())
        std::memcpy(in->buffers[0].data(), bytes.data(), bytes.size());
    in->kept[0] = {look, in->buffers[0].data(), bytes.size()};
    r.read_already = 1;
}

// A chain or cartridge read back, as the program it loads.
void take_chain(inputs *in) {
    const outcome followed = chain_program(in->back.chain, &in->program);
    in->unloadable = followed.detail();
    for (const chain_link &link : in->back.chain.links)
        in->piece_names.push_back(own_name(link.name));
    in->kept = in->back.kept;
}

// An input that names no file: a split writes beside it only with
// --output or --disk, and names the chain (as its dry run does, and a
// cartridge its menu entry) only after --name.
outcome check_named(const request &job, inputs *in) {
    const bool named_by_input = in->from == source::files && job.name.empty();
    const bool unnamed =
        in->from == source::files && !in->kept.empty() && names_no_file(job.input, in->folder, in->kept.front().look);
    if (!unnamed || job.what == mode::join)
        return {status::done};
    // A dry run writes nothing, so needs no folder.
    if (job.what == mode::split && job.output.empty() && job.disk.empty())
        return {status::pseudo_folder, job.input, ""};
    if (named_by_input)
        return {status::pseudo_name, job.input, ""};
    return {status::done};
}

// Where the job's program comes from, as far as the options tell.
source source_of(const request &job) {
    if (job.what == mode::list || job.what == mode::join) {
        if (!job.cart.empty())
            return source::cartridge;
        if (job.input.empty())
            return source::catalog;
    }
    if (job.what != mode::split && !job.disk.empty())
        return source::chain;
    return source::files;
}

// One path given to --list or --join: the chain that starts there
// (*chain), unless its first file is no chain file (an image, object code),
// which is then the first input, read once.
outcome read_chain_or_first(const request &job, reading &r, inputs *in, bool *chain) {
    *chain = false;
    outcome read = read_chain("", job.input, &in->back);
    if (read.what != status::done)
        return read;
    const chain_link &head = in->back.chain.links.front();
    // Nothing there: said as for any input that cannot be opened.
    if (!head.found) {
        in->back = read_back();
        return {status::done};
    }
    if (head.file.empty() || starts_padded_chain(in->back.chain) ||
        listed_as_chain(identify(head.file.data(), head.file.size()))) {
        outcome later = head.look.regular ? check_not_later(job.input) : outcome{status::done};
        if (!later.ok())
            return later;
        *chain = true;
        in->from = source::chain;
        take_chain(in);
        return {status::done};
    }
    // An ELF file may be larger than what was read of it: read again.
    if (!is_elf(head.file.data(), head.file.size()))
        take_first_input(head.file, head.look, r, in);
    in->back = read_back();
    return {status::done};
}

}   // namespace

outcome read_inputs(const request &job, inputs *in) {
    in->from = source_of(job);
    in->named_after = !job.name.empty() ? job.name : job.input;
    switch (in->from) {
    case source::cartridge: {
        outcome read = read_cart(job.cart, &in->back);
        if (read.what == status::done)
            take_chain(in);
        return read;
    }
    case source::catalog: {
        file_look look;
        outcome read = load_disk(job.disk, &in->back.disk, &look, &in->catalog);
        in->kept.push_back({look, in->back.disk.data(), in->back.disk.size});
        return read;
    }
    case source::chain: {
        outcome read = read_chain(job.disk, job.input, &in->back);
        if (read.what == status::done) {
            take_chain(in);
            // A menu named after a chain on a disk takes its TI name.
            in->stem = !job.name.empty() ? job.name : own_name(in->back.chain.links.front().name);
        }
        return read;
    }
    case source::files:
        break;
    }
    // The chain (or menu) is named after the first input, and goes beside
    // it.
    const path_parts first = take_apart(job.input);
    in->folder = first.folder;
    in->stem = !job.name.empty() ? job.name : first.stem;
    reading r;
    r.paths = {job.input};
    r.paths.insert(r.paths.end(), job.more_inputs.begin(), job.more_inputs.end());
    // One path given to --list or --join: the chain that starts there,
    // unless its first file is no chain file (an image, object code),
    // which is then the input, read once.
    const bool one_path = job.more_inputs.empty() && !is_standard_input(job.input) && !job.image && !job.has_load &&
                          !in_system_folder(job.input);
    if ((job.what == mode::list || job.what == mode::join) && one_path) {
        bool chain = false;
        outcome read = read_chain_or_first(job, r, in, &chain);
        if (!read.ok() || chain)
            return read;
    }
    outcome read = read_files(job, r, in);
    if (read.what != status::done)
        return read;
    return check_named(job, in);
}
