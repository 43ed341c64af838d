// The one flat EA5 image a program makes: flag >0000, the length word, the
// load address of its lowest byte, then every byte from there up, as one
// run of memory. A chain written by the split from such an image loads
// the same bytes.
#include "ea5_image.h"

#include <algorithm>

#include "listing.h"
#include "naming.h"

unsigned lowest_load(const program_image &program) {
    const std::vector<region> &pieces = program.regions;
    const auto lowest = std::min_element(pieces.begin(), pieces.end(),
                                         [](const region &x, const region &y) { return x.load < y.load; });
    return lowest == pieces.end() ? 0 : lowest->load;
}

outcome check_starts_lowest(const program_image &program) {
    // A flat image starts where its lowest byte loads: a program that
    // starts above it (its entry first, as object code's chains do) has
    // no flat image.
    const std::vector<region> &pieces = program.regions;
    if (pieces.empty())
        return done();
    const unsigned lowest = lowest_load(program);
    if (lowest < pieces.front().load)
        return failure("it starts at " + address_text(pieces.front().load) + ", above its lowest byte at " +
                       address_text(lowest));
    return done();
}

namespace {

// How a refusal names the piece that holds `address`: an ELF file's
// section there, as --list names it, else its input.
std::string piece_label(const program_image &program, const std::vector<elf_input> &elves, size_t k, size_t address) {
    for (const elf_input &elf : elves) {
        if (own_name(elf.path) != program.names[k])
            continue;
        const std::vector<elf_section> &sections = elf.elf.sections;
        const auto holds = std::find_if(sections.begin(), sections.end(), [&](const elf_section &s) {
            return s.bytes != nullptr && address >= s.address && address < s.address + s.size;
        });
        if (holds != sections.end())
            return holds->name;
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
