// A chain given as an input: a chain file (raw or behind a TIFILES header)
// or a raw file longer than its length word, which may be the first file
// of a chain, or a later one, or an image alone. Its neighbours in the
// folder say which, by the rule every job follows.
#ifndef PAGESAW_CHAIN_INPUT_H
#define PAGESAW_CHAIN_INPUT_H

#include <cstddef>
#include <string>
#include <vector>

#include "chain_reader.h"
#include "file_io.h"
#include "outcome.h"
#include "program.h"

// Whether `path` lies under /dev/ or /proc/: the system's files (pipes
// as /dev/fd/N, standard input as /dev/stdin), not a user's folder.
bool in_system_folder(const std::string &path);

// Whether a file at `path` may have chain neighbours: not standard input,
// a pipe or a device, and nothing under /dev/ or /proc/ (/dev/stdin is
// a plain file when standard input is one, and its "next name" is
// nobody's chain file; /dev/fd/0 would lead to /dev/fd/1, the output).
bool may_have_neighbours(const std::string &path, const file_look &look);

// A later file of a chain given alone is refused, naming where the chain
// starts and its place in it.
outcome check_not_later(const std::string &path);

// The chain file at `path` (`size` bytes, raw or `wrapped`, read from the
// file `look`): when it is the first file of a chain (its next file stands
// and goes on from it), the whole chain read from there into *chain and
// the program it loads into *program; else *chain stays empty and the
// input is an image, however its flag reads (*warnings says when the flag
// says more follow). Refused: a later file of a chain, a next name that
// leads to two files, a chain the loader cannot follow.
outcome chain_of_file(const std::string &path, bool wrapped, const unsigned char *bytes, size_t size,
                      const file_look &look, chain_read *chain, program_image *program,
                      std::vector<std::string> *warnings);

// The same for a raw file longer than its length word (see
// may_be_padded_segment): the first file of a chain when its next file
// stands and goes on from it, as the loader would load it; else an image.
outcome chain_of_padded(const std::string &path, const unsigned char *bytes, size_t size, const file_look &look,
                        chain_read *chain, program_image *program);

// The program the loader loads from the chain: each file's bytes at its
// load address, in order (pointing into the chain's links), named after
// the files. Not done when the loader could not follow the chain.
outcome chain_program(const chain_read &chain, program_image *program);

#endif
