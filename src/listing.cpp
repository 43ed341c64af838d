#include "listing.h"

#include <algorithm>
#include <cstdio>

#include "memory.h"
#include "naming.h"
#include "segment.h"

namespace {

std::string hex4(unsigned value) {
    char text[8];
    (void)std::snprintf(text, sizeof text, ">%04X", value & 0xFFFF);
    return text;
}



// The address range a link loads, as "first->last", or "" when empty.
std::string range_of(const chain_link &link) {
    if (link.data.empty())
        return "(none)";
    return address_range(link.load, static_cast<unsigned>(link.load + link.data.size() - 1));
}

std::string pad(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string right(const std::string &text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Uses of every 1 KB block of the address space: bytes the chain puts
// there, and bytes it puts there twice.
struct block_use {
    unsigned bytes = 0;
    bool overlap = false;
    bool outside = false;
};

// The problems the chain has, one line each, and the memory map.
struct examined {
    std::vector<std::string> problems;
    std::vector<block_use> blocks;
};

examined examine(const chain_read &chain) {
    examined e;
    e.blocks.resize(64);
    std::vector<unsigned char> times(0x10000, 0);
    for (const chain_link &link : chain.links) {
        const std::string who = "\"" + own_name(link.name) + "\"";
        if (!link.problem.empty()) {
            e.problems.push_back(who + ": " + link.problem +
                                 (!link.found && &link != &chain.links.front()
                                      ? " (the file before says another follows)"
                                      : ""));
            continue;
        }
        if (const char *bad = ti_name_problem(own_name(link.name)))
            e.problems.push_back(who + " cannot be a TI file name (" + bad + ")");
        unsigned first_outside = 0x10000;
        unsigned last_outside = 0;
        unsigned first_overlap = 0x10000;
        unsigned last_overlap = 0;
        bool past_end = false;
        for (size_t i = 0; i < link.data.size(); ++i) {
            const unsigned address = static_cast<unsigned>(link.load + i);
            if (address > 0xFFFF) {
                past_end = true;
                break;
            }
            block_use &block = e.blocks[address / 1024];
            ++block.bytes;
            if (!loads_at(address)) {
                block.outside = true;
                first_outside = std::min(first_outside, address);
                last_outside = std::max(last_outside, address);
            }
            if (times[address]++ != 0) {
                block.overlap = true;
                first_overlap = std::min(first_overlap, address);
                last_overlap = std::max(last_overlap, address);
            }
        }
        if (past_end)
            e.problems.push_back(who + " runs past >FFFF");
        if (first_outside <= last_outside)
            e.problems.push_back(who + " puts bytes at " + address_range(first_outside, last_outside) +
                                 ", outside expansion RAM");
        if (first_overlap <= last_overlap)
            e.problems.push_back(who + " overlaps an earlier file at " + address_range(first_overlap, last_overlap));
    }
    const std::string end = chain_end_problem(chain);
    if (!end.empty())
        e.problems.push_back(end);
    return e;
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
        map += c;
    }
    map += "\n  # filled  + partly  . free expansion RAM  - no RAM  ! outside RAM  X overlap\n";
    return map;
}

}  // namespace

std::string own_name(const std::string &name) { return name.substr(folder_length(name)); }

std::string address_range(unsigned first, unsigned last) { return hex4(first) + "->" + hex4(last).substr(1); }

std::string chain_end_problem(const chain_read &chain) {
    if (chain.endless)
        return "more than " + std::to_string(most_chain_files) + " files and no flag ends the chain";
    if (chain.no_next)
        return "\"" + own_name(chain.links.back().name) + "\" says another file follows, but no name follows its "
               "last byte >FF";
    return "";
}

chain_report list_chain(const chain_read &chain) {
    std::string text = "file        flag   addresses      bytes  on disk  length word\n";
    for (const chain_link &link : chain.links) {
        std::string line = pad(own_name(link.name), 10) + "  ";
        if (!link.problem.empty()) {
            line += link.problem;
        } else {
            line += hex4(link.flag) + "  " + pad(range_of(link), 12) + "  " + right(std::to_string(link.data.size()), 5) +
                    "  " + right(std::to_string(link.on_disk), 7) + "  " +
                    (link.convention == length_kind::data_only ? "data bytes" : "counts the header");
        }
        text += line + "\n";
    }
    const examined e = examine(chain);
    text += memory_map(e.blocks);
    for (const std::string &problem : e.problems)
        text += "problem: " + problem + "\n";
    const bool loads = e.problems.empty() && !chain.links.empty();
    if (loads)
        text += "Loads: at the E/A option 5 prompt type DSK1." + own_name(chain.links.front().name) + "\n";
    else
        text += "Will not load: " + (e.problems.empty() ? std::string("no files") : e.problems.front()) + "\n";
    return {text, loads};
}

