// Editor/Assembler tagged object code: records of 80 bytes (DIS/FIX 80),
// each a run of tags, a tag one character followed by its fields. A word
// is 4 hexadecimal digits, a name 6 characters (the program's 8).
//
//   tag  fields       meaning
//   ---  -----------  ----------------------------------------------------
//    0   word, name8  module start: its relocatable length, its name
//    1   word         entry point, absolute
//    2   word         entry point, relocatable
//    3   word, name   REF: the last use of the symbol, relocatable; each
//                     use holds the address of the one before, 0 the end
//    4   word, name   REF, the chain's last use absolute (0: no use)
//    5   word, name   DEF at a relocatable address
//    6   word, name   DEF at an absolute address
//    7   word         checksum: the sum of the record's bytes from its
//                     first through this tag, and this word, is 0
//    8   word         a checksum not to be checked
//    9   word         load address, absolute
//    A   word         load address, relocatable
//    B   word         a word of data, absolute: loaded, the address moves on 2
//    C   word         a word of data, relocatable: the module's base added
//    D   word         load bias (ignored by the loader)
//    F                end of the record; the rest (a sequence number) is not read
//    :                in a record's first byte: the end of the file
//
// The compressed form (the TI assembler's C option) is the same with each
// word as two bytes, most significant first, and 0x01 for the tag 0; its
// records carry a checksum only where they have a 7 tag. Records stand
// 80 bytes each with no line ends; some tools end each with a line end,
// which is read too. Behind a TIFILES header (DIS/FIX 80) records stand 3
// to a 256-byte sector.
#include "object_code.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <memory>

#include "memory.h"
#include "naming.h"
#include "outcome.h"
#include "segment.h"

namespace {

constexpr size_t record_size = 80;

// A hex digit's value (the format's digits are 0-9 and upper-case A-F),
// or 0xFF for any other byte.
struct hex_digit_table {
    unsigned char value[256] = {};
    constexpr hex_digit_table() {
        // std::fill is not constexpr before C++20.
        for (unsigned char &v : value)
            v = 0xFF;   // cppcheck-suppress useStlAlgorithm
        for (unsigned c = 0; c < 10; ++c)
            value['0' + c] = static_cast<unsigned char>(c);
        for (unsigned c = 0; c < 6; ++c)
            value['A' + c] = static_cast<unsigned char>(10 + c);
    }
    constexpr unsigned operator[](unsigned char c) const { return value[c]; }
};
constexpr hex_digit_table hex_digit{};

// One record: its bytes, up to 80.
struct record_span {
    const unsigned char *bytes;
    size_t size;
};

// The records of a file one after another: behind a TIFILES header 3 to
// a sector; else fixed 80-byte records, or lines where the first record
// ends in one.
struct record_cursor {
    enum class layout { sectors, fixed, lines };
    const unsigned char *bytes;
    size_t size;
    layout form;
    size_t at;   // fixed and lines: where the next record starts;
                 // sectors: how many records are behind

    // Where record n behind a TIFILES header stands.
    static size_t in_sectors(size_t n) { return tifiles_size + n / 3 * sector_size + n % 3 * record_size; }

    bool next(record_span *record) {
        switch (form) {
        case layout::sectors:
            if (in_sectors(at) + record_size > size)
                return false;
            *record = {bytes + in_sectors(at++), record_size};
            return true;
        case layout::fixed:
            if (at >= size)
                return false;
            *record = {bytes + at, std::min(record_size, size - at)};
            at += record->size;
            return true;
        case layout::lines:
            while (at < size) {
                const auto *end = static_cast<const unsigned char *>(std::memchr(bytes + at, '\n', size - at));
                size_t length = (end == nullptr ? size : static_cast<size_t>(end - bytes)) - at;
                const size_t from = at;
                at += length + 1;
                if (length > 0 && bytes[from + length - 1] == '\r')
                    --length;
                // Spaces past the 80 bytes of a record (an editor's
                // padding) are no part of it.
                while (length > record_size && bytes[from + length - 1] == ' ')
                    --length;
                if (length > 0) {
                    *record = {bytes + from, length};
                    return true;
                }
            }
            return false;
        }
        return false;
    }
};

// Whether a TIFILES header says DIS/FIX 80: not a program, display, fixed
// records of 80 bytes.
bool dis_fix_80(const unsigned char *header) {
    return (tifiles_flags(header) & (tifiles_program | tifiles_internal | tifiles_variable)) == 0 &&
           tifiles_record_length(header) == record_size;
}

// Where the records of a file stand. False when they are not records of
// 80 bytes: a TIFILES header that is not DIS/FIX 80, or a longer line.
bool find_records(const unsigned char *bytes, size_t size, bool compressed, record_cursor *records) {
    using layout = record_cursor::layout;
    if (is_tifiles(bytes, size)) {
        if (!dis_fix_80(bytes))
            return false;
        *records = {bytes, size, layout::sectors, 0};
        return true;
    }
    // Text records hold no line end: one near the start (after a record
    // and what an editor adds to it) makes the file lines.
    const bool lines = !compressed && std::memchr(bytes, '\n', std::min<size_t>(size, 256)) != nullptr;
    // A DOS end-of-file byte (>1A) after the last line or record is no
    // part of the file's records.
    if (size > 0 && bytes[size - 1] == 0x1A && (lines || size % record_size != 0))
        --size;
    *records = {bytes, size, lines ? layout::lines : layout::fixed, 0};
    // Every line, before any is loaded: a file with a longer one is not
    // object code of this format at all.
    record_cursor all = *records;
    record_span line{};
    while (lines && all.next(&line))
        if (line.size > record_size)
            return false;
    return true;
}

// One tag as read.
struct tag {
    unsigned char code = 0;   // '0' for both forms' module start
    unsigned value = 0;
    std::string name;     // trimmed
};

// A record being read: where, and the checksum so far.
struct record_reader {
    const unsigned char *r;
    size_t size;
    bool compressed;
    size_t at = 0;
    unsigned sum = 0;

