// The TI-99/4A's memory as pagesaw sees it: where a program's bytes may
// go, the spans every check works on, and addresses written as TI
// programmers write them. Two rules, both kept:
//
// - The split's range check (in_expansion_ram) looks at the image's last
//   byte only: it must lie at or below >3FFF, or from >A000 to >FFFF. It
//   is the rule pagesaw has always applied before writing anything, and it
//   decides the exit status; images that start low and end high pass it,
//   and so does an image that starts below >2000.
// - The loader's rule (loads_at) looks at every byte: the E/A option 5
//   loader may put bytes only into the memory expansion, >2000 to >3FFF
//   (low) and >A000 to >FFFF (high). Below >2000 lie the console ROM and
//   the scratchpad, from >4000 to >9FFF the cartridge ports and the
//   memory-mapped devices. --list judges chains by it.
//
// They differ because the first is a promise about what pagesaw accepts,
// which Makefiles rely on, and the second is what the TI will do.
#ifndef PAGESAW_MEMORY_H
#define PAGESAW_MEMORY_H

#include <algorithm>
#include <cstddef>
#include <string>

// One past the last address: a piece that ends beyond it wraps on the TI.
constexpr size_t memory_end = 0x10000;

// Addresses from `first` up to, not including, `end` (which may lie past
// memory_end: a piece that runs off the top).
struct span {
    size_t first;
    size_t end;
    bool empty() const { return end <= first; }
    unsigned last() const { return static_cast<unsigned>(end - 1); }
};

// The addresses two spans share (empty when none).
inline span overlap(const span &a, const span &b) { return {std::max(a.first, b.first), std::min(a.end, b.end)}; }

// The console's memory map, each range as a span.
constexpr span console_rom{0x0000, 0x2000};       // and the scratchpad's page
constexpr span low_expansion{0x2000, 0x4000};     // the 32K's low 8 KB
constexpr span ports{0x4000, 0xA000};             // DSRs, cartridges, devices
constexpr span cartridge_space{0x6000, 0x8000};   // a cartridge's ROM banks
constexpr span scratchpad{0x8000, 0x8400};        // and its mirrors
constexpr span high_expansion{0xA000, 0x10000};   // the 32K's high 24 KB

// Whether the image's last data byte lands where the split accepts it.
inline bool in_expansion_ram(long long image_size, long long load_address) {
    const long long last = image_size + load_address - 7;
    return !(last >= static_cast<long long>(memory_end) ||
             (last >= static_cast<long long>(ports.first) && last < static_cast<long long>(ports.end)));
}

// Whether the loader may put a byte at `address` (0 .. 0xFFFF).
inline bool loads_at(unsigned address) {
    return (address >= low_expansion.first && address < low_expansion.end) ||
           (address >= high_expansion.first && address < high_expansion.end);
}

// ">A000"; an address past >FFFF has five digits.
inline std::string address_text(size_t address) {
    // By hand: a split may say a dozen of these, and printf costs more than
    // the rest of the line.
    static const char digits[] = "0123456789ABCDEF";
    // Four digits, or as many as a value past the 64 KB has (an ELF
    // file's entry may be any 32-bit value).
    int count = 4;
    for (size_t above = address >> 16; above != 0; above >>= 4)
        ++count;
    std::string text(static_cast<size_t>(count) + 1, '>');
    for (int i = count; i > 0; --i, address >>= 4)
        text[static_cast<size_t>(i)] = digits[address & 0xF];
    return text;
}

// ">A000->BFF9", as TI programmers write a range (">FFEE->10599" past the
// top).
inline std::string address_range(size_t first, size_t last) {
    std::string text = address_text(first);
    const std::string second = address_text(last);
    text.append("->").append(second, 1, std::string::npos);
    return text;
}

// The same for a span that is not empty.
inline std::string span_text(const span &s) { return address_range(s.first, s.end - 1); }

#endif
