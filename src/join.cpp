// --join: the program read as every job reads it, then its one image
// written to the job's file, never over a file the run read (a file of
// the chain, its disk image, the cartridge).
#include "join.h"

#include <algorithm>

#include "file_target.h"
#include "inputs.h"
#include "listing.h"
#include "naming.h"
#include "plan.h"
#include "symbols.h"

outcome check_starts_lowest(const program_image &program) {
    // A flat image starts where its lowest byte loads: a program that
    // starts above it (its entry first, as object code's chains do) has
    // no flat image.
    const std::vector<region> &pieces = program.regions;
    if (pieces.empty())
        return done();
    const auto lowest = std::min_element(pieces.begin(), pieces.end(),
                                         [](const region &x, const region &y) { return x.load < y.load; });
    if (lowest->load < pieces.front().load)
        return failure("it starts at " + address_text(pieces.front().load) + ", above its lowest byte at " +
                       address_text(lowest->load));
    return done();
}

namespace {

// How a refusal names the piece that holds `address`: an ELF file's
// section there, as --list names it, else its input.
std::string piece_label(const program_image &program, const std::vector<elf_input> &elves, size_t k, size_t address) {
    for (const elf_input &elf : elves) {
        if (own_name(elf.path) != program.names[k])
            continue;
        for (const elf_section &s : elf.elf.sections)
            if (s.bytes != nullptr && address >= s.address && address < s.address + s.size)
                return s.name;
    }
    return "\"" + program.names[k] + "\"";
}

// "a gap at R between A and B": the pieces on both sides by their labels.
std::string between(const char *what, span where, const std::string &a, const std::string &b) {
    return std::string(what) + " at " + span_text(where) + (a == b ? " inside " + a : " between " + a + " and " + b);
}

}   // namespace

outcome flat_image(const program_image &program, std::vector<unsigned char> *image, const std::vector<elf_input> &elves,
                   bool *names_inputs) {
    image->clear();
    bool named = false;
    if (names_inputs == nullptr)
        names_inputs = &named;
    *names_inputs = false;
    const std::vector<std::string> &names = program.names;
    const std::vector<region> &pieces = program.regions;
    if (pieces.empty())
        return failure("no bytes");
    const auto label = [&](size_t k, size_t address) { return piece_label(program, elves, k, address); };
    // Pieces that load on the same bytes: the later ones' bytes would stay.
    for (size_t b = 1; b < pieces.size(); ++b)
        for (size_t a = 0; a < b; ++a) {
            const span shared = overlap(span_of(pieces[a]), span_of(pieces[b]));
            if (!shared.empty()) {
                const std::string first = label(a, shared.first);
                const std::string second = label(b, shared.first);
                *names_inputs = first[0] == '"' && second[0] == '"';
                return failure(between("an overlap", shared, first, second));
            }
        }
    outcome starts = check_starts_lowest(program);
    if (!starts.ok())
        return starts;
    // One flat image holds one run of memory: every piece must load right
    // after the one before.
    size_t total = 0;
    unsigned next = pieces.front().load;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const region &r = pieces[k];
        if (k > 0 && r.load != next) {
            const bool gap = r.load > next;
            const span where = gap ? span{next, r.load} : span{r.load, next};
            const std::string before = label(k - 1, next - 1U);
            const std::string after = label(k, r.load);
            *names_inputs = before[0] == '"' && after[0] == '"';
            return failure(between(gap ? "a gap" : "an overlap", where, before, after));
        }
        next = static_cast<unsigned>(r.load + r.bytes.size);
        total += r.bytes.size;
        // The loader would wrap to >0000; an image cannot say that.
        if (next > memory_end) {
            *names_inputs = true;
            return failure(past_top_line(names[k], next - 1));
        }
    }
    image->resize(ea5_header_size);
    write16(image->data(), last_file_flag);
    write16(image->data() + 2, total > 0xFFFF ? 0xFFFF : static_cast<int32_t>(total));
    write16(image->data() + 4, static_cast<int32_t>(pieces.front().load));
    for (const region &r : pieces)
        image->insert(image->end(), r.bytes.data, r.bytes.data + r.bytes.size);
    return done();
}


outcome join_job(const request &job, const inputs &in, job_result *said) {
    const std::string &from = job.cart.empty() ? job.input : job.cart;
    if (!in.unloadable.empty())
        return {says::join_refused, from, in.unloadable};
    side_file symbols;
    const outcome asked = symbols_file(job, in, &symbols);
    if (!asked.ok())
        return asked;
    // pagesaw's E/A utilities lie apart from the program, at E/A's own
    // addresses: no one image holds both.
    if (in.program.utilities != 0)
        return {says::join_refused, from, "the E/A utilities lie apart: split or --cart"};
    // A start above the lowest byte is the doing of the input whose entry
    // starts the program (or of --entry): named as such.
    const outcome starts = check_starts_lowest(in.program);
    if (!starts.ok() && in.program.entry_from == given_entry) {
        const auto lowest = std::min_element(in.program.regions.begin(), in.program.regions.end(),
                                             [](const region &x, const region &y) { return x.load < y.load; });
        return {says::join_refused, "",
                given_entry + " " + address_text(in.program.entry) + " starts it above its lowest byte, " +
                    address_text(lowest->load)};
    }
    if (!starts.ok())
        return {says::join_refused, in.program.entry_from.empty() ? from : in.program.entry_from, starts.detail()};
    std::vector<unsigned char> image;
    // Where the refusal names the inputs, it names nothing else.
    bool names_inputs = false;
    const outcome joined = flat_image(in.program, &image, in.elf_inputs, &names_inputs);
    if (!joined.ok())
        return {says::join_refused, names_inputs ? "" : from, joined.detail()};
    // What the loader's rule says of the bytes (outside expansion RAM), as
    // the split says it of its files; what the inputs leave in doubt (a
    // lone first file, say). --strict refuses either, as for a split.
    std::vector<loaded_file> pieces;
    for (size_t k = 0; k < in.program.regions.size(); ++k) {
        const region &r = in.program.regions[k];
        pieces.push_back({in.program.names[k], in.program.names[k], r.load, r.bytes.size});
    }
    std::vector<std::string> warnings = program_warnings(in, pieces, false);
    outcome strict = strict_check(job, warnings);
    if (!strict.ok())
        return strict;
    file_slot slot;
    outcome opened = open_slot(job.join, "Joined image", in.kept, &slot);
    if (!opened.ok())
        return opened;
    outcome written = replace_file(slot, job.join, image.data(), image.size(), nullptr, side_of(symbols), in.kept);
    warnings.insert(warnings.end(), in.notes.begin(), in.notes.end());
    if (output_stands(written))
        said->warnings = std::move(warnings);
    return written;
}
