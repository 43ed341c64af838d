#include "listing.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <string_view>

#include "memory.h"
#include "naming.h"
#include "segment.h"


std::string pad(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string right(const std::string &text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

namespace {

// Uses of every 1 KB block of the address space: bytes the chain puts
// there, and bytes it puts there twice.
struct block_use {
    unsigned bytes = 0;
    bool overlap = false;
    bool outside = false;
    bool cleared = false;
};

std::vector<block_use> blocks_of(const std::vector<loaded_file> &files, const std::vector<region> &cleared) {
    std::vector<block_use> blocks(64);
    for (const region &r : cleared)
        for (size_t b = r.load / 1024; b * 1024 < r.load + r.bytes.size && b < blocks.size(); ++b)
            blocks[b].cleared = true;
    std::vector<unsigned char> times(0x10000, 0);
    for (const loaded_file &f : files) {
        for (size_t i = 0; i < f.size && f.load + i <= 0xFFFF; ++i) {
            const auto address = static_cast<unsigned>(f.load + i);
            block_use &block = blocks[address / 1024];
            ++block.bytes;
            block.outside = block.outside || !loads_at(address);
            block.overlap = block.overlap || times[address]++ != 0;
        }
    }
    return blocks;
}

std::string memory_map(const std::vector<block_use> &blocks) {
    std::string map = "Memory, 1 KB a character:\n"
                      "  >0000   >2000   >4000   >6000   >8000   >A000   >C000   >E000\n  ";
    for (size_t b = 0; b < blocks.size(); ++b) {
        const block_use &use = blocks[b];
        const bool ram = loads_at(static_cast<unsigned>(b * 1024));
        char c = ram ? '.' : '-';
        if (use.overlap)
            c = 'X';
        else if (use.outside)
            c = '!';
        else if (use.bytes == 1024)
            c = '#';
        else if (use.bytes > 0)
            c = '+';
        else if (use.cleared)
            c = 'c';
        map += c;
    }
    map += "\n  # filled  + partly  . free expansion RAM  - no RAM  ! outside RAM  X overlap\n";
    if (std::any_of(blocks.begin(), blocks.end(), [](const block_use &use) { return use.cleared; }))
        map += "  c cleared when the program starts (a C program's .bss), not loaded\n";
    return map;
}

// One line from its pieces, in one allocation.
std::string line_of(std::initializer_list<std::string_view> pieces) {
    const size_t size = std::accumulate(pieces.begin(), pieces.end(), size_t{0},
                                        [](size_t sum, std::string_view piece) { return sum + piece.size(); });
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

}   // namespace

std::string ti_name_line(std::string_view name, std::string_view why) {
    return line_of({"\"", name, "\" cannot be a TI file name (", why, ")"});
}

std::string past_top_line(std::string_view name, unsigned end) {
    return line_of({"\"", name, "\" runs past >FFFF, to ", address_text(end)});
}

namespace {

// Where the loader's rule keeps a program's bytes out of.
const span outside[] = {console_rom, ports};

}   // namespace

std::vector<std::string> check_cleared(const std::vector<region> &cleared, const std::vector<std::string> &names) {
    std::vector<std::string> problems;
    for (size_t k = 0; k < cleared.size(); ++k)
        for (const span &o : outside) {
            const span there = overlap(span_of(cleared[k]), o);
            if (!there.empty())
                problems.push_back(line_of(
                    {"\"", names[k], "\" clears ", span_text(there), " when it starts, outside expansion RAM"}));
        }
    return problems;
}

load_check check_loading(const std::vector<loaded_file> &files, bool ti_names) {
    // Address ranges, not bytes: a split checks every file it writes.
    load_check check;
    // A run that warns often warns of every file: room for a line or two
    // each, made with the first.
    const auto warn = [&](std::string line) {
        if (check.problems.empty())
            check.problems.reserve(2 * files.size());
        check.problems.push_back(std::move(line));
    };
    std::vector<span> loaded;
    loaded.reserve(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        const loaded_file &f = files[k];
        const outcome named = ti_names ? ti_name_problem(f.ti_name) : done();
        if (!named.ok())
            warn(ti_name_line(f.name, named.detail()));
        if (f.size == 0) {
            loaded.push_back({0, 0});
            continue;
        }
        const span whole{f.load, f.load + f.size};
        if (whole.end > memory_end)
            warn(past_top_line(f.name, whole.last()));
        const span in_memory = overlap(whole, {0, memory_end});
        // Bytes outside expansion RAM: a line for every run of them.
        for (const span &o : outside) {
            const span there = overlap(in_memory, o);
            if (!there.empty())
                warn(line_of({"\"", f.name, "\" puts bytes at ", span_text(there), ", outside expansion RAM"}));
        }
        // Bytes an earlier file put there: the loader loads them again, and
        // the later bytes stay. The nearest earlier file is named.
        for (size_t j = k; j-- > 0;) {
            const span shared = overlap(in_memory, loaded[j]);
            if (!shared.empty()) {
                check.notes.push_back(line_of({"\"", f.name, "\" loads over \"", files[j].name, "\" at ",
                                               span_text(shared), "; the later bytes stay"}));
                break;
            }
        }
        loaded.push_back(in_memory);
    }
    return check;
}

chain_report list_chain(const chain_read &chain, const std::vector<region> &cleared,
                        const std::vector<std::string> &cleared_names) {
    std::vector<listed_file> files;
    files.reserve(chain.links.size());
    std::transform(chain.links.begin(), chain.links.end(), std::back_inserter(files), [](const chain_link &link) {
        return listed_file{own_name(link.name), link.problem,    link.found,
                           link.flag,           link.load,       link.data_size(),
                           link.sectors,        link.convention, v9t9_name(link.file.data(), link.file.size())};
    });
    return list_files(files, chain_end_problem(chain).detail(), cleared, cleared_names);
}

namespace {

// The verdict on a chain that loads, starting with `first`: what to type
// at the E/A prompt. False when its name is none a TI disk holds.
bool verdict_loads(const listed_file &first, std::string *text) {
    // The name to type is the one on a TI disk: a host file's name that no
    // disk can hold (p.img, as xas99 names files) is not one. A V9T9 file's
    // header names it, as a disk manager puts it on a disk.
    const std::string &name = first.header_name.empty() ? first.name : first.header_name;
    *text += "Loads and starts at " + address_text(first.load);
    if (ti_name_problem(name).ok()) {
        *text += ": at the E/A option 5 prompt type DSK1." + name + "\n";
        return true;
    }
    *text += "\n\"" + name + "\" is no TI file name: put it on a disk with --disk and --name\n";
    return false;
}

}   // namespace

chain_report list_files(const std::vector<listed_file> &files, const std::string &end_problem,
                        const std::vector<region> &cleared, const std::vector<std::string> &cleared_names) {
    // The names' column as wide as the longest, so that the columns stay
    // one under another (host files may have long names).
    size_t width = 10;
    for (const listed_file &f : files)
        width = std::max(width, escaped(f.name).size());
    std::string text = pad("file", width) + "  flag   addresses      bytes  sectors  length word\n";
    std::vector<loaded_file> loaded;
    bool broken = false;
    for (size_t k = 0; k < files.size(); ++k) {
        const listed_file &f = files[k];
        const std::string &name = f.name;
        std::string line = pad(escaped(name), width) + "  ";
        if (!f.problem.empty()) {
            // Said here, once: the listing does not repeat it.
            line += f.problem;
            if (!f.found && k > 0)
                line += " (the file before says more follow)";
            broken = true;
        } else {
            const std::string range =
                f.size == 0 ? "(none)" : address_range(f.load, static_cast<unsigned>(f.load + f.size - 1));
            line += address_text(f.flag) + "  " + pad(range, 12) + "  " + right(std::to_string(f.size), 5) + "  " +
                    right(std::to_string(f.sectors), 7) + "  " +
                    (f.convention == length_kind::data_only ? "data bytes" : "counts the header");
            // A host file's extension (big.img, fit3.tfi) is no part of
            // the name a disk manager gives it on a TI disk.
            const std::string_view whole = name;
            const size_t dot = whole.rfind('.');
            loaded.push_back(
                {whole, dot == std::string::npos || dot == 0 ? whole : whole.substr(0, dot), f.load, f.size});
        }
        text += line + "\n";
    }
    const load_check check = check_loading(loaded);
    std::vector<std::string> problems = check.problems;
    const std::vector<std::string> cleared_outside = check_cleared(cleared, cleared_names);
    problems.insert(problems.end(), cleared_outside.begin(), cleared_outside.end());
    if (!end_problem.empty())
        problems.push_back(end_problem);
    // No map of a chain of which no file was read.
    if (!loaded.empty())
        text += memory_map(blocks_of(loaded, cleared));
    for (const std::string &note : check.notes)
        text += "note: " + note + "\n";
    for (const std::string &problem : problems)
        text += "problem: " + problem + "\n";
    const bool loads = !broken && problems.empty() && !files.empty();
    bool warns = !check.notes.empty();
    if (loads)
        warns = !verdict_loads(files.front(), &text) || warns;
    else
        text += "Will not load.\n";
    return {text, loads, warns};
}

std::string elf_listing(const std::string &path, const elf_program &elf) {
    std::string text = "\"" + own_name(path) + "\": an ELF program that starts at " + address_text(elf.entry) + "\n";
    text += "section        addresses      bytes\n";
    for (const elf_section &s : elf.sections) {
        text += pad(s.name, 13) + "  " + pad(span_text({s.address, s.address + s.size}), 12) + "  " +
                right(std::to_string(s.size), 5);
        text += s.bytes == nullptr ? "  cleared when it starts, not loaded\n" : "\n";
    }
    return text;
}

std::string placed_listing(const program_image &program, bool defs) {
    if (program.placed.empty())
        return "";
    std::string text = "Object code placed:\n";
    for (const placed_code &c : program.placed) {
        text += "  " + pad(span_text(c.where), 11) + "  \"" + escaped(own_name(c.file)) + "\"";
        if (c.module && !c.name.empty())
            text += ", module " + escaped(c.name);
        text += "\n";
    }
    if (!defs || program.symbols.empty())
        return text;
    text += "DEFs by address:\n";
    for (const program_symbol &d : program.symbols)
        text += "  " + address_text(d.value) + "  " + escaped(d.name) + "\n";
    return text;
}
