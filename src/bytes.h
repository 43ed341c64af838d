// Byte buffers, and the one pair of helpers through which every 16-bit
// field of every format here (segment header, TIFILES header, disk image)
// is read and written, unsigned, most significant byte first; ELF's 32-bit
// fields are two of them.
#ifndef PAGESAW_BYTES_H
#define PAGESAW_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// The 16-bit big-endian number at in[0..1].
inline unsigned read16(const unsigned char *in) { return static_cast<unsigned>(in[0] << 8 | in[1]); }

// The 32-bit big-endian number at in[0..3] (ELF's fields).
inline uint32_t read32(const unsigned char *in) {
    return static_cast<uint32_t>(read16(in)) << 16 | static_cast<uint32_t>(read16(in + 2));
}

// Stores the low 16 bits of `value` at out[0..1], most significant first.
inline void write16(unsigned char *out, int32_t value) {
    out[0] = static_cast<unsigned char>((value >> 8) & 0xFF);
    out[1] = static_cast<unsigned char>(value & 0xFF);
}

// The little-endian fields of the one format here that has them (the ZIP
// archive of a MAME cartridge package): the low 16 or 32 bits of `value`
// at out[0..], least significant first.
inline void write16le(unsigned char *out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFF);
    out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
inline void write32le(unsigned char *out, uint32_t value) {
    write16le(out, value & 0xFFFF);
    write16le(out + 2, value >> 16);
}
inline unsigned read16le(const unsigned char *in) { return static_cast<unsigned>(in[0] | in[1] << 8); }
inline uint32_t read32le(const unsigned char *in) {
    return static_cast<uint32_t>(read16le(in)) | static_cast<uint32_t>(read16le(in + 2)) << 16;
}

// Bytes that stand somewhere else, in order: a piece of what is written.
struct byte_span {
    const unsigned char *data;
    size_t size;
};

// Bytes on the heap, not cleared when made: whoever makes one writes every
// byte before reading it (a fill of hundreds of kilobytes would cost more
// than the rest of a run).
struct byte_buffer {
    struct release {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char, release> bytes;
    size_t size = 0;

    // False when there is no memory for it.
    bool make(size_t n) {
        bytes.reset(static_cast<unsigned char *>(std::malloc(n == 0 ? 1 : n)));
        size = bytes ? n : 0;
        return static_cast<bool>(bytes);
    }
    // Cleared: a large one comes as fresh pages from the system, which are
    // zero already, so no fill is paid for.
    bool make_zeroed(size_t n) {
        bytes.reset(static_cast<unsigned char *>(std::calloc(n == 0 ? 1 : n, 1)));
        size = bytes ? n : 0;
        return static_cast<bool>(bytes);
    }
    unsigned char *data() const { return bytes.get(); }
};

#endif
