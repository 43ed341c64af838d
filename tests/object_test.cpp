// The object code reader: plain records read many at a time load exactly
// what reading them tag by tag loads, whatever the records hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data_words.h"
#include "object_code.h"
#include "pagesaw.h"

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
    status what;
    std::string subject;
    std::string detail;
    std::vector<std::pair<unsigned, std::vector<unsigned char>>> regions;
};

// The files loaded, with the plain-record readers on or off.
loaded load(const std::vector<std::string> &files, unsigned base, bool plain) {
    use_plain_record_readers(plain);
    std::vector<std::string> padded;
    std::vector<object_file> objects;
    padded.reserve(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        padded.push_back(files[k] + std::string(object_code_slack, '\0'));
        objects.push_back({"f" + std::to_string(k) + ".obj", reinterpret_cast<const unsigned char *>(padded[k].data()),
                           files[k].size()});
    }
    byte_buffer memory;
    program_image program;
    const outcome result = load_objects(objects, base, &memory, &program);
    use_plain_record_readers(true);
    loaded out{result.what, result.subject, result.detail, {}};
    for (const region &r : program.regions)
        out.regions.push_back({r.load, std::vector<unsigned char>(r.bytes.data, r.bytes.data + r.bytes.size)});
    return out;
}

// Loads the files both ways; what they loaded (or why not), the same.
loaded expect_same_either_way(const std::vector<std::string> &files, unsigned base, const std::string &what) {
    const loaded by_tags = load(files, base, false);
    const loaded plain = load(files, base, true);
    EXPECT_EQ(plain.what, by_tags.what) << what;
    EXPECT_EQ(plain.subject, by_tags.subject) << what;
    EXPECT_EQ(plain.detail, by_tags.detail) << what;
    EXPECT_EQ(plain.regions, by_tags.regions) << what;
    return plain;
}

