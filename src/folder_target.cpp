// All or nothing in a folder. Every file is written whole under a scratch
// name (".pagesaw-PID-N") beside its final name, so that moving it into
// place is a rename within one file system. Only when every file is
// written are they moved; an older file at a name gets a second name (or,
// where the file system has no second names, is moved aside) until the
// whole chain stands, so that a failure can put it back.
//
// What a file system may do that the plain scheme misses:
// - two spellings of one name may be one file (case-insensitive and
//   Unicode-folding volumes: exFAT, FAT, NTFS, APFS), and FUSE may report
//   a different inode number for each spelling. So the input is also
//   compared by content, and after the files are placed the folder is
//   listed to see that every name stands on its own.
// - another pagesaw run may work in the same folder: runs take turns by a
//   lock on the folder, and undo never removes or moves back over a file
//   whose bytes are not the ones it wrote.
// - a signal may arrive: interrupt, terminate, hang-up and quit are held
//   from the first scratch file on, so that the folder ends either as it
//   was or with the whole chain.
#include "folder_target.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "file_target.h"
#include "naming.h"

namespace {

// One segment file on its way into the folder.
struct placement {
    std::string name;
    const segment *seg = nullptr;
    bool replaces = false;    // an older file stands at the name
    std::string scratch;      // the new file until it is moved
    file_look older;          // the older file, when one stands there
    std::string kept;         // the older file while the chain is placed
    bool written = false;
    bool kept_linked = false; // kept is a second name; the name still has it
    bool kept_moved = false;  // kept is the only name of the older file
    bool placed = false;
};

}  // namespace

bool write_segment(file_fd fd, const segment &seg) {
    segment_pieces pieces;
    make_pieces(seg, &pieces);
    return write_parts(fd, pieces.part, 4);
}

