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
//
// Read back, a package is another's too: its end record is looked for
// from the end past a comment, every offset and size is checked against
// the archive before it is used, and only stored members are read (MAME
// packages made by other tools may be deflated: then the reason is said).
#include "rpk.h"

#include <cstdint>

#include "bytes.h"
#include "cartridge.h"
#include "naming.h"
#include "xml.h"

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

// The records' marks and fixed sizes.
constexpr uint32_t end_mark = 0x06054B50;
constexpr uint32_t directory_mark = 0x02014B50;
constexpr uint32_t local_mark = 0x04034B50;
constexpr size_t end_size = 22;
constexpr size_t directory_size = 46;
constexpr size_t local_size = 30;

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
    put16(out, 0);   // extra
}

// layout.xml for a 378 image stored as `rom_name`.
std::string rpk_layout(const std::string &rom_name) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<romset version=\"1.0\">\n"
           "  <resources>\n"
           "    <rom id=\"romimage\" file=\"" +
           rom_name +
           "\"/>\n"
           "  </resources>\n"
           "  <configuration>\n"
           "    <pcb type=\"paged378\">\n"
           "      <socket id=\"rom_socket\" uses=\"romimage\"/>\n"
           "    </pcb>\n"
           "  </configuration>\n"
           "</romset>\n";
}

}   // namespace

std::vector<unsigned char> make_rpk(const std::vector<unsigned char> &rom, const std::string &rom_name) {
    const std::string layout = rpk_layout(rom_name);
    const member members[] = {{"layout.xml", reinterpret_cast<const unsigned char *>(layout.data()), layout.size()},
                              {rom_name, rom.data(), rom.size()}};
    std::vector<unsigned char> out;
    std::vector<unsigned char> directory;
    for (const member &m : members) {
        const uint32_t crc = crc32(m.data, m.size);
        const auto offset = static_cast<uint32_t>(out.size());
        put32(out, local_mark);
        put_fields(out, m, crc);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.data, m.data + m.size);

        put32(directory, directory_mark);
        put16(directory, 20);   // made by: 2.0
        put_fields(directory, m, crc);
        put16(directory, 0);   // comment
        put16(directory, 0);   // disk
        put16(directory, 0);   // internal attributes
        put32(directory, 0);   // external attributes
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const auto directory_at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, end_mark);
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directory_at);
    put16(out, 0);
    return out;
}


outcome rpk_member(const unsigned char *zip, size_t size, const std::string &name, byte_span *data) {
    if (size < end_size)
        return failure("too short for a ZIP archive");
    size_t end = size - end_size;
    const size_t lowest = size > end_size + 0xFFFF ? size - end_size - 0xFFFF : 0;
    while (read32le(zip + end) != end_mark) {
        if (end == lowest)
            return failure("not a ZIP archive (no end record)");
        --end;
    }
    const unsigned records = read16le(zip + end + 10);
    const uint32_t at_directory = read32le(zip + end + 16);
    if (at_directory > end)
        return failure("a ZIP directory outside the archive");
    size_t at = at_directory;
    for (unsigned k = 0; k < records; ++k) {
        if (end - at < directory_size || read32le(zip + at) != directory_mark)
            return failure("a ZIP directory that does not hold together");
        const unsigned flags = read16le(zip + at + 8);
        const unsigned method = read16le(zip + at + 10);
        const uint32_t crc = read32le(zip + at + 16);
        const uint32_t stored = read32le(zip + at + 20);
        const size_t name_length = read16le(zip + at + 28);
        const size_t skip = name_length + read16le(zip + at + 30) + read16le(zip + at + 32);
        if (end - at - directory_size < skip)
            return failure("a ZIP directory that does not hold together");
        const std::string member(reinterpret_cast<const char *>(zip + at + directory_size), name_length);
        const uint32_t local = read32le(zip + at + 42);
        at += directory_size + skip;
        if (member != name)
            continue;
        if ((flags & 1U) != 0)
            return failure("\"" + name + "\" is encrypted");
        if (method != 0)
            return failure("\"" + name + "\" is compressed; pagesaw reads stored members");
        if (local > at_directory || at_directory - local < local_size || read32le(zip + local) != local_mark)
            return failure("\"" + name + "\" has no local header");
        const size_t data_at = local + local_size + read16le(zip + local + 26) + read16le(zip + local + 28);
        if (data_at > at_directory || at_directory - data_at < stored)
            return failure("\"" + name + "\" runs past its archive");
        // A byte changed since the archive was made is told by its CRC-32,
        // as unzip -t tells it.
        if (crc32(zip + data_at, stored) != crc)
            return failure("\"" + name + "\" fails its CRC-32 check");
        *data = {zip + data_at, stored};
        return done();
    }
    return failure("no \"" + name + "\" in it");
}

outcome rpk_rom(const unsigned char *zip, size_t size, byte_span *rom) {
    byte_span layout{nullptr, 0};
    outcome read = rpk_member(zip, size, "layout.xml", &layout);
    if (!read.ok())
        return read;
    // Read as MAME reads it, with an XML parser: comments, quotes of
    // either kind and entities are the document's, not text to search.
    std::vector<xml_element> elements;
    outcome parsed = read_xml(std::string(reinterpret_cast<const char *>(layout.data), layout.size), &elements);
    if (!parsed.ok())
        return failure("layout.xml: " + parsed.detail());
    const xml_element *socket = nullptr;
    for (const xml_element &e : elements) {
        const std::string *id = e.attribute("id");
        if (e.name != "socket" || id == nullptr || *id != "rom_socket")
            continue;
        if (socket != nullptr)
            return failure("layout.xml names two rom_sockets");
        socket = &e;
    }
    const std::string *uses = socket == nullptr ? nullptr : socket->attribute("uses");
    if (uses == nullptr || uses->empty())
        return failure("layout.xml names no rom_socket");
    std::string file;
    for (const xml_element &e : elements) {
        const std::string *id = e.attribute("id");
        const std::string *named = e.attribute("file");
        if (e.name == "rom" && id != nullptr && *id == *uses && named != nullptr) {
            file = *named;
            break;
        }
    }
    if (file.empty())
        return failure("layout.xml names no file for \"" + *uses + "\"");
    return rpk_member(zip, size, file, rom);
}

std::string rpk_rom_name(const std::string &package_path) {
    std::string stem = take_apart(package_path).stem;
    str_toupper(stem);
    std::string name;
    for (const char c : stem)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            name += c;
    return (name.empty() ? default_cart_name : name) + "8.BIN";
}
