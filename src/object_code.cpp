// Loading object code as the E/A option 3 loader does: the files' records
// read (object_records.h), absolute code at its addresses, relocatable
// modules one after another, REF chains patched with the DEFs of all the
// files, and the memory cut into the pieces a chain carries.
#include "object_code.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <memory>

#include "memory.h"
#include "naming.h"
#include "ea_names.h"
#include "object_records.h"
#include "outcome.h"
#include "segment.h"

namespace {

using object_records::compressed_form;
using object_records::find_records;
using object_records::read_record;
using object_records::record_cursor;
using object_records::record_span;
using object_records::tag;

// Who loaded each byte, to refuse two pieces on the same bytes: a module
// (named, or not: xas99 names none) or a file's absolute code.
struct piece_name {
    bool module;
    std::string module_name;
    std::string file;
    span claim{0, 0};   // a module's whole space, BSS too
};

// A run of words one piece's records loaded one after another.
struct loaded_run {
    span where;
    unsigned char id;
};

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The piece as the file loading it says it ("its code"), and as another
// file's message names it (""abs.obj"").
std::string own_text(const piece_name &p) {
    if (!p.module)
        return "its code";
    return p.module_name.empty() ? "its module" : "module " + quoted(p.module_name);
}
std::string other_text(const piece_name &p) {
    if (!p.module)
        return quoted(p.file);
    return p.module_name.empty() ? "the module in " + quoted(p.file) : "module " + quoted(p.module_name);
}

struct ref_use {
    std::string symbol;
    unsigned head;   // the chain's last use, absolute; 0 for none
};

// The memory areas a chain's pieces are made of: each one's loaded bytes
// make one piece.
constexpr span areas[] = {console_rom, low_expansion, ports, high_expansion};
constexpr size_t area_count = sizeof areas / sizeof areas[0];

// The loader's state over all the files.
struct loader {
    unsigned char *mem;      // 64 KB
    unsigned char *loaded;   // 64 KB: 0 nothing, else 1 + a piece's number
    // The runs of words loaded, as each file's records load them (a
    // module's own space is claimed whole, BSS too, but only its words
    // are loaded): what no word was loaded into is told from them.
    std::vector<loaded_run> runs;
    std::vector<piece_name> pieces;
    std::map<std::string, std::pair<unsigned, std::string>> defs;   // value, who
    std::vector<ref_use> refs;
    bool has_entry = false;
    unsigned entry = 0;
    std::string entry_from;   // the file whose END gave it
    bool any_loaded = false;
    unsigned first_loaded = 0;   // the first byte the first file loads
    unsigned next_base;
    unsigned first_base;   // --base: where the first module goes
    // Per area, the first address absolute code set its load address to
    // (an AORG: the space reserved after it, as BSS, belongs to the
    // program).
    unsigned first_origin[area_count] = {0x10000, 0x10000, 0x10000, 0x10000};
};

// Claims `count` bytes from `at` for piece `id`. False, with *who was
// there, when another piece has one of them.
bool claim(loader &l, unsigned at, unsigned count, unsigned char id, std::string *who) {
    for (unsigned a = at; a < at + count; ++a) {
        const unsigned char there = l.loaded[a];
        if (there != 0 && there != id) {
            *who = other_text(l.pieces[there - 1U]);
            return false;
        }
    }
    if (count == 0)
        return true;
    std::memset(l.loaded + at, id, count);
    return true;
}

// Where loading one file stands.
struct file_state {
    const object_file *file;
    unsigned base = 0;
    unsigned address = 0;
    bool relocatable = false;
    unsigned char module_id = 0;
    unsigned char absolute_id = 0;
    // The piece the next word is for, once known (and once the first word
    // of all was seen): what lets a word straight through.
    unsigned char current_id = 0;
    // The run of words being loaded, from run_first up to `address`.
    bool in_run = false;
    unsigned run_first = 0;
};

// The words loaded since the load address was last set are one run.
void close_run(loader &l, file_state &f) {
    if (f.in_run && f.address > f.run_first) {
        // Records that go on where the one before stopped (a relocatable
        // module's, each with its load address) make one run.
        if (!l.runs.empty() && l.runs.back().where.end == f.run_first && l.runs.back().id == f.current_id)
            l.runs.back().where.end = f.address;
        else
            l.runs.push_back({{f.run_first, f.address}, f.current_id});
    }
    f.in_run = false;
}

// A new piece for the overlap check; 0 when there are too many.
unsigned char new_piece(loader &l, const piece_name &name) {
    if (l.pieces.size() >= 254)
        return 0;
    l.pieces.push_back(name);
    return static_cast<unsigned char>(l.pieces.size());
}

// A module: placed after the one before, on a word; its whole length is
// its own, BSS too.
outcome start_module(loader &l, file_state &f, const tag &t) {
    close_run(l, f);
    f.base = l.next_base;
    const unsigned length = (t.value + 1U) & ~1U;
    const piece_name name{true, t.name, f.file->path};
    if (f.base >= 0x10000)
        return failure(own_text(name) + " does not fit: the modules before it reach >FFFF");
    if (f.base + length > 0x10000)
        return failure(own_text(name) + " does not fit below >FFFF from " + address_text(f.base));
    f.module_id = new_piece(l, name);
    if (f.module_id == 0)
        return failure("more than 253 modules");
    std::string there;
    if (!claim(l, f.base, length, f.module_id, &there))
        return failure(own_text(name) + " loads over " + there);
    l.pieces.back().claim = {f.base, f.base + length};
    l.next_base = f.base + length;
    f.address = f.base;
    f.relocatable = true;
    f.current_id = 0;
    return done();
}

// A word of data at the load address, which moves on: the way for the
// first word of a piece, the end of memory, and bytes another piece has.
outcome load_word_slowly(loader &l, file_state &f, const unsigned char *word) {
    if (f.address + 2 > 0x10000)
        return failure("code past >FFFF");
    if (!f.relocatable && f.absolute_id == 0)
        f.absolute_id = new_piece(l, {false, "", f.file->path});
    const unsigned char id = f.relocatable ? f.module_id : f.absolute_id;
    std::string there;
    if (id == 0)
        return failure("more than 253 pieces");
    if (!claim(l, f.address, 2, id, &there)) {
        // Another file's piece: said as for any two inputs on the same bytes.
        const piece_name &other =
            l.pieces[l.loaded[f.address] != id ? l.loaded[f.address] - 1U : l.loaded[f.address + 1] - 1U];
        if (other.file != f.file->path)
            return {status::pieces_overlap, f.file->path, other.file, address_range(f.address, f.address + 1)};
        return failure(own_text(l.pieces[id - 1U]) + " loads over " + there + " at " + address_text(f.address));
    }
    l.mem[f.address] = word[0];
    l.mem[f.address + 1] = word[1];
    if (!f.in_run) {
        f.in_run = true;
        f.run_first = f.address;
    }
    if (!l.any_loaded) {
        l.any_loaded = true;
        l.first_loaded = f.address;
    }
    f.address += 2;
    f.current_id = id;
    return done();
}

// A word of data at the load address (most significant byte first).
// Every word of a program comes through here, so the usual case, two
// bytes nobody else has for the piece whose words these are, is a few
// instructions.
inline outcome load_word(loader &l, file_state &f, const unsigned char *word) {
    const unsigned at = f.address;
    const unsigned char id = f.current_id;
    if (id == 0 || at > 0xFFFE)
        return load_word_slowly(l, f, word);
    unsigned char *owner = l.loaded + at;
    // Nobody's yet, or this piece's already (a module's own space).
    if ((owner[0] | owner[1]) != 0 && (owner[0] != id || owner[1] != id))
        return load_word_slowly(l, f, word);
    owner[0] = owner[1] = id;
    l.mem[at] = word[0];
    l.mem[at + 1] = word[1];
    f.address = at + 2;
    return done();
}

// A DEF; a name defined twice is refused.
outcome define(loader &l, const file_state &f, const tag &t) {
    const unsigned value = (t.value + (t.code == '5' ? f.base : 0)) & 0xFFFF;
    const auto found = l.defs.find(t.name);
    if (found != l.defs.end())
        return failure("symbol " + quoted(t.name) + " is defined in " + quoted(found->second.second) + " and " +
                       quoted(f.file->path));
    l.defs[t.name] = {value, f.file->path};
    return done();
}

outcome apply_tag(loader &l, file_state &f, const tag &t) {
    switch (t.code) {
    case '0':
        return start_module(l, f, t);
    case '1':
    case '2': {
        const unsigned entry = (t.value + (t.code == '2' ? f.base : 0)) & 0xFFFF;
        // Two entries: the program's start is not known. Said as for any
        // two inputs that start it at two places.
        if (l.has_entry && entry != l.entry)
            return {status::two_entries, f.file->path, l.entry_from,
                    address_text(entry) + " and " + address_text(l.entry)};
        l.has_entry = true;
        l.entry = entry;
        l.entry_from = f.file->path;
        return done();
    }
    case '3':
        l.refs.push_back({t.name, (t.value + f.base) & 0xFFFF});
        return done();
    case '4':
        l.refs.push_back({t.name, t.value});
        return done();
    case '5':
    case '6':
        return define(l, f, t);
    case '9':
    case 'A':
        close_run(l, f);
        f.relocatable = t.code == 'A';
        f.address = t.value + (f.relocatable ? f.base : 0);
        f.current_id = 0;
        for (size_t a = 0; a < area_count && !f.relocatable; ++a)
            if (f.address >= areas[a].first && f.address < areas[a].end)
                l.first_origin[a] = std::min(l.first_origin[a], f.address);
        return done();
    default:
        return done();   // 8 and D: nothing to load
    }
}

// Loads one file, record by record; a problem names the record.
outcome load_file(loader &l, const object_file &file) {
    const bool compressed = compressed_form(file.bytes, file.size);
    record_cursor records{};
    if (!find_records(file.bytes, file.size, compressed, &records))
        return failure("not records of 80 bytes");
    struct to_memory {
        loader &l;
        file_state f;
        unsigned base() const { return f.base; }
        outcome word(const unsigned char *word) { return load_word(l, f, word); }
        outcome other(const tag &t) { return apply_tag(l, f, t); }
    } to{l, {}};
    to.f.file = &file;
    record_span record{};
    for (size_t k = 1; records.next(&record); ++k) {
        bool end = false;
        outcome read = read_record(record, compressed, true, to, &end);
        if (read.what == status::two_entries || read.what == status::pieces_overlap)
            return read;
        if (!read.ok())
            return failure("record " + std::to_string(k) + ": " + read.detail());
        if (end) {
            close_run(l, to.f);
            return done();
        }
    }
    return failure("no end-of-file record");
}

// Patches every use of `symbol`, whose chain ends at `head`, with `value`.
outcome patch_uses(loader &l, const std::string &symbol, unsigned head, unsigned value) {
    unsigned at = head;
    for (unsigned steps = 0; at != 0; ++steps) {
        if (steps > 0x8000 || at + 2 > 0x10000 || l.loaded[at] == 0)
            return failure("the uses of " + quoted(symbol) + " do not chain up");
        const unsigned next = read16(l.mem + at);
        write16(l.mem + at, static_cast<int32_t>(value));
        at = next;
    }
    return done();
}

// Patches every use of every REF with its DEF, or with the value the E/A
// loader predefines for it: a fixed address (VDPWA, PAD ...), or the BLWP
// vector of one of E/A's utilities, which *utilities then asks for (bit k
// for ea_names[k]). Refused: a name of BASIC's interface or E/A's loader,
// which no chain or cartridge has; names nothing defines.
outcome resolve(loader &l, unsigned *utilities) {
    // The undefined ones in the order first used, each once.
    std::vector<const std::string *> unresolved;
    std::set<std::string> named;
    for (const ref_use &ref : l.refs) {
        if (ref.head == 0)
            continue;   // never used
        const auto def = l.defs.find(ref.symbol);
        const ea_name *known = def == l.defs.end() ? find_ea_name(ref.symbol) : nullptr;
        if (known != nullptr && known->kind == ea_kind::basic)
            return failure(quoted(ref.symbol) + " needs BASIC's stacks (CALL LINK)");
        if (known != nullptr && known->kind == ea_kind::loader)
            return failure(quoted(ref.symbol) + " is E/A's loader: option 5 has none");
        if (def == l.defs.end() && known == nullptr) {
            if (named.insert(ref.symbol).second)
                unresolved.push_back(&ref.symbol);
            continue;
        }
        if (known != nullptr && known->kind == ea_kind::utility)
            *utilities |= 1U << (known - ea_names);
        outcome patched = patch_uses(l, ref.symbol, ref.head, def != l.defs.end() ? def->second.first : known->value);
        if (!patched.ok())
            return patched;
    }
    if (unresolved.empty())
        return done();
    // The names, one a line (a name is printable characters): the message
    // says as many as its line holds.
    std::string names;
    for (const std::string *name : unresolved)
        names += (names.empty() ? "" : "\n") + *name;
    return {says::unresolved, "", names};
}

// The loaded bytes of area `a`, as one piece with the gaps: [*first,
// *last]. False when none is loaded there. The space an AORG reserves
// before the first loaded byte (a table, a workspace) is the program's,
// zero.
bool loaded_span(const loader &l, size_t a, unsigned *first, unsigned *last) {
    // Most of memory is nobody's: passed over a block at a time.
    constexpr size_t block = 256;
    static const unsigned char nobody[block] = {};
    const unsigned char *lowest = l.loaded + areas[a].first;
    const unsigned char *highest = l.loaded + areas[a].end;   // one past
    while (highest - lowest >= static_cast<ptrdiff_t>(block) && std::memcmp(lowest, nobody, block) == 0)
        lowest += block;
    while (lowest < highest && *lowest == 0)
        ++lowest;
    if (lowest == highest)
        return false;
    while (highest - lowest >= static_cast<ptrdiff_t>(block) && std::memcmp(highest - block, nobody, block) == 0)
        highest -= block;
    while (highest[-1] == 0)
        --highest;
    const auto low = static_cast<unsigned>(lowest - l.loaded);
    *last = static_cast<unsigned>(highest - 1 - l.loaded);
    *first = l.first_origin[a] < *last ? std::min(low, l.first_origin[a]) : low;
    return true;
}

// Every run of bytes inside the areas loaded (`spans`, first and last)
// that no word was loaded into, and the gaps among them, from the runs of
// words loaded in address order.
void find_unloaded(const std::vector<loaded_run> &runs, const std::vector<std::pair<unsigned, unsigned>> &spans,
                   program_image *program) {
    for (const auto &s : spans) {
        const size_t end = s.second + 1;
        // A run no word was loaded into is no entry. A long one between
        // loaded words is a gap: the E/A loader leaves it as it is, so it
        // is no part of the program (the space an AORG reserves before the
        // first loaded word stays the program's: no loaded word lies
        // before it).
        size_t at = s.first;
        for (const loaded_run &r : runs) {
            if (r.where.end <= at || r.where.first >= end)
                continue;
            if (r.where.first > at) {
                program->unloaded.push_back({at, r.where.first});
                if (at > s.first && r.where.first - at >= least_gap)
                    program->gaps.push_back({at, r.where.first});
            }
            at = std::max(at, r.where.end);
        }
        if (at < end)
            program->unloaded.push_back({at, end});
    }
}

// Where each piece went and who loaded each run, both by address.
void place_pieces(const loader &l, const std::vector<loaded_run> &runs, program_image *program) {
    // Where each piece went: a module's whole space, a file's absolute
    // code from its first loaded word to its last; who loaded each run.
    std::vector<size_t> placed_as(l.pieces.size(), l.pieces.size());
    const auto place = [&](unsigned char id, span where) {
        size_t &code = placed_as[id - 1U];
        const piece_name &who = l.pieces[id - 1U];
        if (code == l.pieces.size()) {
            code = program->placed.size();
            program->placed.push_back({where, who.module, who.module_name, who.file});
        }
        span &all = program->placed[code].where;
        all = {std::min(all.first, where.first), std::max(all.end, where.end)};
        return code;
    };
    for (size_t k = 0; k < l.pieces.size(); ++k)
        if (l.pieces[k].module && !l.pieces[k].claim.empty())
            program->owners.push_back({l.pieces[k].claim, place(static_cast<unsigned char>(k + 1), l.pieces[k].claim)});
    for (const loaded_run &r : runs)
        if (!l.pieces[r.id - 1U].module)
            program->owners.push_back({r.where, place(r.id, r.where)});
    // The pieces by address, and the runs' pieces as they are then.
    std::vector<size_t> order(program->placed.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return program->placed[x].where.first < program->placed[y].where.first; });
    std::vector<placed_code> by_address;
    std::vector<size_t> now_at(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        by_address.push_back(program->placed[order[k]]);
        now_at[order[k]] = k;
    }
    program->placed = std::move(by_address);
    for (owned_run &o : program->owners)
        o.code = now_at[o.code];
    std::sort(program->owners.begin(), program->owners.end(),
              [](const owned_run &x, const owned_run &y) { return x.where.first < y.where.first; });
}

