// The object code loader on records made here: every word lands where its
// tags say, damage is refused naming the record, and random programs load
// exactly the words they hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "object_code.h"
#include "messages.h"

namespace {

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

enum class form { text, compressed };
enum class wrapping { fixed, lines, sectors };

// One tag: its code, its word (none for F), its name (padded).
struct tag {
    char code;
    unsigned word;
    std::string name;
};

std::string encode(const tag &t, form f) {
    if (f == form::text)
        return t.code + hex4(t.word) + t.name;
    const char code = t.code == '0' ? '\x01' : t.code;
    return std::string(1, code) + static_cast<char>(t.word >> 8 & 0xFF) + static_cast<char>(t.word & 0xFF) + t.name;
}

// Records as an assembler writes them: tags up to `fill` bytes, then the
// checksum tag (or, compressed and without `checksums`, none) and the end
// tag, padded to 80 with a sequence number.
struct writer {
    form f = form::text;
    size_t fill = 70;
    bool checksums = true;
    std::vector<std::string> records;
    std::string record;

    void close() {
        if (record.empty())
            return;
        if (f == form::text || checksums) {
            record += '7';
            unsigned sum = 0;
            for (const char c : record)
                sum += static_cast<unsigned char>(c);
            record += encode({'7', (0x10000 - (sum & 0xFFFF)) & 0xFFFF, ""}, f).substr(1);
        }
        record += 'F';
        if (record.size() <= 76) {
            record.resize(76, ' ');
            record += hex4(static_cast<unsigned>(records.size() + 1));
        }
        record.resize(80, ' ');
        records.push_back(record);
        record.clear();
    }
    // What closing a record adds to it.
    size_t closing() const { return f == form::text ? 6 : checksums ? 4 : 1; }
    void add(const tag &t) {
        const std::string bytes = encode(t, f);
        if (record.size() + bytes.size() > fill || record.size() + bytes.size() + closing() > 80)
            close();
        record += bytes;
    }
    // The file: the records, the end-of-file record, wrapped.
    std::string file(wrapping w) {
        close();
        std::vector<std::string> all = records;
        all.push_back(std::string(":       tests").append(67, ' '));
        std::string out;
        if (w == wrapping::sectors) {
            std::string header(128, '\0');
            header[0] = 7;
            header.replace(1, 7, "TIFILES");
            const size_t sectors = (all.size() + 2) / 3;
            header[9] = static_cast<char>(sectors);
            header[11] = 3;    // records in a sector
            header[13] = 80;   // record length
            header[14] = static_cast<char>(all.size());
            out = header;
            for (size_t k = 0; k < all.size(); ++k) {
                out += all[k];
                if (k % 3 == 2 || k + 1 == all.size())
                    out.append(256 - (k % 3 + 1) * 80, '\0');
            }
            return out;
        }
        for (const std::string &r : all)
            out += w == wrapping::lines ? r + "\r\n" : r;
        return out;
    }
};

struct loaded {
    says what;
    std::string subject;
    std::string detail;
    std::vector<std::pair<unsigned, std::vector<unsigned char>>> regions;
    unsigned utilities;   // the E/A utilities asked for
};

loaded load(const std::vector<std::string> &files, unsigned base) {
    std::vector<object_file> objects;
    for (size_t k = 0; k < files.size(); ++k)
        objects.push_back({"f" + std::to_string(k) + ".obj", reinterpret_cast<const unsigned char *>(files[k].data()),
                           files[k].size()});
    byte_buffer memory;
    program_image program;
    const outcome result = load_objects(objects, base, &memory, &program);
    loaded out{result.message, result.subject(), result.detail(), {}, program.utilities};
    for (const region &r : program.regions)
        out.regions.push_back({r.load, std::vector<unsigned char>(r.bytes.data, r.bytes.data + r.bytes.size)});
    return out;
}

// The words absolute() writes, as bytes from its address.
std::vector<unsigned char> absolute_bytes(size_t words) {
    std::vector<unsigned char> out;
    for (size_t k = 0; k < words; ++k) {
        const auto word = static_cast<unsigned>(k * 0x1357 + 0x0101) & 0xFFFF;
        out.push_back(static_cast<unsigned char>(word >> 8));
        out.push_back(static_cast<unsigned char>(word & 0xFF));
    }
    return out;
}

// Absolute code: `words` words from `address`, each record beginning with
// its load address when `address_each_record` (as xas99 writes them).
writer absolute(form f, unsigned address, size_t words, bool address_each_record, size_t fill = 70) {
    writer w;
    w.f = f;
    w.fill = fill;
    w.add({'0', 0, "PROG    "});
    w.add({'9', address, ""});
    for (size_t k = 0; k < words; ++k) {
        if (address_each_record && w.record.empty())
            w.add({'9', static_cast<unsigned>(address + 2 * k), ""});
        w.add({'B', static_cast<unsigned>(k * 0x1357 + 0x0101), ""});
    }
    w.add({'1', address, ""});
    return w;
}

// A relocatable module: words that are addresses within it (C) among
// words that are not (B), and a DEF.
writer relocatable(form f, size_t words) {
    writer w;
    w.f = f;
    w.add({'0', static_cast<unsigned>(2 * words + 16), "MOD     "});
    w.add({'A', 0, ""});
    for (size_t k = 0; k < words; ++k) {
        if (w.record.empty())
            w.add({'A', static_cast<unsigned>(2 * k), ""});
        w.add({k % 3 == 1 ? 'C' : 'B', static_cast<unsigned>(k % 3 == 1 ? 2 * (k / 2) : 0xC000 + k), ""});
    }
    w.add({'5', 0, "START "});
    w.add({'2', 0, ""});
    return w;
}

// Replaces byte `at` of record `k` (1 the first) of a file with `byte`;
// with `resum`, writes the text record's checksum (at 71) for the new
// bytes, so that only what the byte itself is can be found wrong.
std::string damaged(writer w, size_t k, size_t at, char byte, wrapping how, bool resum = false) {
    w.close();
    std::string &r = w.records[k - 1];
    r[at] = byte;
    if (resum) {
        unsigned sum = 0;
        for (size_t i = 0; i <= 70; ++i)
            sum += static_cast<unsigned char>(r[i]);
        r.replace(71, 4, hex4(0x10000 - (sum & 0xFFFF)));
    }
    return w.file(how);
}

TEST(ObjectCode, EveryWordLandsWhereItsTagsSay) {
    for (const form f : {form::text, form::compressed}) {
        const char *name = f == form::text ? "text" : "compressed";
        for (const wrapping how : {wrapping::fixed, wrapping::lines, wrapping::sectors}) {
            if (f == form::compressed && how == wrapping::lines)
                continue;   // binary: records of 80 bytes, never lines
            const std::string in = std::string(name) + " wrapping " + std::to_string(static_cast<int>(how));
            for (const size_t words : {1, 13, 14, 200, 3000}) {
                const loaded l = load({absolute(f, 0xA000, words, false).file(how)}, 0xA000);
                ASSERT_EQ(l.what, says::none) << in << ", " << words << " words: " << l.detail;
                ASSERT_EQ(l.regions.size(), 1U) << in;
                EXPECT_EQ(l.regions[0].first, 0xA000U) << in;
                EXPECT_EQ(l.regions[0].second, absolute_bytes(words)) << in << ", " << words << " words";
            }
            // Each record beginning with its load address, records of any fill.
            for (const size_t fill : {8, 20, 35, 60, 74, 75}) {
                const loaded l = load({absolute(f, 0x2000, 500, true, fill).file(how)}, 0xA000);
                ASSERT_EQ(l.what, says::none) << in << ", records of " << fill;
                ASSERT_EQ(l.regions.size(), 1U);
                EXPECT_EQ(l.regions[0].first, 0x2000U);
                EXPECT_EQ(l.regions[0].second, absolute_bytes(500)) << in << ", records of " << fill;
            }
            // A module at any base: C words relocated, B words as they are,
            // its BSS (16 bytes) part of it.
            for (const unsigned base : {0xA000U, 0x2466U}) {
                const loaded l = load({relocatable(f, 700).file(how)}, base);
                ASSERT_EQ(l.what, says::none) << in << ", module at " << base;
                ASSERT_EQ(l.regions.size(), 1U);
                EXPECT_EQ(l.regions[0].first, base);
                const std::vector<unsigned char> &got = l.regions[0].second;
                ASSERT_EQ(got.size(), 2 * 700U + 16);
                for (unsigned k = 0; k < 700; ++k) {
                    const unsigned word = k % 3 == 1 ? (2 * (k / 2) + base) & 0xFFFF : 0xC000 + k;
                    EXPECT_EQ(read16(got.data() + 2 * k), word) << in << ", word " << k;
                }
            }
        }
    }
}

TEST(ObjectCode, MemoryEndsAndOtherPieces) {
    struct case_ {
        const char *what;
        std::vector<std::string> files;
        says expected;
        const char *detail;   // its start, for a refusal
    };
    const auto text = [](unsigned address, size_t words) {
        return absolute(form::text, address, words, false).file(wrapping::fixed);
    };
    // Two unnamed modules of 4 bytes each: from >FFFC the first fills
    // memory to its end.
    const auto unnamed = [] {
        writer w;
        w.add({'0', 4, "        "});
        w.add({'A', 0, ""});
        w.add({'B', 0x1234, ""});
        return w.file(wrapping::fixed);
    };
    const case_ cases[] = {
        {"up to >FFFF", {text(0xFF00, 128)}, says::none, ""},
        {"a module after memory's end",
         {unnamed(), unnamed()},
         says::bad_object,
         "record 1: its module does not fit: the modules before it reach >FFFF"},
        {"past >FFFF", {text(0xFF00, 129)}, says::bad_object, "record 10: code past >FFFF"},
        // Said as for any two inputs on the same bytes (the detail is the
        // other file).
        {"a second file runs into the first", {text(0xB000, 100), text(0xAF00, 300)}, says::pieces_overlap, "f0.obj"},
        {"a module placed over absolute code",
         {text(0xA100, 40), relocatable(form::text, 300).file(wrapping::fixed)},
         says::bad_object,
         "record 1: module \"MOD\" loads over \"f0.obj\""},
    };
    for (const case_ &c : cases) {
        const loaded l = load(c.files, c.files.size() == 2 && c.files[0] == c.files[1] ? 0xFFFC : 0xA000);
        EXPECT_EQ(l.what, c.expected) << c.what;
        EXPECT_EQ(l.detail.substr(0, std::string(c.detail).size()), c.detail) << c.what << ": " << l.detail;
    }
}

TEST(ObjectCode, DamageIsRefusedNamingTheRecord) {
    struct fault {
        const char *what;
        size_t record;
        size_t at;
        char byte;
        const char *detail;   // "" where the damage still reads as records
    };
    // Record 3 of 500 words written 14 to a record: B tags at 0, 5, 10 ...
    const fault text_faults[] = {
        {"checksum digit", 3, 71, '0', "record 3: a checksum that does not add up"},
        {"lower-case digit", 3, 12, 'a', "record 3: tag B: \"a\" is not a hex digit"},
        {"not a digit", 3, 23, 'G', "record 3: tag B: \"G\" is not a hex digit"},
        {"C tag", 3, 35, 'C', "record 3: a checksum that does not add up"},
        {"unknown tag", 3, 40, 'E', "record 3: an unknown tag"},
        {"end tag early", 3, 45, 'F', ""},
        {"address tag", 3, 0, '9', "record 3: a checksum that does not add up"},
        {"last record", 36, 20, 'x', "record 36: an unknown tag"},
    };
    for (const wrapping how : {wrapping::fixed, wrapping::sectors, wrapping::lines})
        for (const fault &f : text_faults) {
            const loaded l =
                load({damaged(absolute(form::text, 0xA000, 500, false), f.record, f.at, f.byte, how)}, 0xA000);
            EXPECT_EQ(l.what, *f.detail != 0 ? says::bad_object : says::none) << f.what;
            EXPECT_EQ(l.detail, f.detail) << f.what;
        }
    // Digits that are not, in each place of a tag, with the checksum made
    // right for them: refused because of what they are.
    for (const size_t at : {1, 2, 3, 4, 31, 32, 33, 34, 66, 69, 72, 74})
        for (const char c : {'a', 'f', 'G', '/', ':', '@', ' ', '\0', '\xC1'}) {
            const std::string what =
                "digit " + std::to_string(static_cast<unsigned char>(c)) + " at " + std::to_string(at);
            const loaded l =
                load({damaged(absolute(form::text, 0xA000, 500, false), 3, at, c, wrapping::fixed, at < 70)}, 0xA000);
            EXPECT_EQ(l.what, says::bad_object) << what;
            EXPECT_EQ(l.detail.substr(0, 10), "record 3: ") << what;
        }
    // Compressed: B tags at 0, 3, 6 ... of 25-word records.
    const fault compressed_faults[] = {
        {"checksum byte", 3, 76, 'x', "record 3: a checksum that does not add up"},
        {"C tag", 3, 9, 'C', "record 3: a checksum that does not add up"},
        {"unknown tag", 3, 30, 'E', "record 3: an unknown tag"},
        {"no end tag", 3, 78, ' ', "record 3: an unknown tag"},
        {"a data byte", 3, 31, '\xFF', "record 3: a checksum that does not add up"},
    };
    for (const wrapping how : {wrapping::fixed, wrapping::sectors})
        for (const fault &f : compressed_faults) {
            const loaded l = load(
                {damaged(absolute(form::compressed, 0xA000, 500, false, 75), f.record, f.at, f.byte, how)}, 0xA000);
            EXPECT_EQ(l.what, says::bad_object) << f.what;
            EXPECT_EQ(l.detail, f.detail) << f.what;
        }
    // Compressed records may carry no checksum at all.
    writer bare = absolute(form::compressed, 0xA000, 500, false, 75);
    bare.checksums = false;
    const loaded l = load({bare.file(wrapping::fixed)}, 0xA000);
    EXPECT_EQ(l.what, says::none) << l.detail;
}

// Random programs: modules and absolute code, address tags that go on or
// jump, words relocated or not, records of any fill. Every word lands at
// its address (the last one written there wins), nothing else is loaded;
// damaged ones load or are refused naming a record.
TEST(ObjectCode, RandomProgramsLoadExactlyTheirWords) {
    std::mt19937 random(20261213);
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    int loaded_ones = 0;
    for (int round = 0; round < 400; ++round) {
        writer w;
        w.f = pick(2) == 0 ? form::text : form::compressed;
        w.fill = 10 + pick(66);
        w.checksums = pick(4) != 0;
        const bool module = pick(2) == 0;
        const unsigned base = 0xA000 + 2 * pick(0x100);
        const unsigned length = module ? 0x400 + pick(0x800) : 0;
        w.add({'0', length, "R       "});
        unsigned address = module ? 0 : 0xA000 + 2 * pick(0x2000);
        w.add({module ? 'A' : '9', address, ""});
        std::map<unsigned, unsigned char> written;
        const unsigned words = 1 + pick(1500);
        for (unsigned k = 0; k < words; ++k) {
            if (w.record.empty() && pick(2) == 0)
                w.add({module ? 'A' : '9', address = pick(8) == 0 ? 2 * pick(0x8000) : address, ""});
            else if (pick(200) == 0)
                w.add({module ? 'A' : '9', address = module ? 2 * pick(0x400) : 2 * pick(0x8000), ""});
            const bool relocated = module && pick(3) == 0;
            const auto value = static_cast<unsigned>(random() & 0xFFFF);
            w.add({relocated ? 'C' : 'B', value, ""});
            const unsigned at = (module ? base : 0) + address;
            const unsigned word = relocated ? (value + base) & 0xFFFF : value;
            if (at + 2 <= 0x10000) {
                written[at] = static_cast<unsigned char>(word >> 8);
                written[at + 1] = static_cast<unsigned char>(word & 0xFF);
            }
            address += 2;
        }
        w.close();
        const bool damage = pick(3) == 0;
        if (damage) {
            std::string &r = w.records[pick(static_cast<unsigned>(w.records.size()))];
            r[pick(80)] = static_cast<char>(pick(256));
        }
        const wrapping how = pick(3) == 0 ? wrapping::sectors : pick(2) == 0 ? wrapping::lines : wrapping::fixed;
        const loaded l =
            load({w.file(w.f == form::compressed && how == wrapping::lines ? wrapping::fixed : how)}, base);
        const std::string what = "round " + std::to_string(round);
        if (l.what != says::none) {
            EXPECT_EQ(l.what, says::bad_object) << what;
            EXPECT_NE(l.detail.find("record "), std::string::npos) << what << ": " << l.detail;
            continue;
        }
        ++loaded_ones;
        if (damage)
            continue;   // a damaged byte may still be a word, elsewhere
        std::map<unsigned, unsigned char> memory;
        for (const auto &r : l.regions)
            for (size_t i = 0; i < r.second.size(); ++i)
                memory[r.first + static_cast<unsigned>(i)] = r.second[i];
        for (const auto &[at, byte] : written)
            ASSERT_EQ(memory.count(at), 1U) << what << ", >" << std::hex << at;
        for (const auto &[at, byte] : memory) {
            const auto found = written.find(at);
            ASSERT_EQ(found == written.end() ? 0 : found->second, byte) << what << ", >" << std::hex << at;
        }
    }
    EXPECT_GT(loaded_ones, 200);
}

}   // namespace

