// What the libFuzzer targets share: their input read a byte or a word at a
// time (missing bytes read as 0), and an oracle's failure.
#ifndef PAGESAW_FUZZ_INPUT_H
#define PAGESAW_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct fuzz_input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    unsigned byte() { return at < size ? data[at++] : 0; }
    unsigned word() { return byte() << 8 | byte(); }
    bool done() const { return at >= size; }
};

[[noreturn]] inline void oracle_failed(const char *what) {
    std::fprintf(stderr, "oracle: %s\n", what);
    std::abort();
}

#endif