outcome make_program(const loader &l, program_image *program) {
    program->regions.clear();
    const auto *mem = l.mem;
    const auto add = [&](unsigned first, unsigned last) {
        program->regions.push_back({first, {mem + first, static_cast<size_t>(last - first + 1)}});
    };
    program->relocatable = l.next_base != l.first_base;
    // SFIRST, SLAST and SLOAD: what the E/A SAVE utility saves.
    const auto sfirst = l.defs.find("SFIRST");
    const auto slast = l.defs.find("SLAST");
    const auto sload = l.defs.find("SLOAD");
    if (sfirst != l.defs.end() && slast != l.defs.end() && sload != l.defs.end() &&
        slast->second.first > sfirst->second.first) {
        const unsigned length = slast->second.first - sfirst->second.first;
        if (sload->second.first + length > 0x10000)
            return failure("SFIRST to SLAST, loaded at SLOAD, runs past >FFFF");
        program->regions.push_back({sload->second.first, {mem + sfirst->second.first, length}});
        return done();
    }
    // The split orders all its inputs by the END entry, where one is given.
    program->has_entry = l.has_entry;
    program->entry = l.entry;
    program->entry_from = l.entry_from;
    const unsigned entry = l.has_entry ? l.entry : l.first_loaded;
    std::vector<std::pair<unsigned, unsigned>> spans;
    for (size_t a = 0; a < area_count; ++a) {
        unsigned first = 0;
        unsigned last = 0;
        if (loaded_span(l, a, &first, &last))
            spans.emplace_back(first, last);
    }
    const std::vector<std::pair<unsigned, unsigned>> areas_loaded = spans;
    // The piece that begins at the entry first, then the rest in address
    // order.
    const auto at_entry = std::find_if(spans.begin(), spans.end(), [&](const std::pair<unsigned, unsigned> &s) {
        return entry >= s.first && entry <= s.second;
    });
    if (at_entry != spans.end()) {
        add(entry, at_entry->second);
        // What is left of it, if anything, stays in its place.
        at_entry->second = entry == at_entry->first ? at_entry->first - 1 : entry - 1;
    }
    for (const auto &s : spans)
        if (s.second + 1 > s.first)
            add(s.first, s.second);
    // What nothing loads and who loaded the rest, from the runs of words
    // loaded, in address order.
    std::vector<loaded_run> runs = l.runs;
    std::sort(runs.begin(), runs.end(),
              [](const loaded_run &x, const loaded_run &y) { return x.where.first < y.where.first; });
    find_unloaded(runs, areas_loaded, program);
    place_pieces(l, runs, program);
    return done();
}

}   // namespace

