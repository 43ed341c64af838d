// libFuzzer target: the object code reader, in memory.
//
// Input bytes, in order (missing bytes read as 0):
//   0      mode: even, the rest of the input is one object file as it is;
//          odd, it describes absolute object code that is written out as
//          records here (with right checksums), then maybe damaged
//   rest   (odd mode) a list of steps: a byte choosing a load address tag
//          (two bytes of address follow) or a data word (two bytes), an
//          entry tag, a DEF; then a damage position and byte
//
// Checks: a file is refused (one message, naming the file) or loaded; a
// loaded program's pieces lie inside the memory, within 64 KB; and, for
// generated code, every byte a piece holds that is not zero was written
// by a data tag at that address (the loader makes up nothing).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "object_code.h"
#include "pagesaw.h"

namespace {

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// Records of 80 bytes from tags, each record closed with its checksum.
struct writer {
    std::string file;
    std::string record;
    void close() {
        if (record.empty())
            return;
        record += '7';
        unsigned sum = 0;
        for (const char c : record)
            sum += static_cast<unsigned char>(c);
        record += hex4(0x10000 - (sum & 0xFFFF)) + "F";
        record.resize(80, ' ');
        file += record;
        record.clear();
    }
    void add(const std::string &tag) {
        if (record.size() + tag.size() > 60)
            close();
        record += tag;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in{data, size};
    const bool generated = (in.byte() & 1) != 0;
    std::string file;
    std::map<unsigned, unsigned char> written;
    if (!generated) {
        file.assign(reinterpret_cast<const char *>(data + in.at), size - in.at);
    } else {
        writer w;
        w.add("00000        ");
        unsigned address = 0xA000;
        for (int steps = 0; steps < 400 && !in.done(); ++steps) {
            const unsigned choice = in.byte() % 8;
            if (choice == 0) {
                address = in.word() & 0xFFFE;
                w.add("9" + hex4(address));
            } else if (choice == 1) {
                w.add("1" + hex4(in.word()));
            } else if (choice == 2) {
                static const char *const names[] = {"SFIRST", "SLAST ", "SLOAD ", "MAIN  "};
                w.add("6" + hex4(in.word() & 0xFFFE) + names[in.byte() % 4]);
            } else if (address + 2 <= 0x10000) {
                const unsigned value = in.word();
                w.add("B" + hex4(value));
                written[address] = static_cast<unsigned char>(value >> 8);
                written[address + 1] = static_cast<unsigned char>(value & 0xFF);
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
    // The reader may read past the end of a record: the buffer holds more.
    const std::string padded = file + std::string(object_code_slack, '\0');
    const auto *bytes = reinterpret_cast<const unsigned char *>(padded.data());
    if (!is_object_code(bytes, file.size()))
        return 0;
    byte_buffer memory;
    program_image program;
    const outcome loaded = load_objects({{"f.obj", bytes, file.size()}}, 0xA000, &memory, &program);
    if (loaded.what != status::done) {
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
