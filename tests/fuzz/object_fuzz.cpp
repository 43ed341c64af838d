// libFuzzer target: the object code reader, in memory.
//
// Input bytes, in order (missing bytes read as 0):
//   0      mode: bit 0 clear, the rest of the input is one object file as
//          it is; set, it describes object code that is written out as
//          records here (with right checksums), then maybe damaged: bit 1
//          a relocatable module (A tags, C words) rather than absolute
//          code, bit 2 the compressed form, bit 3 a load address at the
//          start of each record (as xas99 writes)
//   1      (generated) how full a record is filled
//   rest   (generated) a list of steps: a byte choosing a load address tag
//          (two bytes of address follow) or a data word (two bytes), an
//          entry tag, a DEF; then a damage position and byte
//
// Checks: a file is refused (one message, naming the file) or loaded; a
// loaded program's pieces lie inside the memory, within 64 KB; for
// generated code, every byte a piece holds that is not zero was written
// by a data tag at that address (the loader makes up nothing).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "messages.h"
#include "object_code.h"
#include "object_records.h"
#include "pagesaw.h"

namespace {

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// Records of 80 bytes from tags (text: "B1234"), each record closed with
// its checksum; in the compressed form each word as two bytes.
struct writer {
    bool compressed = false;
    size_t fill = 60;
    std::string file;
    std::string record;
    void close() {
        if (record.empty())
            return;
        record += '7';
        unsigned sum = 0;
        for (const char c : record)
            sum += static_cast<unsigned char>(c);
        record += encode_word((0x10000 - (sum & 0xFFFF)) & 0xFFFF) + "F";
        record.resize(80, ' ');
        file += record;
        record.clear();
    }
    std::string encode_word(unsigned v) const {
        if (!compressed)
            return hex4(v);
        return std::string(1, static_cast<char>(v >> 8 & 0xFF)) + static_cast<char>(v & 0xFF);
    }
    // A tag: its code, its word, its name.
    void add(char code, unsigned word, const std::string &name = "") {
        const char first = compressed && code == '0' ? '\x01' : code;
        const std::string tag = first + encode_word(word) + name;
        if (record.size() + tag.size() > fill || record.size() + tag.size() + (compressed ? 4 : 6) > 80)
            close();
        record += tag;
    }
};


}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in{data, size};
    const unsigned mode = in.byte();
    const bool generated = (mode & 1) != 0;
    const bool module = (mode & 2) != 0;
    constexpr unsigned base = 0xA000;
    std::string file;
    std::map<unsigned, unsigned char> written;
    if (!generated) {
        file.assign(reinterpret_cast<const char *>(data + in.at), size - in.at);
    } else {
        writer w;
        w.compressed = (mode & 4) != 0;
        const bool address_each_record = (mode & 8) != 0;
        w.fill = 8 + in.byte() % 68;
        // A module of 16 KB from the base; its addresses are relative.
        const unsigned top = module ? 0x4000 : 0x10000;
        const char address_tag = module ? 'A' : '9';
        w.add('0', module ? top : 0, "FUZZ    ");
        unsigned address = module ? 0 : base;
        w.add(address_tag, address);
        for (int steps = 0; steps < 400 && !in.done(); ++steps) {
            const unsigned choice = in.byte() % 8;
            if (choice == 0) {
                address = in.word() & (top - 2);
                w.add(address_tag, address);
            } else if (choice == 1) {
                w.add('1', in.word());
            } else if (choice == 2) {
                static const char *const names[] = {"SFIRST", "SLAST ", "SLOAD ", "MAIN  "};
                w.add('6', in.word() & 0xFFFE, names[in.byte() % 4]);
            } else if (address + 2 <= top) {
                if (address_each_record && w.record.size() + 2 * (w.compressed ? 3 : 5) + (w.compressed ? 4 : 6) > 80)
                    w.close();
                if (address_each_record && w.record.empty())
                    w.add(address_tag, address);
                const unsigned value = in.word();
                const bool relocated = module && choice == 3;
                w.add(relocated ? 'C' : 'B', value);
                const unsigned at = module ? base + address : address;
                const unsigned word = relocated ? (value + base) & 0xFFFF : value;
                written[at] = static_cast<unsigned char>(word >> 8);
                written[at + 1] = static_cast<unsigned char>(word & 0xFF);
                address += 2;
            }
        }
        w.close();
        w.file += ":       fuzz";
        w.file.resize((w.file.size() + 79) / 80 * 80, ' ');
        file = w.file;
        const unsigned damage_at = in.word();
        const unsigned damage = in.byte();
        if (damage != 0 && damage_at < file.size())
            file[damage_at] = static_cast<char>(damage);
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    if (!is_object_code(bytes, file.size()))
        return 0;
    byte_buffer memory;
    program_image program;
    const outcome loaded = load_objects({{"f.obj", bytes, file.size()}}, base, &memory, &program);
    if (!loaded.ok()) {
        const std::string text = message(loaded);
        if (text.empty() || text.find('\n') != text.size() - 1 || text.find("\"f.obj\"") == std::string::npos)
            oracle_failed("a refusal is not one line naming the file");
        return 0;
    }
    for (const region &r : program.regions) {
        if (r.bytes.size == 0 || r.bytes.data < memory.data() || r.bytes.data + r.bytes.size > memory.data() + 0x10000)
            oracle_failed("a piece outside the memory");
        if (r.load + r.bytes.size > 0x10000)
            oracle_failed("a piece past >FFFF");
        if (!generated)
            continue;
        const auto from = static_cast<unsigned>(r.bytes.data - memory.data());
        for (size_t i = 0; i < r.bytes.size; ++i) {
            const auto found = written.find(from + static_cast<unsigned>(i));
            if (r.bytes.data[i] != 0 && (found == written.end() || found->second != r.bytes.data[i]))
                oracle_failed("a byte no record wrote");
        }
    }
    return 0;
}