// The bytes loaded, in address order of the regions' loads.
size_t bytes_loaded(const loaded &l) {
    size_t n = 0;
    for (const auto &r : l.regions)
        n += r.second.size();
    return n;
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

TEST(PlainRecords, LoadWhatReadingTagByTagLoads) {
    for (const form f : {form::text, form::compressed}) {
        const char *name = f == form::text ? "text" : "compressed";
        for (const wrapping how : {wrapping::fixed, wrapping::lines, wrapping::sectors}) {
            if (f == form::compressed && how == wrapping::lines)
                continue;   // binary: records of 80 bytes, never lines
            const std::string in = std::string(name) + " wrapping " + std::to_string(static_cast<int>(how));
            for (const size_t words : {1, 5, 6, 7, 12, 13, 14, 16, 30, 200, 3000}) {
                const loaded l = expect_same_either_way({absolute(f, 0xA000, words, false).file(how)}, 0xA000,
                                                        in + ", " + std::to_string(words) + " words");
                EXPECT_EQ(bytes_loaded(l), 2 * words) << in << ", " << words << " words";
            }
            for (const size_t fill : {8, 20, 35, 60, 74, 75}) {
                const loaded l = expect_same_either_way({absolute(f, 0x2000, 500, true, fill).file(how)}, 0xA000,
                                                        in + ", records of " + std::to_string(fill));
                EXPECT_EQ(bytes_loaded(l), 1000U) << in << ", records of " << fill;
            }
            EXPECT_EQ(expect_same_either_way({relocatable(f, 700).file(how)}, 0xA000, in + ", relocatable").what,
                      status::done);
            EXPECT_EQ(expect_same_either_way({relocatable(f, 700).file(how)}, 0x2466, in + ", relocatable at >2466")
                          .what,
                      status::done);
            // Up to the top of memory, and past it.
            EXPECT_EQ(expect_same_either_way({absolute(f, 0xFF00, 128, false).file(how)}, 0xA000, in + ", to >FFFF")
                          .what,
                      status::done);
            EXPECT_EQ(expect_same_either_way({absolute(f, 0xFF00, 129, false).file(how)}, 0xA000, in + ", past >FFFF")
                          .what,
                      status::bad_object);
            // A second piece that runs into the first.
            EXPECT_EQ(expect_same_either_way(
                          {absolute(f, 0xB000, 100, false).file(how), absolute(f, 0xAF00, 300, false).file(how)},
                          0xA000, in + ", overlap")
                          .what,
                      status::bad_object);
            // The module placed over absolute code.
            EXPECT_EQ(expect_same_either_way({absolute(f, 0xA100, 40, false).file(how), relocatable(f, 300).file(how)},
                                             0xA000, in + ", module over code")
                          .what,
                      status::bad_object);
        }
    }
}

TEST(PlainRecords, FaultsAreFoundWhereReadingTagByTagFindsThem) {
    struct fault {
        const char *what;
        size_t record;
        size_t at;
        char byte;
    };
    // Record 3 of 500 words written 14 to a record: B tags at 0, 5, 10 ...
    const fault text_faults[] = {
        {"checksum digit", 3, 71, '0'},      {"lower-case digit", 3, 12, 'a'},  {"not a digit", 3, 23, 'G'},
        {"C tag", 3, 35, 'C'},               {"unknown tag", 3, 40, 'E'},       {"no end tag", 3, 75, ' '},
        {"padding for the checksum", 3, 70, ' '}, {"end tag early", 3, 45, 'F'}, {"colon", 3, 0, ':'},
        {"address tag", 3, 0, '9'},           {"digit in the tag", 3, 5, '4'},   {"last record", 36, 20, 'x'},
    };
    for (const wrapping how : {wrapping::fixed, wrapping::sectors, wrapping::lines})
        for (const fault &f : text_faults)
            expect_same_either_way({damaged(absolute(form::text, 0xA000, 500, false), f.record, f.at, f.byte, how)},
                                   0xA000, f.what);
    // Digits that are not, in each place of a tag, with the checksum made
    // right for them: refused because of what they are.
    for (const size_t at : {1, 2, 3, 4, 31, 32, 33, 34, 66, 69, 72, 74})
        for (const char c : {'a', 'f', 'G', '/', ':', '@', ' ', '\0', '\xC1'}) {
            const std::string what = "digit " + std::to_string(static_cast<unsigned char>(c)) + " at " +
                                     std::to_string(at);
            const loaded l = expect_same_either_way(
                {damaged(absolute(form::text, 0xA000, 500, false), 3, at, c, wrapping::fixed, at < 70)}, 0xA000, what);
            EXPECT_EQ(l.what, status::bad_object) << what;
        }
    // Compressed: B tags at 0, 3, 6 ... of 25-word records.
    const fault compressed_faults[] = {
        {"checksum byte", 3, 76, 'x'}, {"C tag", 3, 9, 'C'},    {"unknown tag", 3, 30, 'E'},
        {"no end tag", 3, 78, ' '},    {"a data byte", 3, 31, '\xFF'}, {"end tag early", 3, 12, 'F'},
    };
    for (const wrapping how : {wrapping::fixed, wrapping::sectors})
        for (const fault &f : compressed_faults)
            expect_same_either_way(
                {damaged(absolute(form::compressed, 0xA000, 500, false, 75), f.record, f.at, f.byte, how)}, 0xA000,
                f.what);
    // Compressed records may carry no checksum at all.
    writer bare = absolute(form::compressed, 0xA000, 500, false, 75);
    bare.checksums = false;
    expect_same_either_way({bare.file(wrapping::fixed)}, 0xA000, "compressed, no checksums");
}

// Random programs: modules and absolute code, address tags that go on or
// jump, words relocated or not, records of any fill, sometimes a byte
// damaged.
TEST(PlainRecords, RandomProgramsLoadTheSameEitherWay) {
    std::mt19937 random(20261213);
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    int loaded_ones = 0;
    for (int round = 0; round < 400; ++round) {
        writer w;
        w.f = pick(2) == 0 ? form::text : form::compressed;
        w.fill = 10 + pick(66);
        w.checksums = pick(4) != 0;
        const bool module = pick(2) == 0;
        w.add({'0', module ? 0x400 + pick(0x800) : 0, "R       "});
        unsigned address = module ? 0 : 0xA000 + 2 * pick(0x2000);
        w.add({module ? 'A' : '9', address, ""});
        const unsigned words = 1 + pick(1500);
        for (unsigned k = 0; k < words; ++k) {
            if (w.record.empty() && pick(2) == 0)
                w.add({module ? 'A' : '9', pick(8) == 0 ? 2 * pick(0x8000) : address, ""});
            else if (pick(200) == 0)
                w.add({module ? 'A' : '9', address = module ? 2 * pick(0x400) : 2 * pick(0x8000), ""});
            const bool relocated = module && pick(3) == 0;
            w.add({relocated ? 'C' : 'B', static_cast<unsigned>(random() & 0xFFFF), ""});
            address += 2;
        }
        w.close();
        if (pick(3) == 0) {
            std::string &r = w.records[pick(static_cast<unsigned>(w.records.size()))];
            r[pick(80)] = static_cast<char>(pick(256));
        }
        const wrapping how = pick(3) == 0 ? wrapping::sectors : pick(2) == 0 ? wrapping::lines : wrapping::fixed;
        const loaded l =
            expect_same_either_way({w.file(w.f == form::compressed && how == wrapping::lines ? wrapping::fixed : how)},
                                   0xA000 + 2 * pick(0x100), "round " + std::to_string(round));
        loaded_ones += l.what == status::done;
    }
    // Most load (the comparison is of loaded memory, not of two refusals).
    EXPECT_GT(loaded_ones, 200);
}

// The readers themselves, where the processor has them: usual records are
// taken whole, with their words, and a reader stops at the first record
// that is not plain.
TEST(PlainRecords, UsualRecordsAreTakenWhole) {
    if (!plain_record_readers_here())
        GTEST_SKIP() << "no wide readers on this processor";
    for (const form f : {form::text, form::compressed}) {
        const size_t most = f == form::text ? 14 : 25;   // data tags a record holds with its checksum
        for (size_t per_record = 1; per_record <= most; ++per_record) {
            writer w;
            w.f = f;
            w.fill = (f == form::text ? 5 : 3) * per_record;
            std::vector<unsigned char> expected;
            for (unsigned k = 0; k < 10 * per_record; ++k) {
                const unsigned word = (k * 0x2F41 + 0x1234) & 0xFFFF;
                w.add({'B', word, ""});
                expected.push_back(static_cast<unsigned char>(word >> 8));
                expected.push_back(static_cast<unsigned char>(word & 0xFF));
            }
            const std::string file = w.file(wrapping::fixed) + std::string(object_code_slack, '\0');
            const record_walk walk{reinterpret_cast<const unsigned char *>(file.data()), 10, false, 0};
            word_flow flow{0, 0xA000, 0x10000, false, 0};
            std::vector<unsigned char> out(plain_words_room);
            size_t words = 0;
            const size_t taken = f == form::text ? plain_text_records(walk, &flow, out.data(), &words)
                                                 : plain_compressed_records(walk, &flow, out.data(), &words);
            EXPECT_EQ(taken, 10U) << per_record;
            EXPECT_EQ(words, 10 * per_record) << per_record;
            EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + static_cast<long>(2 * words)), expected)
                << per_record;
            EXPECT_EQ(flow.address, 0xA000 + 2 * 10 * per_record) << per_record;
        }
    }
    // Stops before a damaged record, and before one whose words would load
    // past the limit.
    writer w = absolute(form::text, 0xA000, 200, false);
    w.close();
    w.records[6][33] = 'g';
    const std::string file = w.file(wrapping::fixed) + std::string(object_code_slack, '\0');
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    std::vector<unsigned char> out(plain_words_room);
    size_t words = 0;
    word_flow flow{0, 0xA000, 0x10000, false, 0};
    EXPECT_EQ(plain_text_records({bytes + 80, 12, false, 0}, &flow, out.data(), &words), 5U);
    EXPECT_EQ(words, 5 * 14U);
    flow = {0, 0xA000, 0xA000 + 2 * 14 * 3 + 1, false, 0};
    EXPECT_EQ(plain_text_records({bytes + 80, 12, false, 0}, &flow, out.data(), &words), 3U);
    EXPECT_EQ(flow.address, 0xA000 + 2 * 14 * 3U);
}

}  // namespace
