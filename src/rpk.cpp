// A ZIP archive of stored (uncompressed) members, as the ZIP format's
// APPNOTE lays it out; every field little-endian.
//
//   per member, a local header:
//     0  4  >04034B50
//     4  2  version needed: 10 (1.0, stored)
//     6  2  flags: 0
//     8  2  method: 0, stored
//    10  4  time and date (DOS): 1980-01-01 00:00, so that the same input
//           makes the same bytes
//    14  4  CRC-32 of the data
//    18  4  compressed size = 22  4  uncompressed size
//    26  2  name length   28  2  extra length: 0
//    30     the name, then the data
//   the central directory, a record per member:
//     0  4  >02014B50   4  2  made by: 20   6  2  needed: 10
//     8  2  flags  10  2  method  12  4  time and date  16  4  CRC-32
//    20  4  sizes (twice)  28  2  name length  30  2  extra  32  2 comment
//    34  2  disk  36  2  internal attributes  38  4  external attributes
//    42  4  the local header's offset  46  the name
//   the end record:
//     0  4  >06054B50   4  2  disk: 0   6  2  disk of the directory: 0
//     8  2  records here  10  2  records  12  4  directory size
//    16  4  directory offset  20  2  comment length: 0
#include "rpk.h"

#include <cstdint>

#include "bytes.h"
#include "naming.h"

uint32_t crc32(const unsigned char *data, size_t size) {
    uint32_t crc = 0xFFFFFFFFU;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

namespace {

constexpr uint16_t dos_date = (1 << 5) | 1;   // 1980-01-01: year 0 from 1980, month 1, day 1

void put16(std::vector<unsigned char> &out, uint32_t v) {
    unsigned char b[2];
    write16le(b, v);
    out.insert(out.end(), b, b + 2);
}

void put32(std::vector<unsigned char> &out, uint32_t v) {
    unsigned char b[4];
    write32le(b, v);
    out.insert(out.end(), b, b + 4);
}

struct member {
    std::string name;
    const unsigned char *data;
    size_t size;
};

// The fields a local header and a directory record share, from "version
// needed" to "extra length".
void put_fields(std::vector<unsigned char> &out, const member &m, uint32_t crc) {
    put16(out, 10);   // needed: 1.0, stored
    put16(out, 0);    // flags
    put16(out, 0);    // method: stored
    put16(out, 0);    // time
    put16(out, dos_date);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(m.size));
    put32(out, static_cast<uint32_t>(m.size));
    put16(out, static_cast<uint32_t>(m.name.size()));
    put16(out, 0);    // extra
}

}  // namespace

std::string rpk_layout(const std::string &rom_name) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<romset version=\"1.0\">\n"
           "  <resources>\n"
           "    <rom id=\"romimage\" file=\"" + rom_name + "\"/>\n"
           "  </resources>\n"
           "  <configuration>\n"
           "    <pcb type=\"paged378\">\n"
           "      <socket id=\"rom_socket\" uses=\"romimage\"/>\n"
           "    </pcb>\n"
           "  </configuration>\n"
           "</romset>\n";
}

std::vector<unsigned char> make_rpk(const std::vector<unsigned char> &rom, const std::string &rom_name) {
    const std::string layout = rpk_layout(rom_name);
    const member members[] = {{"layout.xml", reinterpret_cast<const unsigned char *>(layout.data()), layout.size()},
                              {rom_name, rom.data(), rom.size()}};
    std::vector<unsigned char> out;
    std::vector<unsigned char> directory;
    for (const member &m : members) {
        const uint32_t crc = crc32(m.data, m.size);
        const auto offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034B50);
        put_fields(out, m, crc);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.data, m.data + m.size);

        put32(directory, 0x02014B50);
        put16(directory, 20);   // made by: 2.0
        put_fields(directory, m, crc);
        put16(directory, 0);    // comment
        put16(directory, 0);    // disk
        put16(directory, 0);    // internal attributes
        put32(directory, 0);    // external attributes
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const auto directory_at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directory_at);
    put16(out, 0);
    return out;
}

bool is_rpk_path(const std::string &path) {
    if (path.size() < 4)
        return false;
    std::string end = path.substr(path.size() - 4);
    str_toupper(end);
    return end == ".RPK";
}
