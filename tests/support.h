// Helpers shared by the tests: scratch folders, folder snapshots, image
// generation, running the built binary, and a reader for segment files
// written independently of the code under test.
#ifndef PAGESAW_TEST_SUPPORT_H
#define PAGESAW_TEST_SUPPORT_H

#include <map>
#include <string>
#include <vector>

using bytes = std::string;

// A fresh empty folder, removed with everything in it when it goes.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string path;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

void write_file(const std::string &path, const bytes &content);
bytes read_file(const std::string &path);

// Every entry below `dir`, by relative path: a file's content, a
// folder as "<dir>", a link as "<link>" and its target.
std::map<std::string, bytes> snapshot(const std::string &dir);

// The lines of `text` longer than 80 columns, for a message.
std::string wide_lines(const std::string &text);

// An image of `size` bytes (>= 6) loaded at `load`; bytes 0..3 are junk
// the tool must not use, the data a pattern that differs per `seed`.
bytes make_image(long size, unsigned load, unsigned seed = 1);

struct run_result {
    int status;        // exit status, or 128 + signal
    std::string out;   // standard output
    std::string err;   // standard error
};

struct run_options {
    long file_size_limit = -1;   // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    long address_space = -1;     // RLIMIT_AS in bytes
    int umask = 022;
    std::string launcher;                     // a program that runs pagesaw, if any
    std::vector<std::string> launcher_args;   // its arguments before pagesaw's path
    std::vector<std::string> env;             // NAME=VALUE set for the run
};

// True when the tests drive the Windows build under wine: PAGESAW_EXE
// names pagesaw.exe (and PAGESAW_WINE, if set, the wine to run it with).
bool windows_binary();

// Runs the built pagesaw with `args` in folder `cwd`.
run_result run_pagesaw(const std::string &cwd, const std::vector<std::string> &args, const run_options &options = {});

// The chain of `count` files that game.ea5 makes: GAME, GAMF, ...
std::vector<std::string> chain_names(size_t count);

// The files `names` in a folder snapshot, in order; "" for one missing.
std::vector<bytes> chain_in(const std::map<std::string, bytes> &folder, const std::vector<std::string> &names);

// One segment file as read back.
struct segment_file {
    unsigned sectors;
    unsigned eof_offset;
    unsigned flag;
    unsigned length;
    unsigned load;
    bytes data;
};

// Reads `content` as a segment file; "" when it is well formed, else what
// is wrong with it.
std::string read_segment(const bytes &content, segment_file *out);

// "" when every file of the chain says another follows but the last,
// which says none does; else which does not.
std::string check_segment_flags(const std::vector<bytes> &files);

// Checks that `files` (their contents, in chain order) carry `image` in
// full: headers consistent, flags 0xFFFF then 0x0000, addresses running
// on from the image's load address, data equal. "" when all holds.
std::string check_chain(const std::vector<bytes> &files, const bytes &image);

#endif
