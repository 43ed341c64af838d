// What a file system may do that the plain scheme misses:
// - another pagesaw run may work in the same folder: runs take turns by a
//   lock on the folder (taken by the caller), and undo never removes or
//   moves back over a file whose bytes are not the ones it wrote;
// - a file system may have no second names (FAT): the older file is then
//   moved aside instead, where a name may stand empty for a moment;
// - a signal may arrive: commit() holds them from the first scratch file.
#include "commit.h"

#include "file_io_os.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr int scratch_tries = 100;

scratch_name next_scratch(scratch_names &names) {
    // The process number once a run: it never changes.
    if (names.prefix.empty())
        names.prefix = ".pagesaw-" + std::to_string(process_number()) + "-";
    const std::string number = std::to_string(names.used++);
    scratch_name name;
    // ".pagesaw-", a process number of at most 20 digits, "-", 10 digits.
    const size_t prefix = std::min(names.prefix.size(), sizeof name.text - 1 - number.size());
    std::memcpy(name.text, names.prefix.data(), prefix);
    std::memcpy(name.text + prefix, number.data(), number.size());
    name.text[prefix + number.size()] = '\0';
    return name;
}

// Takes the next free scratch name, *name, with `take` (which makes a new
// file or a second name under it): a name that is taken moves it on.
template <typename Take>
outcome take_scratch(scratch_names &names, scratch_name *name, Take take) {
    for (int tries = 1;; ++tries) {
        *name = next_scratch(names);
        outcome taken = take(name->text);
        if (taken.what != status::exists || tries == scratch_tries)
            return taken;
    }
}

// Creates a new file under the next free scratch name, *name.
outcome create_scratch(const folder_ref &dir, scratch_names &names, scratch_name *name, file_fd *fd) {
    return take_scratch(names, name, [&](const char *scratch) { return create_at(dir, scratch, fd); });
}

// Gives the file at `from` a second name, the next free scratch name,
// *name. `failed` where the file system has no second names.
outcome keep_scratch(const folder_ref &dir, scratch_names &names, const char *from, scratch_name *name) {
    return take_scratch(names, name, [&](const char *scratch) { return keep_at(dir, from, scratch); });
}

// Signals that end a run (interrupt, terminate, hang-up, quit) are held
// from the first change to a folder or image until it is whole again:
// then a held one is delivered and ends the process as it asks.
void hold_signals() { os_hold_signals(); }
bool signal_held() { return os_signal_held(); }

}   // namespace

void release_signals() { os_release_signals(); }

namespace {

// The new file's owner and group, its permissions, its bytes, synced.
outcome fill(file_fd fd, const io_part *parts, size_t count, const file_look *older, bool keep_mode) {
    if (older != nullptr) {
        keep_owner(fd, *older);
        if (keep_mode) {
            outcome set = set_mode(fd, *older);
            if (!set.ok())
                return set;
        }
    }
    outcome wrote = write_parts(fd, parts, count);
    if (!wrote.ok())
        return wrote;
    return sync_file(fd);
}

// The one staging step: a new file under a scratch name in `dir`, holding
// `parts`, synced and closed, with the older file's owner and group (and
// with `keep_mode` its permissions). *made: whether it was created. A
// failure is the first step's that failed.
outcome stage_file(const folder_ref &dir, scratch_names &names, const io_part *parts, size_t count,
                   const file_look *older, bool keep_mode, scratch_name *scratch, bool *made) {
    *made = false;
    file_fd fd = -1;
    outcome created = create_scratch(dir, names, scratch, &fd);
    if (!created.ok())
        return created;
    *made = true;
    outcome filled = fill(fd, parts, count, older, keep_mode);
    outcome closed = close_file(fd);
    if (!filled.ok())
        return filled;
    return closed;
}

outcome stage(const folder_ref &dir, placement &p, scratch_names &names) {
    // A replaced file keeps its owner and group (a shared folder, a
    // package build as root).
    const file_look *older = p.replaces && p.older.regular ? &p.older : nullptr;
    const part_list parts = p.parts();
    return stage_file(dir, names, parts.part, parts.count, older, p.keep_mode, &p.scratch, &p.written);
}

outcome keep_older(const folder_ref &dir, placement &p, scratch_names &names) {
    if (!p.replaces || p.keep == keeping::none)
        return done();
    outcome kept = keep_scratch(dir, names, p.name.c_str(), &p.kept);
    if (kept.ok()) {
        p.kept_linked = true;
        return kept;
    }
    if (p.keep == keeping::second_name) {
        // No second name to give: the rename replaces the file at once.
        p.kept.clear();
        return done();
    }
    if (kept.what == status::exists)
        return kept;
    // No second names on this file system (FAT, say): move the older file
    // aside instead, onto a scratch file made for it.
    file_fd fd = -1;
    outcome moved = create_scratch(dir, names, &p.kept, &fd);
    if (!moved.ok())
        return moved;
    moved = close_file(fd);
    if (moved.ok())
        moved = move_at(dir, p.name.c_str(), p.kept.text);
    if (!moved.ok()) {
        (void)remove_at(dir, p.kept.text);
        return moved;
    }
    p.kept_moved = true;
    return moved;
}

outcome place(const folder_ref &dir, placement &p) {
    outcome moved = move_at(dir, p.scratch.text, p.name.c_str());
    p.placed = moved.ok();
    return moved;
}

}   // namespace