namespace {

// Absolute code at >A000 that uses `symbol` at >A000 and >A004 (one REF
// chain: the last use first), with a word of its own between them.
std::string uses_of(const std::string &symbol) {
    writer w;
    w.add({'0', 0, "PROG    "});
    w.add({'9', 0xA000, ""});
    w.add({'B', 0x0000, ""});   // the first use: the chain's end
    w.add({'B', 0x1234, ""});
    w.add({'B', 0xA000, ""});   // the second use: on to the first
    w.add({'4', 0xA004, (symbol + "      ").substr(0, 6)});
    w.add({'1', 0xA000, ""});
    return w.file(wrapping::fixed);
}

TEST(ObjectCode, NamesTheEaLoaderPredefines) {
    const struct {
        const char *symbol;
        says expected;
        unsigned value;           // at each use, when it loads
        const char *detail;       // the refusal, when it does not
        unsigned utilities = 0;   // what it asks pagesaw to link in
    } cases[] = {
        // Fixed addresses resolve wherever a program REFs them.
        {"VDPWA", says::none, 0x8C02, ""},
        {"VDPSTA", says::none, 0x8802, ""},
        {"VDPST", says::none, 0x8802, ""},
        {"UTLTAB", says::none, 0x2022, ""},
        {"SCAN", says::none, 0x000E, ""},
        {"GPLWS", says::none, 0x83E0, ""},
        {"STATUS", says::none, 0x837C, ""},
        // BASIC's interface and E/A's loader: refused for what they are.
        {"NUMASG", says::bad_object, 0, "\"NUMASG\" needs BASIC's stacks (CALL LINK)"},
        {"ERR", says::bad_object, 0, "\"ERR\" needs BASIC's stacks (CALL LINK)"},
        {"LOADER", says::bad_object, 0, "\"LOADER\" is E/A's loader: option 5 has none"},
        // A utility no input DEFs: its BLWP vector, the routine asked for
        // (bit k for ea_names[k]).
        {"GPLLNK", says::none, 0x2100, "", 1U << 0},
        {"VSBW", says::none, 0x210C, "", 1U << 3},
        {"DSRLNK", says::none, 0x2120, "", 1U << 8},
        {"MYSUB", says::unresolved, 0, "MYSUB"},
    };
    for (const auto &c : cases) {
        const loaded l = load({uses_of(c.symbol)}, 0xA000);
        EXPECT_EQ(l.what, c.expected) << c.symbol;
        EXPECT_EQ(l.utilities, c.utilities) << c.symbol;
        if (c.expected != says::none) {
            EXPECT_EQ(l.detail, c.detail) << c.symbol;
            continue;
        }
        ASSERT_EQ(l.regions.size(), 1U) << c.symbol;
        const std::vector<unsigned char> &bytes = l.regions[0].second;
        ASSERT_EQ(bytes.size(), 6U) << c.symbol;
        EXPECT_EQ(bytes[0] << 8 | bytes[1], static_cast<int>(c.value)) << c.symbol;
        EXPECT_EQ(bytes[2] << 8 | bytes[3], 0x1234) << c.symbol;
        EXPECT_EQ(bytes[4] << 8 | bytes[5], static_cast<int>(c.value)) << c.symbol;
    }
    // A file that DEFs one of the names is the one used.
    writer own;
    own.add({'0', 0, "OWN     "});
    own.add({'9', 0xB000, ""});
    own.add({'B', 0x0000, ""});
    own.add({'6', 0xB000, "VDPWA "});
    own.add({'6', 0xB000, "VMBW  "});
    const loaded defined = load({uses_of("VDPWA"), own.file(wrapping::fixed)}, 0xA000);
    ASSERT_EQ(defined.what, says::none) << defined.detail;
    EXPECT_EQ(defined.regions[0].second[0] << 8 | defined.regions[0].second[1], 0xB000);
    const loaded own_utility = load({uses_of("VMBW"), own.file(wrapping::fixed)}, 0xA000);
    ASSERT_EQ(own_utility.what, says::none) << own_utility.detail;
    EXPECT_EQ(own_utility.regions[0].second[0] << 8 | own_utility.regions[0].second[1], 0xB000);
    EXPECT_EQ(own_utility.utilities, 0U) << "nothing linked for a utility an input DEFs";
}

}   // namespace
