// Where on the TI-99/4A a program's bytes may go. Two rules, both kept:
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

// Whether the image's last data byte lands where the split accepts it.
inline bool in_expansion_ram(long long image_size, long long load_address) {
    const long long last = image_size + load_address - 7;
    return !(last > 0xFFFF || (last >= 0x4000 && last <= 0x9FFF));
}

// Whether the loader may put a byte at `address` (0 .. 0xFFFF).
inline bool loads_at(unsigned address) {
    return (address >= 0x2000 && address <= 0x3FFF) || (address >= 0xA000 && address <= 0xFFFF);
}

#endif