    // A word: 4 hex digits, or 2 bytes compressed.
    bool word(unsigned *value) {
        if (compressed) {
            if (at + 2 > size)
                return false;
            *value = read16(r + at);
            sum += static_cast<unsigned>(r[at] + r[at + 1]);
            at += 2;
            return true;
        }
        if (at + 4 > size)
            return false;
        const unsigned a = hex_digit[r[at]];
        const unsigned b = hex_digit[r[at + 1]];
        const unsigned c = hex_digit[r[at + 2]];
        const unsigned d = hex_digit[r[at + 3]];
        if ((a | b | c | d) > 0xF)
            return false;
        *value = a << 12 | b << 8 | c << 4 | d;
        sum += static_cast<unsigned>(r[at] + r[at + 1] + r[at + 2] + r[at + 3]);
        at += 4;
        return true;
    }

    // A name of `length` printable characters, trimmed.
    bool name(size_t length, std::string *out) {
        if (at + length > size)
            return false;
        const size_t from = at;
        for (size_t i = 0; i < length; ++i) {
            if (r[at] < 0x20 || r[at] > 0x7E)
                return false;
            sum += r[at++];
        }
        out->assign(reinterpret_cast<const char *>(r + from), length);
        out->erase(out->find_last_not_of(' ') + 1);
        return true;
    }
};

// What a tag's fields are: its name's length (0 for none), or -1 for a
// tag that has no word either (not one of the format's).
int name_length(unsigned char code) {
    switch (code) {
    case '0':
        return 8;
    case '3': case '4': case '5': case '6':
        return 6;
    case '1': case '2': case '7': case '8': case '9': case 'A': case 'B': case 'C': case 'D':
        return 0;
    default:
        return -1;
    }
}

// What is wrong with the word (or name) of tag `code` at the reader's
// place, which did not read: cut short by the record's end, or a byte
// that is not what it must be.
std::string field_problem(const record_reader &in, unsigned char code, size_t length) {
    std::string problem = "tag " + escaped(std::string(1, static_cast<char>(code)));
    for (size_t i = in.at; i < in.at + length && i < in.size; ++i) {
        const bool wrong = length == 4 ? hex_digit[in.r[i]] > 0xF : in.r[i] < 0x20 || in.r[i] > 0x7E;
        if (wrong)
            return problem.append(": \"")
                .append(escaped(std::string(1, static_cast<char>(in.r[i]))))
                .append(length == 4 ? "\" is not a hex digit" : "\" in its name");
    }
    return problem.append(" cut short");
}

// Reads the fields of a tag other than a data word, checking a checksum
// tag (which is not handed on: *deliver false).
outcome read_fields(record_reader &in, tag &t, bool check_sums, bool *deliver) {
    *deliver = false;
    const int length = name_length(t.code);
    if (length < 0)
        return failure("an unknown tag");
    const unsigned expected = (0x10000 - (in.sum & 0xFFFF)) & 0xFFFF;
    if (!in.word(&t.value))
        return failure(field_problem(in, t.code, in.compressed ? 2 : 4));
    if (length > 0 && !in.name(static_cast<size_t>(length), &t.name))
        return failure(field_problem(in, t.code, static_cast<size_t>(length)));
    if (t.code == '7')
        return check_sums && t.value != expected ? failure("a checksum that does not add up") : done();
    *deliver = true;
    return done();
}

// Reads a data word's tag and word at the reader's place and hands the
// word to `to.word(bytes)`: most significant byte first, a C word
// relocated by `to.base()`.
template <typename handler>
inline outcome read_data_word(record_reader &in, handler &to) {
    const unsigned char code = in.r[in.at++];
    in.sum += code;
    unsigned value = 0;
    if (!in.word(&value))
        return failure(field_problem(in, code, in.compressed ? 2 : 4));
    unsigned char word[2];
    write16(word, static_cast<int32_t>(value + (code == 'C' ? to.base() : 0)));
    return to.word(word);
}

// Reads one record, handing each data word to `to.word(bytes)` (most
// significant byte first, a C word relocated by `to.base()`) and every
// other tag to `to.other(tag)`, which say whether it can be loaded. Not
// done when it does not all hold together. *end is set at the
// end-of-file record.
template <typename handler>
outcome read_record(const record_span &record, bool compressed, bool check_sums, handler &to, bool *end) {
    *end = record.size > 0 && record.bytes[0] == ':';
    if (*end)
        return done();
    record_reader in{record.bytes, record.size, compressed};
    tag t;
    while (in.at < in.size) {
        const unsigned char code = record.bytes[in.at];
        if (code == 'B' || code == 'C') {
            outcome loaded = read_data_word(in, to);
            if (!loaded.ok())
                return loaded;
            continue;
        }
        ++in.at;
        in.sum += code;
        t.code = code == 0x01 && compressed ? static_cast<unsigned char>('0') : code;
        if (t.code == 'F')
            return done();
        if (t.code == ' ' && !compressed)
            return done();   // blank to the end: the rest is padding
        bool deliver = false;
        outcome fields = read_fields(in, t, check_sums, &deliver);
        if (!fields.ok())
            return fields;
        if (deliver) {
            outcome applied = to.other(t);
            if (!applied.ok())
                return applied;
        }
    }
    return failure("no end-of-record tag");
}

bool compressed_form(const unsigned char *bytes, size_t size) {
    return size > 0 && (bytes[0] == 0x01 || (has_tifiles_marker(bytes, size) && size > static_cast<size_t>(tifiles_size) &&
                                             bytes[tifiles_size] == 0x01));
}

// Who loaded each byte, to refuse two pieces on the same bytes: a module
// (named, or not: xas99 names none) or a file's absolute code.
struct piece_name {
    bool module;
    std::string module_name;
    std::string file;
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
    unsigned char *mem;          // 64 KB
    unsigned char *loaded;       // 64 KB: 0 nothing, else 1 + a piece's number
    std::vector<piece_name> pieces;
    std::map<std::string, std::pair<unsigned, std::string>> defs;   // value, who
    std::vector<ref_use> refs;
    bool has_entry = false;
    unsigned entry = 0;
    std::string entry_from;   // the file whose END gave it
    bool any_loaded = false;
    unsigned first_loaded = 0;   // the first byte the first file loads
    unsigned next_base;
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
};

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
    if (!claim(l, f.address, 2, id, &there))
        return failure(own_text(l.pieces[id - 1U]) + " loads over " + there + " at " + address_text(f.address));
    l.mem[f.address] = word[0];
    l.mem[f.address + 1] = word[1];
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
        if (l.has_entry && entry != l.entry)
            return failure("a second entry, " + address_text(entry) + "; " + quoted(l.entry_from) + " gives " +
                           address_text(l.entry));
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
        if (!read.ok())
            return failure("record " + std::to_string(k) + ": " + read.detail());
        if (end)
            return done();
    }
    return failure("no end-of-file record");
}