outcome name_holds(const folder_ref &dir, const placement &p, const std::string &name) {
    const part_list list = p.parts();
    const io_part *const parts_end = list.part + list.count;
    const size_t size = std::accumulate(list.part, parts_end, size_t{0},
                                        [](size_t sum, const io_part &part) { return sum + part.size; });
    std::vector<unsigned char> want(size);
    size_t at = 0;
    for (const io_part *part_at = list.part; part_at != parts_end; ++part_at) {
        const io_part &part = *part_at;
        if (part.size > 0)
            std::memcpy(want.data() + at, part.data, part.size);
        at += part.size;
    }
    outcome found = file_holds(dir, name.c_str(), want.data(), want.size());
    // Gone (a name that was another spelling of one removed before it,
    // say) is `missing`: looking at the name again could find a stale
    // entry that a FUSE volume still caches.
    return found.what == status::cannot_read ? outcome{status::differs} : found;
}

namespace {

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
std::string undo_one(const folder_ref &dir, placement &p, const std::string &shown) {
    const bool kept = p.kept_linked || p.kept_moved;
    if (p.placed) {
        const status now = name_holds(dir, p, p.name).what;
        if (now == status::differs)
            return kept ? clause("the older ", shown, p.name, " is kept as", p.kept)
                        : clause("", shown, p.name, " was changed by another program");
        if (kept)
            return move_at(dir, p.kept.text, p.name.c_str()).ok()
                       ? ""
                       : clause("the older ", shown, p.name, " is kept as", p.kept);
        if (now == status::done && remove_at(dir, p.name.c_str()).what == status::failed)
            return clause("the new ", shown, p.name, " could not be removed");
        return "";
    }
    std::string left;
    if (p.kept_moved && !move_at(dir, p.kept.text, p.name.c_str()).ok())
        left = clause("the older ", shown, p.name, " is kept as", p.kept);
    else if (p.kept_linked && remove_at(dir, p.kept.text).what == status::failed)
        left = clause("", shown, p.kept, " is a second name of", p.name);
    if (p.written && remove_at(dir, p.scratch.text).what == status::failed)
        left += (left.empty() ? "" : "; ") + clause("the scratch file ", shown, p.scratch, " could not be removed");
    return left;
}

// Puts the folder back as it was before the run: older files back at their
// names, new and scratch files gone; a name that no longer holds the file
// this run put there is left alone. What could not be put back, or "".
std::string undo(const folder_ref &dir, std::vector<placement> &files, const std::string &shown) {
    std::string left;
    for (auto p = files.rbegin(); p != files.rend(); ++p) {
        const std::string clauses = undo_one(dir, *p, shown);
        if (!clauses.empty())
            left += (left.empty() ? "" : "; ") + clauses;
    }
    return left;
}

// The new files stand: the older files kept aside go, the folder is
// synced. The new output stands whatever fails here, so nothing is undone:
// an older file that could not be removed is said (left_behind), as a sync
// that failed is (unsynced), and both when both failed.
outcome finish(const folder_ref &dir, const std::vector<placement> &files, const std::string &shown) {
    outcome left{status::done};
    size_t more = 0;
    for (const placement &p : files) {
        if (!(p.kept_linked || p.kept_moved) || remove_at(dir, p.kept.text).what != status::failed)
            continue;
        if (left.ok())
            left = {status::left_behind, p.shown.empty() ? shown + p.name : p.shown, p.kept.text};
        else
            ++more;
    }
    if (more > 0)
        left.set_count(more + 1);
    const outcome synced = sync_folder(dir);
    if (synced.ok())
        return left;
    outcome unsynced{status::unsynced, shown.empty() ? "." : shown, synced.detail()};
    if (!left.ok())
        unsynced.set_also(left);
    return unsynced;
}

// A refusal after the run began to change the folder: the folder put back
// as it was, or, where that failed, what is left.
outcome refused(const folder_ref &dir, std::vector<placement> &files, const std::string &shown, outcome why) {
    const std::string left = undo(dir, files, shown);
    // What undo put back reaches the medium as a new file would (and the
    // refusal is said whatever the sync does).
    (void)sync_folder(dir);
    if (!left.empty())
        return {says::not_put_back,
                why.what == status::cannot_write ? why.subject()
                : files.front().shown.empty()    ? shown + files.front().name
                                                 : files.front().shown,
                left};
    return why;
}

// A file that could not be written, as messages name it, and why.
outcome cannot_write(const placement &p, const std::string &shown, const outcome &why) {
    return {status::cannot_write, p.shown.empty() ? shown + p.name : p.shown, why.detail()};
}

}   // namespace

