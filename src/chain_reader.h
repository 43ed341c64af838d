// Following a chain as the E/A option 5 loader does: open the first file,
// load its segment, and while its flag says another file follows, open
// the file whose name is this one's with its last byte advanced by one.
#ifndef PAGESAW_CHAIN_READER_H
#define PAGESAW_CHAIN_READER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "disk_image.h"
#include "file_io.h"
#include "guard.h"
#include "program.h"
#include "segment.h"

// One file of a chain as read.
struct chain_link {
    std::string name;   // as followed: a path in a folder, a TI name on a disk
    bool found = false;
    std::string problem;   // why the loader cannot use it; "" when it can
    unsigned flag = 0;
    unsigned length_word = 0;
    unsigned load = 0;
    length_kind convention = length_kind::data_only;
    int sectors = 0;                   // what it takes on a TI disk, its record included:
                                       // in a folder, as its TIFILES header (or size) says
    file_look look;                    // in a folder: the file read
    std::vector<unsigned char> file;   // in a folder: its bytes as read
    std::vector<unsigned char> own;    // elsewhere: the image bytes, held here

    // The image bytes this file loads: in a folder they lie in `file`, so
    // that each file read is held once; else in `own`.
    const unsigned char *data() const { return (file.empty() ? own.data() : file.data()) + data_at; }
    size_t data_size() const { return data_length; }
    // Takes `bytes` as the image bytes: where they lie in `file`, by their
    // place there; else a copy.
    void set_data(const unsigned char *bytes, size_t length);

private:
    size_t data_at = 0;
    size_t data_length = 0;
};

struct chain_read {
    std::vector<chain_link> links;
    bool endless = false;      // stopped after the most files a chain may have
    bool no_next = false;      // the last file says another follows, but its
                               // name has no next one (its last byte is >FF)
    std::string ambiguous{};   // the last file's name leads to two files, and
                               // neither alone goes on from it: which
};

// A chain of more files than this never ends (a flag that is never 0).
constexpr size_t most_chain_files = 64;

// Reads the chain that starts at the file `first` in a folder, holding the
// folder against runs that write it, for the whole read. A file behind a
// TIFILES header is read as its content; one without (as cross-assemblers
// write chains) as a raw segment. Where the names have an extension
// ("game.img", as such tools name them) the byte before it advances
// ("game.imh" is not looked for unless no "gamf.img" stands there).
// At most `most` files are read (a caller that needs the first file only
// reads one).
chain_read read_folder_chain(const std::string &first, size_t most = most_chain_files);

// The same in `dir`, already held by the caller: `first` is a path into it.
chain_read read_chain_in(const folder_ref &dir, const std::string &first, size_t most = most_chain_files);

// Reads the chain that starts at the TI file `first` on a checked disk
// (its catalog as checking read it).
chain_read read_disk_chain(const unsigned char *disk, const disk_catalog &catalog, const std::string &first,
                           size_t most = most_chain_files);

// Whether `next` goes on where `link` ends, as the next file of one
// program does: it loads, in the same length convention, at the address
// after `link`'s last byte.
bool goes_on(const chain_link &link, const chain_link &next);

// Whether a chain read from a folder starts at a raw file longer than its
// length word (see may_be_padded_segment) that is a chain's first file:
// its next file stands and goes on from it.
bool starts_padded_chain(const chain_read &chain);

// Whether the chain ends where a file says it is the last; else why not
// (it never ends, or the next name cannot be made).
outcome chain_end_problem(const chain_read &chain);

// Where chains stand, for telling which chain a file belongs to: the
// chain read from a name (at most so many files), and the names whose
// next name may be a name (its last byte one back; in a folder also the
// byte before its extension).
struct chain_place {
    std::function<chain_read(const std::string &, size_t)> chain_at;
    std::function<std::vector<std::string>(const std::string &)> names_before;
};
// In a folder: each chain read with its folder held against writers, or,
// given `held`, in that folder, which the caller holds.
chain_place folder_chains(const folder_ref *held = nullptr);
chain_place disk_chains(const unsigned char *disk, const disk_catalog &catalog);

// Where the file `name` stands in a chain: 1 for a file that no file
// before it leads to, else its place; *first is the chain's first file.
// A file is a later file when the file whose name leads to it stands and
// says another follows (the rule for every job, in a folder and on a
// disk alike).
size_t place_in_chain(const chain_place &where, const std::string &name, std::string *first);

// The chains that writing a new chain at `names` breaks: for each chain
// one of whose files stands at one of the names and that does not start
// at names[0] (a later file of another chain, or another chain's first
// file at a later name), the first such name and that chain's first file.
struct broken_chain {
    std::string name;
    std::string first;
};
std::vector<broken_chain> chains_broken(const chain_place &where, const std::vector<std::string> &names);

// What the user hears of each: "\"GAME2\" replaced: the chain \"GAME1\" no
// longer loads".
std::vector<std::string> broken_chain_lines(const std::vector<broken_chain> &broken);

// Every file of `chain` that was read (a plain file in a folder), as a
// file the run read: nothing it writes may replace one.
void keep_chain_files(const chain_read &chain, std::vector<kept_file> *kept);

#endif