// Patches every use of every REF with its DEF.
outcome resolve(loader &l, size_t shown_room) {
    // The undefined ones in the order first used, each once.
    std::vector<const std::string *> unresolved;
    std::set<std::string> named;
    for (const ref_use &ref : l.refs) {
        if (ref.head == 0)
            continue;   // never used
        const auto def = l.defs.find(ref.symbol);
        if (def == l.defs.end()) {
            if (named.insert(ref.symbol).second)
                unresolved.push_back(&ref.symbol);
            continue;
        }
        unsigned at = ref.head;
        for (unsigned steps = 0; at != 0; ++steps) {
            if (steps > 0x8000 || at + 2 > 0x10000 || l.loaded[at] == 0)
                return failure("the uses of " + quoted(ref.symbol) + " do not chain up");
            const unsigned next = read16(l.mem + at);
            write16(l.mem + at, static_cast<int32_t>(def->second.first));
            at = next;
        }
    }
    if (unresolved.empty())
        return done();
    // The hint only where a name is one the E/A loader predefines: any
    // other is an object file left out.
    static const char *const predefined[] = {
        "VSBW",   "VMBW",   "VSBR",   "VMBR",   "VWTR",   "KSCAN",  "GPLLNK", "XMLLNK", "DSRLNK", "LOADER", "NUMASG",
        "NUMREF", "STRASG", "STRREF", "ERR",    "UTLTAB", "PAD",    "GPLWS",  "SOUND",  "VDPRD",  "VDPSTA", "VDPWD",
        "VDPWA",  "SPCHRD", "SPCHWT", "GRMRD",  "GRMRA",  "GRMWD",  "GRMWA",  "SCAN",   "FAC",    "STATUS"};
    const bool utilities = std::any_of(unresolved.begin(), unresolved.end(), [](const std::string *name) {
        return std::any_of(std::begin(predefined), std::end(predefined),
                           [&](const char *known) { return *name == known; });
    });
    const std::string hint = utilities ? " (no E/A utilities)" : "";
    // As many by name as the line holds, at least one, the rest counted:
    // one line of 80 columns, however many there are.
    const size_t room = shown_room > hint.size() + 13 ? shown_room - hint.size() - 13 : 0;
    std::string names;
    size_t named_count = 0;
    for (const std::string *name : unresolved) {
        const std::string next = (named_count == 0 ? "" : ", ") + quoted(*name);
        const size_t left = unresolved.size() - named_count - 1;
        const size_t more = left == 0 ? 0 : 9 + std::to_string(left).size();   // " and N more"
        if (named_count > 0 && names.size() + next.size() + more > room)
            break;
        names += next;
        ++named_count;
    }
    if (named_count < unresolved.size())
        names += " and " + std::to_string(unresolved.size() - named_count) + " more";
    return failure("unresolved: " + names + hint);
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

outcome make_program(const loader &l, program_image *program) {
    program->regions.clear();
    const auto *mem = l.mem;
    const auto add = [&](unsigned first, unsigned last) {
        program->regions.push_back({first, {mem + first, static_cast<size_t>(last - first + 1)}});
    };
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
    const unsigned entry = l.has_entry ? l.entry : l.first_loaded;
    std::vector<std::pair<unsigned, unsigned>> spans;
    for (size_t a = 0; a < area_count; ++a) {
        unsigned first = 0;
        unsigned last = 0;
        if (loaded_span(l, a, &first, &last))
            spans.emplace_back(first, last);
    }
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
    return done();
}

// Whether `bytes` start as object code does: the module tag with its word
// and an 8-character name, in the text form ("0", four hex digits) or the
// compressed form (>01, two bytes). What follows is the loader's to check,
// so that a damaged file is refused as object code, naming the record,
// not split as an image.
bool starts_as_module(const unsigned char *bytes, size_t size) {
    const bool compressed = size > 0 && bytes[0] == 0x01;
    const size_t word = compressed ? 2 : 4;
    if (size < 1 + word + 8 || (!compressed && bytes[0] != '0'))
        return false;
    const auto printable = [](unsigned char c) { return c >= 0x20 && c <= 0x7E; };
    const auto digit = [](unsigned char c) { return hex_digit[c] <= 0xF; };
    return (compressed || std::all_of(bytes + 1, bytes + 1 + word, digit)) &&
           std::all_of(bytes + 1 + word, bytes + 1 + word + 8, printable);
}

}  // namespace