outcome commit(const folder_ref &dir, std::vector<placement> &files, const std::string &shown,
               const commit_checks &checks) {
    hold_signals();
    scratch_names names;
    for (placement &p : files) {
        const outcome staged = stage(dir, p, names);
        if (!staged.ok())
            return refused(dir, files, shown, cannot_write(p, shown, staged));
    }
    if (signal_held())
        return refused(dir, files, shown, {says::interrupted});
    for (placement &p : files) {
        const outcome kept = keep_older(dir, p, names);
        if (!kept.ok())
            return refused(dir, files, shown, cannot_write(p, shown, kept));
        if (checks.before_place) {
            outcome checked = checks.before_place(p);
            if (!checked.ok())
                return refused(dir, files, shown, std::move(checked));
        }
        const outcome placed = place(dir, p);
        if (!placed.ok())
            return refused(dir, files, shown, cannot_write(p, shown, placed));
        if (checks.after_place) {
            outcome checked = checks.after_place(p);
            if (!checked.ok())
                return refused(dir, files, shown, std::move(checked));
        }
    }
    if (checks.after_all) {
        outcome placed = checks.after_all();
        if (!placed.ok())
            return refused(dir, files, shown, std::move(placed));
    }
    // The files stand: what finishing leaves undone is said, not undone.
    return finish(dir, files, shown);
}

outcome look_at_names(const folder_ref &dir, const std::vector<kept_file> &kept, const std::string &shown,
                      std::vector<placement> &places, size_t from) {
    const auto said = [&](const placement &p) { return p.shown.empty() ? shown + p.name : p.shown; };
    std::vector<entry_kind> kinds(places.size());
    outcome unknown = done();   // why the first name that cannot be looked at cannot
    for (size_t k = from; k < places.size(); ++k) {
        placement &p = places[k];
        bool has_look = false;
        outcome looked = probe_at(dir, p.name.c_str(), &kinds[k], &p.older, &has_look);
        if (!looked.ok() && unknown.ok())
            unknown = std::move(looked);
        if (!has_look)
            continue;
        const outcome guard = check_guard(kept, dir, p.name.c_str(), p.older);
        if (guard.what == status::replaces_input)
            return {status::replaces_input, said(p), p.what != nullptr ? p.what : ""};
        if (!guard.ok())
            return {status::cannot_write, said(p), guard.detail()};
    }
    for (size_t k = from; k < places.size(); ++k) {
        placement &p = places[k];
        if (kinds[k] == entry_kind::unknown)
            return {status::cannot_write, said(p), unknown.detail()};
        if (kinds[k] == entry_kind::other)
            return {status::cannot_write, said(p), p.older.folder ? "a folder" : "not a regular file"};
        p.replaces = kinds[k] == entry_kind::file;
    }
    return {status::done};
}
