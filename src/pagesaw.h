// A splitting run: one program image in, a chain of segment files out.
#ifndef PAGESAW_H
#define PAGESAW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The image's own header is as long as a segment's: flag, length and
// load address, of which only the load address is used.
constexpr long image_header_size = 6;
// The largest image that can pass the range check: 65,536 data bytes
// loaded at 0x0000. Reading one byte more tells that an input is larger.
constexpr long largest_image = image_header_size + 0x10000;

enum class status {
    done,
    cannot_open,
    cannot_read,
    too_short,
    outside_ram,
    cannot_name,
    replaces_input,
    cannot_write,
};

// How a run ended, and the argument or segment file name its message
// speaks of.
struct outcome {
    status what;
    std::string subject;
};

// Reads the image at `path` and writes its whole chain of segment files,
// or nothing at all.
outcome split(const char *path);

// The one-line message for a run that did not end with `done`.
std::string message(const outcome &result);

// Whether the image's last data byte lands where the loader may put it:
// at or below 0x3FFF, or from 0xA000 to 0xFFFF.
bool in_expansion_ram(long long image_size, long long load_address);

// Segment files needed for an image of `image_size` bytes (>= 6).
int32_t segment_count(long long image_size);

// Naming.

// Upper-cases a to z in place, byte by byte, whatever the locale.
void str_toupper(std::string &s);

// Length of the folder part of `path`, up to and including its last
// separator; the file's own name starts there.
size_t folder_length(const std::string &path);

// The first segment file's name for a run of `segment_count` files: the
// folder as typed, then the file name up to its first ".", in capitals,
// with "1" appended when the chain's last name would otherwise end in
// punctuation after Z or z. False when no name can be made.
bool base_name(const std::string &path, int32_t segment_count, std::string *name);

// All names of the chain, each the one before with its last byte
// advanced by one. False when some name would be unusable.
bool segment_names(const std::string &path, int32_t segment_count,
                   std::vector<std::string> *names);

#endif
