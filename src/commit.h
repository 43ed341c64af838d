// All or nothing in a folder, the one way every run writes: each new file
// is written whole under a scratch name (".pagesaw-PID-N") beside its final
// name, synced, and only when all are written moved to their names. An
// older file at a name is kept aside until the new files stand, so that a
// failure can put it back; signals are held from the first scratch file on,
// so that the folder ends either as it was or with every new file. A
// chain in a folder is the many-file case; a disk image or a joined image
// the one-file case.
#ifndef PAGESAW_COMMIT_H
#define PAGESAW_COMMIT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "file_io.h"
#include "guard.h"
#include "outcome.h"

// Scratch files stand beside the files they become or keep, named
// ".pagesaw-PID-N", so that moving one into place is a rename within one
// file system. A scratch name is taken only by creating or linking to it,
// never by replacing, so a clash with some other file moves on to the next.
struct scratch_names {
    std::string prefix;   // ".pagesaw-PID-", made on first use
    unsigned used = 0;
};

// A scratch name, held in place: a run makes one for every file it
// writes, and a name longer than a string keeps in itself would cost an
// allocation each.
struct scratch_name {
    char text[48] = "";
    bool empty() const { return text[0] == '\0'; }
    void clear() { text[0] = '\0'; }
    operator std::string() const { return text; }
};

// The commit holds the signals that end a run (interrupt, terminate,
// hang-up, quit) from the first change to a folder or image until it is
// whole again; the run releases them when it ends, and a held one then
// ends the process as it asks.
void release_signals();

// How the older file at a name is kept while the new one is moved there.
enum class keeping {
    aside,         // a second name, or, where the file system has none (FAT),
                   // moved aside onto a scratch name: the chain's files
    second_name,   // a second name only, so that the name never stands empty
                   // (a disk image an emulator may open meanwhile)
    none,          // not kept: the rename replaces it at once
};

// A file's bytes as the parts it is written from, in order.
constexpr size_t most_parts = 4;
struct part_list {
    io_part part[most_parts];
    size_t count;
};

// One file on its way into the folder.
struct placement {
    std::string name;
    std::string shown;            // what a message calls it, its path as given; ""
                                  // for the folder as shown and the name
    const char *what = nullptr;   // the kind of file a refusal names ("Symbols
                                  // file"); null for a segment file
    // What the new file holds, laid out as parts in order whenever it is
    // written or compared (a segment file's TIFILES header is built in a
    // buffer all files share, so it is laid out again each time).
    std::function<part_list()> parts;
    bool replaces = false;    // an older file stands at the name
    file_look older;          // that file, as looked at before
    bool keep_mode = false;   // the new file takes its permissions too
    keeping keep = keeping::aside;

    scratch_name scratch;       // the new file until it is moved
    scratch_name kept;          // the older file while the new one is placed
    bool written = false;       // the scratch file was made
    bool kept_linked = false;   // kept is a second name; the name still has it
    bool kept_moved = false;    // kept is the only name of the older file
    bool placed = false;        // the new file stands at the name
};

// Looks at what stands at the name of every placement from `from` on,
// before anything is written: a file the run must not replace (one of
// `kept`), folders and devices; sets `replaces` where an older file stands.
// `shown` is the folder as messages name it.
outcome look_at_names(const folder_ref &dir, const std::vector<kept_file> &kept, const std::string &shown,
                      std::vector<placement> &places, size_t from = 0);

// Whether the placement's name holds its new file's bytes, as file_holds
// says; a file that cannot be read is not known to be it: `differs`.
outcome name_holds(const folder_ref &dir, const placement &p, const std::string &name);

// What a writer checks along the way, each step able to refuse: just
// before a file is moved to its name, just after, and once all stand.
struct commit_checks {
    std::function<outcome(const placement &)> before_place;
    std::function<outcome(const placement &)> after_place;
    std::function<outcome()> after_all;
};

// The one way every run writes: signals held, every file staged, then for
// each the older file kept aside and the new one placed, and at the end
// the older files dropped and the folder synced. On a failure or a
// refusal, one undo puts the folder back as it was, or the outcome says
// what could not be put back. `shown` is the folder as messages name it.
outcome commit(const folder_ref &dir, std::vector<placement> &files, const std::string &shown,
               const commit_checks &checks);

#endif
