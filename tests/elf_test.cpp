// ELF executables read on their own: which bytes are the program, where it
// starts, and every file that is no program pagesaw takes refused with its
// reason. The files are made here field by field, as a linker lays them
// out; the system tests link real ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "bytes.h"
#include "elf.h"
#include "identify.h"
#include "inputs.h"
#include "messages.h"
#include "pagesaw.h"

namespace {

using bytes = std::vector<unsigned char>;

void put16(bytes &b, size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

void put32(bytes &b, size_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

struct section_spec {
    std::string name;
    uint32_t type;    // 1 PROGBITS, 8 NOBITS, 3 STRTAB
    uint32_t flags;   // 2 ALLOC
    uint32_t address;
    bytes content;   // for NOBITS, only its size counts
};

struct segment_spec {
    uint32_t offset;
    uint32_t vaddr;
    uint32_t paddr;
    uint32_t filesz;
    uint32_t memsz;
};

// An ELF file: the header, the program headers after it, each section's
// bytes, the section names, then the section headers.
bytes make_elf(const std::vector<section_spec> &sections, uint32_t entry, unsigned type = 2,
               const std::vector<segment_spec> &segments = {}) {
    bytes b(52 + 32 * segments.size(), 0);
    const unsigned char ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::copy(ident, ident + 7, b.begin());
    put16(b, 16, type);
    put16(b, 18, 4);   // any machine
    put32(b, 20, 1);
    put32(b, 24, entry);
    put32(b, 28, segments.empty() ? 0 : 52);
    put16(b, 40, 52);
    put16(b, 42, 32);
    put16(b, 44, static_cast<unsigned>(segments.size()));
    for (size_t k = 0; k < segments.size(); ++k) {
        const size_t at = 52 + 32 * k;
        put32(b, at, 1);
        put32(b, at + 4, segments[k].offset);
        put32(b, at + 8, segments[k].vaddr);
        put32(b, at + 12, segments[k].paddr);
        put32(b, at + 16, segments[k].filesz);
        put32(b, at + 20, segments[k].memsz);
    }
    std::vector<uint32_t> offsets;
    bytes names(1, 0);
    std::vector<uint32_t> name_at;
    for (const section_spec &s : sections) {
        offsets.push_back(static_cast<uint32_t>(b.size()));
        if (s.type != 8)
            b.insert(b.end(), s.content.begin(), s.content.end());
        name_at.push_back(static_cast<uint32_t>(names.size()));
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    const auto names_offset = static_cast<uint32_t>(b.size());
    const auto names_name = static_cast<uint32_t>(names.size());
    const std::string shstrtab = ".shstrtab";
    names.insert(names.end(), shstrtab.begin(), shstrtab.end());
    names.push_back(0);
    b.insert(b.end(), names.begin(), names.end());
    const auto shoff = static_cast<uint32_t>(b.size());
    const size_t count = sections.size() + 2;   // the null section, the names
    b.resize(b.size() + 40 * count, 0);
    for (size_t k = 0; k < sections.size(); ++k) {
        const size_t at = shoff + 40 * (k + 1);
        put32(b, at, name_at[k]);
        put32(b, at + 4, sections[k].type);
        put32(b, at + 8, sections[k].flags);
        put32(b, at + 12, sections[k].address);
        put32(b, at + 16, offsets[k]);
        put32(b, at + 20, static_cast<uint32_t>(sections[k].content.size()));
    }
    const size_t names_header = shoff + 40 * (count - 1);
    put32(b, names_header, names_name);
    put32(b, names_header + 4, 3);
    put32(b, names_header + 16, names_offset);
    put32(b, names_header + 20, static_cast<uint32_t>(names.size()));
    put32(b, 32, shoff);
    put16(b, 46, 40);
    put16(b, 48, static_cast<unsigned>(count));
    put16(b, 50, static_cast<unsigned>(count - 1));
    return b;
}

// A program as TI C projects link one: code at >A000, data at >2080, .bss
// after the data, a symbol table that is no part of the program.
std::vector<section_spec> c_program() {
    return {{".text", 1, 6, 0xA000, bytes(0x40, 0x11)},
            {".rodata", 1, 2, 0xA040, bytes(0x10, 0x22)},
            {".data", 1, 3, 0x2080, bytes(0x20, 0x33)},
            {".bss", 8, 3, 0x20A0, bytes(0x100, 0)},
            {".symtab", 2, 0, 0, bytes(0x30, 0x44)}};
}

TEST(Elf, TheProgramIsItsAllocatedSections) {
    const bytes file = make_elf(c_program(), 0xA010);
    EXPECT_EQ(identify(file.data(), file.size()), input_kind::elf);
    elf_program program;
    ASSERT_TRUE(read_elf(file.data(), file.size(), &program).ok());
    EXPECT_EQ(program.entry, 0xA010U);
    ASSERT_EQ(program.sections.size(), 4U);   // not the symbols
    const struct {
        const char *name;
        unsigned address;
        size_t size;
        bool loaded;
        unsigned char fill;
    } expected[] = {{".text", 0xA000, 0x40, true, 0x11},
                    {".rodata", 0xA040, 0x10, true, 0x22},
                    {".data", 0x2080, 0x20, true, 0x33},
                    {".bss", 0x20A0, 0x100, false, 0}};
    for (size_t k = 0; k < 4; ++k) {
        const elf_section &s = program.sections[k];
        EXPECT_EQ(s.name, expected[k].name);
        EXPECT_EQ(s.address, expected[k].address) << s.name;
        EXPECT_EQ(s.size, expected[k].size) << s.name;
        EXPECT_EQ(s.bytes != nullptr, expected[k].loaded) << s.name;
        if (s.bytes != nullptr) {
            EXPECT_EQ(s.bytes[0], expected[k].fill) << s.name;
        }
    }
}

TEST(Elf, ALoadAddressGivenByTheLinkerScript) {
    // .data linked for >2080 but stored at >C000 (AT(>C000)): its LOAD
    // segment's physical address says where its bytes go.
    std::vector<section_spec> sections = {{".text", 1, 6, 0xA000, bytes(0x10, 0x11)},
                                          {".data", 1, 3, 0x2080, bytes(0x20, 0x33)}};
    const bytes probe = make_elf(sections, 0xA000, 2, {{0, 0, 0, 0, 0}});
    // Where .data's bytes stand in the file, as make_elf lays it out.
    const uint32_t data_offset = 52 + 32 + 0x10;
    const bytes file = make_elf(sections, 0xA000, 2, {{data_offset, 0x2080, 0xC000, 0x20, 0x20}});
    ASSERT_EQ(file.size(), probe.size());
    elf_program program;
    ASSERT_TRUE(read_elf(file.data(), file.size(), &program).ok());
    EXPECT_EQ(program.sections[1].address, 0xC000U);
}

TEST(Elf, WhatIsNoProgramIsRefusedWithItsReason) {
    const bytes good = make_elf(c_program(), 0xA010);
    const auto changed = [&](size_t at, unsigned char value) {
        bytes b = good;
        b[at] = value;
        return b;
    };
    const auto word = [&](size_t at, unsigned value) {
        bytes b = good;
        put16(b, at, value);
        return b;
    };
    std::vector<section_spec> past_top = c_program();
    past_top[0].address = 0xFFF0;
    std::vector<section_spec> on_each_other = c_program();
    on_each_other[1].address = 0xA020;
    bytes cut_section = good;
    put32(cut_section, 0x20, static_cast<uint32_t>(cut_section.size()) - 40);   // the table's end cut off
    bytes long_section = good;
    put32(long_section, read32(good.data() + 32) + 40 + 20, 0x7FFFFFFF);   // .text's size
    const struct {
        const char *what;
        bytes file;
        std::string problem;
    } cases[] = {
        {"an object file", make_elf(c_program(), 0, 1), "an object file, not linked: link it first"},
        {"a shared object", make_elf(c_program(), 0xA010, 3), "a shared object (ET_DYN): not taken"},
        {"64-bit", changed(4, 2), "64-bit: another machine's program"},
        {"little-endian", changed(5, 1), "little-endian: another machine's program"},
        {"too short", bytes(good.begin(), good.begin() + 40), "too short for an ELF header"},
        {"no section table",
         [&] {
             bytes b = good;
             put32(b, 32, 0);
             return b;
         }(),
         "no section headers"},
        {"extended numbering", word(48, 0), "extended section numbering: not taken"},
        {"section headers of another size", word(46, 64), "section headers of 64 bytes, not 40"},
        {"a table past the end", cut_section, "section headers past the end of the file"},
        {"a section past the end", long_section, "section .text past the end of the file"},
        {"a section past >FFFF", make_elf(past_top, 0xFFF0), "section .text runs past >FFFF"},
        {"sections on each other", make_elf(on_each_other, 0xA010), "sections .text and .rodata both at >A020->A02F"},
        {"an entry in .bss", make_elf(c_program(), 0x20A0), "its entry, >20A0, is where no section loads"},
        {"an entry nowhere", make_elf(c_program(), 0x5000), "its entry, >5000, is where no section loads"},
        {"an entry past 64 KB", make_elf(c_program(), 0x80000000), "its entry, >80000000, is where no section loads"},
    };
    for (const auto &c : cases) {
        elf_program program;
        EXPECT_EQ(read_elf(c.file.data(), c.file.size(), &program).detail(), c.problem) << c.what;
    }
}

// `file` written to a temporary file, removed when it goes.
struct temp_elf {
    explicit temp_elf(const bytes &file) {
        char name[] = "/tmp/pagesaw-elf-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ~temp_elf() { std::remove(path.c_str()); }
    temp_elf(const temp_elf &) = delete;
    temp_elf &operator=(const temp_elf &) = delete;
    std::string path;
};

// The sections of one LOAD segment are one piece, the bytes the linker
// leaves between them for alignment zero; another segment is another
// piece. (`ld -N -Ttext=0xa000`: .rodata ends at >A27C, .data at >A280.)
TEST(Elf, TheSectionsOfOneSegmentAreOnePiece) {
    const std::vector<section_spec> sections = {
        {".text", 1, 6, 0xA000, bytes(0x27D, 0x11)},
        {".align", 1, 0, 0, bytes(3, 0x7E)},   // no part of the program: fills the file as memory
        {".data", 1, 3, 0xA280, bytes(0x20, 0x33)},
        {".low", 1, 3, 0x2000, bytes(0x10, 0x44)},
    };
    const uint32_t text_offset = 52 + 2 * 32;
    const bytes file =
        make_elf(sections, 0xA000, 2,
                 {{text_offset, 0xA000, 0xA000, 0x2A0, 0x2A0}, {text_offset + 0x2A0, 0x2000, 0x2000, 0x10, 0x10}});
    const temp_elf elf(file);
    const char *path = elf.path.c_str();
    request job;
    job.what = mode::join;
    job.input = path;
    inputs in;
    ASSERT_TRUE(read_inputs(job, job_reads(job.what), &in).ok());
    ASSERT_EQ(in.program.regions.size(), 2U);
    const region &code = in.program.regions[0];
    EXPECT_EQ(code.load, 0xA000U);
    ASSERT_EQ(code.bytes.size, 0x2A0U);
    bytes expected(0x27D, 0x11);
    expected.resize(0x280, 0);
    expected.resize(0x2A0, 0x33);
    EXPECT_EQ(bytes(code.bytes.data, code.bytes.data + code.bytes.size), expected);
    EXPECT_EQ(in.program.regions[1].load, 0x2000U);
    EXPECT_EQ(in.program.regions[1].bytes.size, 0x10U);
}

// The range refusal says where, from which file and which section.
TEST(Elf, ARangeRefusalNamesTheSection) {
    const bytes file = make_elf({{".text", 1, 6, 0x5000, bytes(0x1000, 0x11)}}, 0x5000);
    const temp_elf elf(file);
    const char *path = elf.path.c_str();
    request job;
    job.input = path;
    inputs in;
    const outcome read = read_inputs(job, job_reads(job.what), &in);
    EXPECT_EQ(message(read),
              "Program loaded outside expansion RAM: >5000->5FFF (\"" + std::string(path).substr(5) + "\" .text)\n");
}

TEST(Elf, AFileLargerThanAnyOtherInputIsReadWhole) {
    // Debug sections make a small program's file large: 600 KB of them,
    // after the program's own sections.
    std::vector<section_spec> sections = c_program();
    sections.push_back({".debug_info", 1, 0, 0, bytes(600 * 1024, 0x55)});
    const bytes file = make_elf(sections, 0xA010);
    ASSERT_GT(file.size(), static_cast<size_t>(512 * 1024));
    const temp_elf elf(file);
    const char *path = elf.path.c_str();
    for (const mode what : {mode::split, mode::list, mode::join, mode::cart}) {
        request job;
        job.what = what;
        job.input = path;
        inputs in;
        const outcome read = read_inputs(job, job_reads(job.what), &in);
        EXPECT_TRUE(read.ok()) << static_cast<int>(what) << ": " << read.detail();
        EXPECT_EQ(in.program.regions.size(), 3U) << static_cast<int>(what);   // entry, rest of code, data
        EXPECT_EQ(in.program.cleared.size(), 1U) << static_cast<int>(what);
    }
}

}   // namespace