namespace {

bool write_scratch(const folder_ref &dir, placement &p, scratch_names &names) {
    segment_pieces pieces;
    make_pieces(*p.seg, &pieces);
    // A replaced file keeps its owner and group (a shared folder, a
    // package build as root); its permissions are a new file's.
    const file_look *older = p.replaces && p.older.regular ? &p.older : nullptr;
    return stage_file(dir, names, pieces.part, 4, older, false, &p.scratch, &p.written);
}

bool keep_older(const folder_ref &dir, placement &p, scratch_names &names) {
    const create_status kept = keep_scratch(dir, names, p.name.c_str(), &p.kept);
    if (kept == create_status::ok) {
        p.kept_linked = true;
        return true;
    }
    if (kept == create_status::exists)
        return false;
    // No second names on this file system (FAT, say): move the older file
    // aside instead, onto a scratch file made for it.
    file_fd fd = -1;
    if (create_scratch(dir, names, &p.kept, &fd) != create_status::ok)
        return false;
    const bool closed = close_file(fd);
    if (!closed || !move_at(dir, p.name.c_str(), p.kept.c_str())) {
        remove_at(dir, p.kept.c_str());
        return false;
    }
    p.kept_moved = true;
    return true;
}

// What stands at `name`, read whole: the file of `seg` or not. A file
// that cannot be read is not known to be it. Gone (a name that was another
// spelling of one removed before it, say) is `missing`: looking at the
// name again could find a stale entry that a FUSE volume still caches.
holds what_name_holds(const folder_ref &dir, const std::string &name, const segment &seg, unsigned char *want) {
    const holds found = file_holds(dir, name.c_str(), want, copy_segment_file(seg, false, want));
    return found == holds::unreadable ? holds::other : found;
}

// "the older "NAME" is kept as "SCRATCH"", and the like, for the message
// of an undo that failed.
std::string clause(const char *before, const std::string &shown, const std::string &name, const char *after,
                   const std::string &other = "") {
    std::string text = before;
    text += '"';
    text += shown;
    text += name;
    text += '"';
    text += after;
    if (!other.empty()) {
        text += " \"";
        text += shown;
        text += other;
        text += '"';
    }
    return text;
}

// Puts one file's name back as it was; what could not be, or "".
std::string undo_one(const folder_ref &dir, placement &p, const std::string &shown, unsigned char *want) {
    const bool kept = p.kept_linked || p.kept_moved;
    if (p.placed) {
        const holds now = what_name_holds(dir, p.name, *p.seg, want);
        if (now == holds::other)
            return kept ? clause("the older ", shown, p.name, " is kept as", p.kept)
                        : clause("", shown, p.name, " was changed by another program");
        if (kept)
            return move_at(dir, p.kept.c_str(), p.name.c_str()) ? ""
                                                                : clause("the older ", shown, p.name, " is kept as", p.kept);
        if (now == holds::same && remove_at(dir, p.name.c_str()) == remove_status::failed)
            return clause("the new ", shown, p.name, " could not be removed");
        return "";
    }
    std::string left;
    if (p.kept_moved && !move_at(dir, p.kept.c_str(), p.name.c_str()))
        left = clause("the older ", shown, p.name, " is kept as", p.kept);
    else if (p.kept_linked && remove_at(dir, p.kept.c_str()) == remove_status::failed)
        left = clause("", shown, p.kept, " is a second name of", p.name);
    if (p.written && remove_at(dir, p.scratch.c_str()) == remove_status::failed)
        left += (left.empty() ? "" : "; ") + clause("the scratch file ", shown, p.scratch, " could not be removed");
    return left;
}

// Puts the folder back as it was before the run: older files back at
// their names, new and scratch files gone. A name that no longer holds
// the file this run put there is left alone. Returns what could not be
// put back, as one clause per name; "" when all was.
std::string undo(const folder_ref &dir, std::vector<placement> &chain, const std::string &shown) {
    std::unique_ptr<unsigned char[]> want(new unsigned char[largest_segment_file]);
    std::string left;
    for (auto p = chain.rbegin(); p != chain.rend(); ++p) {
        const std::string clauses = undo_one(dir, *p, shown, want.get());
        if (!clauses.empty())
            left += (left.empty() ? "" : "; ") + clauses;
    }
    return left;
}

outcome failed(const folder_ref &dir, std::vector<placement> &chain, const std::string &shown,
               outcome why) {
    const std::string left = undo(dir, chain, shown);
    if (!left.empty())
        return {status::not_put_back, why.what == status::cannot_write ? why.subject : shown + chain[0].name,
                left};
    return why;
}

// After the files are placed: every name must be listed as itself, or,
// where the file system spells it otherwise (Unicode normalization), hold
// its own file. Not done when one does not.
outcome check_placed(const folder_ref &dir, const std::vector<placement> &chain, const std::string &shown) {
    if (chain.empty())
        return {status::done};
    // Which names of the chain the folder lists as they are: a folder may
    // hold thousands of files, so none is kept.
    struct marks {
        const std::vector<placement> *chain;
        std::vector<char> listed;
    } found{&chain, std::vector<char>(chain.size(), 0)};
    const name_visitor mark{[](const char *name, void *context) {
                                // The names of a chain differ only in their last
                                // byte, which goes up by one a file: that byte
                                // says which name an entry can be.
                                marks &m = *static_cast<marks *>(context);
                                const std::string &first = m.chain->front().name;
                                const size_t length = first.size();
                                if (std::strncmp(name, first.data(), length - 1) != 0 || name[length - 1] == '\0' ||
                                    name[length] != '\0')
                                    return;
                                const auto k = static_cast<size_t>(static_cast<unsigned char>(name[length - 1] -
                                                                                              first.back()));
                                if (k < m.chain->size() && (*m.chain)[k].name == name)
                                    m.listed[k] = 1;
                            },
                            &found};
    if (!list_folder(dir, mark))
        return {status::cannot_list, shown.empty() ? "." : shown, ""};
    std::unique_ptr<unsigned char[]> want;
    for (size_t k = 0; k < chain.size(); ++k) {
        const placement &p = chain[k];
        if (found.listed[k])
            continue;
        if (!want)
            want.reset(new unsigned char[largest_segment_file]);
        if (what_name_holds(dir, p.name, *p.seg, want.get()) == holds::same)
            continue;
        // Which name of the chain does it hold instead? The message names
        // the two in chain order.
        for (size_t j = 0; j < chain.size(); ++j) {
            if (j != k && what_name_holds(dir, p.name, *chain[j].seg, want.get()) == holds::same) {
                const std::string &first = chain[std::min(j, k)].name;
                const std::string &second = chain[std::max(j, k)].name;
                return {status::names_alias, shown + first, second};
            }
        }
        return {status::cannot_write, shown + p.name, ""};
    }
    return {status::done};
}

// Looks at what stands at every name before anything is written: a file
// the run must not replace, folders and devices, older files to replace.
outcome look_at_names(const folder_ref &dir, const std::vector<kept_file> &kept, const std::string &shown,
                      std::vector<placement> &chain) {
    std::vector<entry_kind> kinds(chain.size());
    for (size_t k = 0; k < chain.size(); ++k) {
        placement &p = chain[k];
        bool has_look = false;
        kinds[k] = probe_at(dir, p.name.c_str(), &p.older, &has_look);
        if (!has_look)
            continue;
        switch (check_guard(kept, dir, p.name.c_str(), p.older)) {
        case guard_verdict::kept:
            return {status::replaces_input, shown + p.name, ""};
        case guard_verdict::unreadable:
            return {status::cannot_write, shown + p.name, failure_reason()};
        case guard_verdict::other:
            break;
        }
    }
    for (size_t k = 0; k < chain.size(); ++k) {
        placement &p = chain[k];
        if (kinds[k] == entry_kind::unknown)
            return {status::cannot_write, shown + p.name, failure_reason()};
        if (kinds[k] == entry_kind::other)
            return {status::cannot_write, shown + p.name, p.older.folder ? "a folder" : "not a regular file"};
        p.replaces = kinds[k] == entry_kind::file;
    }
    return {status::done};
}

}  // namespace