outcome load_objects(const std::vector<object_file> &files, unsigned base, byte_buffer *memory, program_image *program,
                     const std::string &entry_name) {
    // The memory and who loaded each byte, with room to spare so that it is
    // large enough to come zeroed from the system.
    if (!memory->make_zeroed(static_cast<size_t>(3) * 0x10000))
        return {status::out_of_memory};
    loader l{};
    l.mem = memory->data();
    l.loaded = memory->data() + 0x10000;
    l.next_base = base;
    l.first_base = base;
    for (const object_file &file : files) {
        outcome loaded = load_file(l, file);
        if (loaded.what == status::two_entries || loaded.what == status::pieces_overlap)
            return loaded;
        if (!loaded.ok())
            return {says::bad_object, file.path, loaded.detail()};
    }
    outcome resolved = resolve(l, &program->utilities);
    if (resolved.message == says::unresolved) {
        resolved.set_subject(files.front().path);   // the message names the first file
        return resolved;
    }
    if (!resolved.ok())
        return {says::bad_object, files.front().path, resolved.detail()};
    if (!entry_name.empty()) {
        const auto def = l.defs.find(entry_name);
        if (def == l.defs.end())
            return {says::entry_unknown, entry_name, ""};
        l.has_entry = true;
        l.entry = def->second.first;
        l.entry_from = def->second.second;
    }
    outcome placed = make_program(l, program);
    for (const auto &def : l.defs)
        program->symbols.push_back({def.first, def.second.first});
    std::stable_sort(program->symbols.begin(), program->symbols.end(),
                     [](const program_symbol &a, const program_symbol &b) { return a.value < b.value; });
    if (!placed.ok())
        return {says::bad_object, files.front().path, placed.detail()};
    if (program->regions.empty())
        return {says::bad_object, files.front().path, "no code to load"};
    return {status::done};
}
