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

// How the older file at a name is kept while the new one is moved there.
enum class keeping {
    aside,         // a second name, or, where the file system has none (FAT),
                   // moved aside onto a scratch name: the chain's files
    second_name,   // a second name only, so that the name never stands empty
                   // (a disk image an emulator may open meanwhile)
    none,          // not kept: the rename replaces it at once
};

// One file on its way into the folder.
struct placement {
    std::string name;
    // What the new file holds, laid out as parts in order whenever it is
    // written or compared (a segment file's TIFILES header is built in a
    // buffer all files share, so it is laid out again each time).
    std::function<std::vector<io_part>()> parts;
    bool replaces = false;        // an older file stands at the name
    file_look older;              // that file, as looked at before
    bool keep_mode = false;       // the new file takes its permissions too
    keeping keep = keeping::aside;

    std::string scratch;       // the new file until it is moved
    std::string kept;          // the older file while the new one is placed
    bool written = false;      // the scratch file was made
    bool kept_linked = false;  // kept is a second name; the name still has it
    bool kept_moved = false;   // kept is the only name of the older file
    bool placed = false;       // the new file stands at the name
};

// The one staging step: a new file under a scratch name in `dir`, holding
// `parts`, synced and closed. With `older` (the file it is to replace), it
// gets the older file's owner and group, and with `keep_mode` its
// permissions too. *scratch is its name; *made whether it was created (and
// so must go if the run fails). False on any failure.
bool stage_file(const folder_ref &dir, scratch_names &names, const io_part *parts, size_t count,
                const file_look *older, bool keep_mode, std::string *scratch, bool *made);

// Stages the placement's new file.
bool stage(const folder_ref &dir, placement &p, scratch_names &names);

// Keeps the older file at the placement's name aside, as its `keep` says
// (nothing to do for `none` or where no file stands). False when it cannot.
bool keep_older(const folder_ref &dir, placement &p, scratch_names &names);

// Moves the staged file to its name. False when it cannot.
bool place(const folder_ref &dir, placement &p);

// What stands at the placement's name against its new file's bytes. A file
// that cannot be read is not known to be it.
holds name_holds(const folder_ref &dir, const placement &p, const std::string &name);

// Puts the folder back as it was before the run: older files back at their
// names, new and scratch files gone. A name that no longer holds the file
// this run put there is left alone. Returns what could not be put back, a
// clause a name ("the older "NAME" is kept as "SCRATCH""); "" when all was.
// `shown` is the folder as messages name it.
std::string undo(const folder_ref &dir, std::vector<placement> &files, const std::string &shown);

// The new files stand: the older files kept aside are no longer needed, and
// the folder is synced. Failing to drop one leaves a stray scratch file but
// loses nothing.
void finish(const folder_ref &dir, const std::vector<placement> &files);

#endif