outcome write_folder(const std::string &folder, const std::vector<std::string> &files,
                     const std::vector<segment> &segments, const std::vector<kept_file> &kept,
                     const std::function<void(const folder_ref &)> &then) {
    const std::string shown = with_separator(folder);
    folder_ref dir;
    if (!open_folder(folder, &dir))
        return {status::no_folder, folder.empty() ? "." : folder, ""};
    lock_folder(dir, lock_kind::alone);

    std::vector<placement> chain(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        chain[k].name = files[k];
        chain[k].seg = &segments[k];
    }
    outcome looked = look_at_names(dir, kept, shown, chain);
    if (looked.what != status::done)
        return looked;

    hold_signals();
    scratch_names names;
    for (placement &p : chain)
        if (!write_scratch(dir, p, names))
            return failed(dir, chain, shown, {status::cannot_write, shown + p.name, failure_reason()});
    if (signal_held())
        return failed(dir, chain, shown, {status::interrupted, "", ""});
    for (placement &p : chain) {
        if ((p.replaces && !keep_older(dir, p, names)) || !move_at(dir, p.scratch.c_str(), p.name.c_str()))
            return failed(dir, chain, shown, {status::cannot_write, shown + p.name, failure_reason()});
        p.placed = true;
    }
    outcome placed = check_placed(dir, chain, shown);
    if (placed.what != status::done)
        return failed(dir, chain, shown, placed);
    // The chain stands; the older files are no longer needed. Failing to
    // drop one leaves a stray scratch file but loses nothing.
    for (placement &p : chain)
        if (p.kept_linked || p.kept_moved)
            remove_at(dir, p.kept.c_str());
    sync_folder(dir);
    if (then)
        then(dir);
    return {status::done, "", ""};
}
