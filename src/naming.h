// Naming a chain: the first file's name from the image's path (or a name
// given), each later name the one before with its last byte advanced.
#ifndef PAGESAW_NAMING_H
#define PAGESAW_NAMING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

// `text` as a terminal can show it: every byte that is no part of a
// printable character (a control character, DEL, a byte that is no part
// of a UTF-8 sequence) as \xHH. The files keep their bytes; messages say
// them so.
std::string escaped(std::string_view text);

// Upper-cases a to z in place, byte by byte, whatever the locale.
void str_toupper(std::string &s);

// Length of the folder part of `path`, up to and including its last
// separator; the file's own name starts there.
size_t folder_length(const std::string &path);

// The file's own name in `path`: what follows its folder.
std::string own_name(const std::string &path);

// Whether `name` ends in `extension` (".bin"), in any case.
bool ends_in(const std::string &name, std::string_view extension);

// Whether `path` names a cartridge package: it ends in ".rpk".
bool is_rpk_path(const std::string &path);

// `folder` ready to have a file name appended: with a separator at its
// end unless it is empty or has one.
std::string with_separator(const std::string &folder);

// A path taken apart: the folder, up to and including its last separator
// ("" for none); the file's own name; its stem, the own name up to its
// first "." (as typed: the chain's names are its capitals).
struct path_parts {
    std::string folder;
    std::string file;
    std::string stem;
};
path_parts take_apart(const std::string &path);

// The name that follows `name` in a chain: its last byte plus one. False
// when there is none: a last byte of 0xFF would become 0, which no file
// name can end in.
bool next_name(const std::string &name, std::string *next);

// The name before `name` in a chain: its last byte minus one. False when
// there is none (an empty name, or a last byte of 1, which would become 0).
bool previous_name(const std::string &name, std::string *previous);

// The two names beside the file at `path` in a chain, `step` 1 after it
// or -1 before it: its last byte moved (p.img, p.imh, as xas99 names a
// chain), and, where its own name has an extension, the byte before the
// extension moved (fit3.tfi, fit4.tfi, as xdm99 names one). "" where no
// such name can be made.
struct neighbours {
    std::string at_end;
    std::string before_dot;
};
neighbours chain_neighbours(const std::string &path, int step);

// The first file's name for a chain of `segment_count` files named after
// `stem` (already in capitals): `stem`, with "1" appended when the
// chain's last name would otherwise end in punctuation after Z or z.
// False when `stem` is empty.
bool chain_base(const std::string &stem, int32_t segment_count, std::string *name);

// All file names of the chain named after `stem`. Not done, saying why,
// when some name could not be held by the file system as one file.
outcome chain_files(const std::string &stem, int32_t segment_count, std::vector<std::string> *files);

// Whether a TI disk can hold `name` as a file name: 1 to 10 bytes, each
// printable ASCII from "!" to "~", none of them "." (else why not: "more
// than 10 characters", ...).
outcome ti_name_problem(std::string_view name);

#endif