bool is_object_code(const unsigned char *bytes, size_t size) {
    if (is_tifiles(bytes, size) && size > static_cast<size_t>(tifiles_size)) {
        if (!dis_fix_80(bytes))
            return false;
        return starts_as_module(bytes + tifiles_size, size - tifiles_size);
    }
    return starts_as_module(bytes, size);
}

outcome load_objects(const std::vector<object_file> &files, unsigned base, byte_buffer *memory,
                     program_image *program) {
    // The memory and who loaded each byte, with room to spare so that it is
    // large enough to come zeroed from the system.
    if (!memory->make_zeroed(static_cast<size_t>(3) * 0x10000))
        return {status::out_of_memory};
    loader l{};
    l.mem = memory->data();
    l.loaded = memory->data() + 0x10000;
    l.next_base = base;
    for (const object_file &file : files) {
        outcome loaded = load_file(l, file);
        if (!loaded.ok())
            return {status::bad_object, file.path, loaded.detail()};
    }
    // The message names the first file: what is left of 80 columns after
    // it is the room for the names.
    const size_t said = 16 + files.front().path.size();   // Object code "...":
    outcome resolved = resolve(l, said < 80 ? 80 - said : 0);
    if (!resolved.ok())
        return {status::bad_object, files.front().path, resolved.detail()};
    outcome placed = make_program(l, program);
    if (!placed.ok())
        return {status::bad_object, files.front().path, placed.detail()};
    if (program->regions.empty())
        return {status::bad_object, files.front().path, "no code to load"};
    return {status::done};
}
