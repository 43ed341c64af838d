#include "program.h"

#include <algorithm>
#include <numeric>

#include "ea_names.h"
#include "elf.h"
#include "naming.h"
#include "segment.h"

program_image pieces_apart(const program_image &program) {
    if (program.gaps.empty())
        return program;
    program_image apart = program;
    apart.regions.clear();
    apart.names.clear();
    apart.gaps.clear();
    for (size_t k = 0; k < program.regions.size(); ++k) {
        const region &r = program.regions[k];
        unsigned at = r.load;
        const auto end = static_cast<unsigned>(r.load + r.bytes.size);
        // The gaps are in address order: each one inside the piece ends a
        // part of it.
        const auto add = [&](unsigned to) {
            apart.regions.push_back({at, {r.bytes.data + (at - r.load), to - at}});
            if (k < program.names.size())
                apart.names.push_back(program.names[k]);
        };
        for (const span &gap : program.gaps) {
            if (gap.end <= at || gap.first >= end)
                continue;
            if (gap.first > at)
                add(static_cast<unsigned>(gap.first));
            at = static_cast<unsigned>(gap.end);
        }
        if (at < end)
            add(end);
    }
    return apart;
}

namespace {

// The run of `runs` (apart, in address order) that holds `at`, or null.
template <typename run, typename span_getter>
const run *run_holding(const std::vector<run> &runs, size_t at, span_getter where) {
    const auto found =
        std::upper_bound(runs.begin(), runs.end(), at, [&](size_t a, const run &r) { return a < where(r).end; });
    return found != runs.end() && where(*found).first <= at ? &*found : nullptr;
}

}   // namespace

const std::string &piece_path(const read_piece &p, size_t address) {
    const owned_run *run =
        p.objects == nullptr
            ? nullptr
            : run_holding(p.objects->owners, address, [](const owned_run &o) -> const span & { return o.where; });
    return run != nullptr ? p.objects->placed[run->code].file : *p.from;
}

std::string piece_input(const read_piece &p, size_t address) {
    return p.utilities ? *p.from : own_name(piece_path(p, address));
}

namespace {

// The range check, piece by piece: each one's last byte. The refusal says
// where the piece lies and which input it comes from (and in an ELF file,
// which section holds that byte).
outcome check_range(const std::vector<read_piece> &pieces) {
    for (const read_piece &p : pieces) {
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
        return {says::outside_ram, piece_input(p, where.end - 1), at, section};
    }
    return {status::done};
}

// E/A's utility area is the utilities' when they are linked in, as option
// 3 keeps it theirs: a program's own bytes there are refused, wherever
// they would fall, and nothing else is tried.
outcome check_utility_area(const std::vector<read_piece> &pieces) {
    if (std::none_of(pieces.begin(), pieces.end(), [](const read_piece &p) { return p.utilities; }))
        return {status::done};
    for (const read_piece &p : pieces) {
        const span shared = overlap(span_of(p.r), ea_utility_area);
        if (!p.utilities && !shared.empty())
            return {says::in_utility_area, piece_input(p, shared.first), span_text(shared)};
    }
    return {status::done};
}

// Two pieces of different inputs on the same bytes: the later would
// overwrite the earlier without a word.
outcome check_overlaps(const std::vector<read_piece> &pieces) {
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            const span shared = overlap(span_of(pieces[a].r), span_of(pieces[b].r));
            if (!shared.empty() && pieces[a].from != pieces[b].from)
                return {status::pieces_overlap, piece_path(pieces[a], shared.first),
                        piece_path(pieces[b], shared.first), span_text(shared)};
        }
    return {status::done};
}

// The loader starts the program at the first file's load address: the
// piece the entry lies in goes first, cut at the entry if it lies inside
// (its lower bytes stay in their place). One entry among all the inputs.
outcome start_at_entry(std::vector<read_piece> &pieces, const std::vector<entry_point> &entries) {
    if (entries.empty())
        return {status::done};
    const entry_point &entry = entries.front();
    const auto other =
        std::find_if(entries.begin(), entries.end(), [&](const entry_point &e) { return e.address != entry.address; });
    if (other != entries.end())
        return {status::two_entries, *entry.from, *other->from,
                address_text(entry.address) + " and " + address_text(other->address)};
    // Bytes no record loads (a gap, the zeros before object code's first
    // word) start nothing: the loader leaves them as they were.
    const auto unloaded = [](const read_piece &p, size_t at) {
        return p.objects != nullptr &&
               run_holding(p.objects->unloaded, at, [](const span &s) -> const span & { return s; }) != nullptr;
    };
    const auto holder = std::find_if(pieces.begin(), pieces.end(), [&](const read_piece &p) {
        return entry.address >= p.r.load && entry.address < p.r.load + p.r.bytes.size;
    });
    if (holder != pieces.end() && !unloaded(*holder, entry.address) &&
        put_start_first(pieces, entry.address, [](read_piece &p) -> region & { return p.r; }))
        return {status::done};
    // Where the program loads, by address: its pieces, without the bytes
    // object code leaves unloaded.
    std::vector<span> loads;
    for (const read_piece &p : pieces) {
        size_t at = p.r.load;
        const size_t end = p.r.load + p.r.bytes.size;
        if (p.objects != nullptr)
            for (const span &gap : p.objects->unloaded) {
                if (gap.end <= at || gap.first >= end)
                    continue;
                if (gap.first > at)
                    loads.push_back({at, gap.first});
                at = gap.end;
            }
        if (at < end)
            loads.push_back({at, end});
    }
    std::sort(loads.begin(), loads.end(), [](const span &a, const span &b) { return a.first < b.first; });
    std::string where;
    for (const span &s : loads)
        where += (where.empty() ? "" : "\n") + span_text(s);
    return {says::entry_unloaded, *entry.from, address_text(entry.address), where};
}

}   // namespace

outcome make_program(std::vector<read_piece> pieces, const std::vector<read_piece> &cleared,
                     const std::vector<entry_point> &entries, program_image *program) {
    // Cleared memory is memory the program uses: no input may load into it
    // either.
    std::vector<read_piece> with_cleared;
    if (!cleared.empty()) {
        with_cleared = pieces;
        with_cleared.insert(with_cleared.end(), cleared.begin(), cleared.end());
    }
    const std::vector<read_piece> &all = cleared.empty() ? pieces : with_cleared;
    outcome checked = check_range(all);
    if (checked.ok())
        checked = check_utility_area(all);
    if (checked.ok())
        checked = check_overlaps(all);
    if (checked.ok())
        checked = start_at_entry(pieces, entries);
    if (!checked.ok())
        return checked;
    program->regions.reserve(pieces.size());
    program->names.reserve(pieces.size());
    for (const read_piece &p : pieces) {
        program->regions.push_back(p.r);
        program->names.push_back(p.utilities ? *p.from : own_name(*p.from));
    }
    for (const read_piece &p : cleared) {
        program->cleared.push_back(p.r);
        program->cleared_names.push_back(own_name(*p.from));
    }
    program->has_entry = !entries.empty();
    program->entry = entries.empty() ? 0 : entries.front().address;
    program->entry_from = entries.empty() ? "" : *entries.front().from;
    return {status::done};
}
