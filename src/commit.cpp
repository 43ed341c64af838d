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

scratch_name next_scratch(scratch_names &names) {
    // The process number once a run: it never changes.
    if (names.prefix.empty())
        names.prefix = ".pagesaw-" + std::to_string(process_number()) + "-";
    char digits[12];
    size_t count = 0;
    for (unsigned n = names.used++; count == 0 || n != 0; n /= 10)
        digits[sizeof digits - ++count] = static_cast<char>('0' + n % 10);
    scratch_name name;
    // ".pagesaw-", a process number of at most 20 digits, "-", 10 digits.
    const size_t prefix = std::min(names.prefix.size(), sizeof name.text - 1 - count);
    std::memcpy(name.text, names.prefix.data(), prefix);
    std::memcpy(name.text + prefix, digits + sizeof digits - count, count);
    name.text[prefix + count] = '\0';
    return name;
}

create_status create_scratch(const folder_ref &dir, scratch_names &names, scratch_name *name, file_fd *fd) {
    create_status created = create_status::exists;
    for (int i = 0; i < scratch_tries && created == create_status::exists; ++i) {
        *name = next_scratch(names);
        created = create_at(dir, name->c_str(), fd);
    }
    return created;
}

create_status keep_scratch(const folder_ref &dir, scratch_names &names, const char *from, scratch_name *name) {
    create_status kept = create_status::exists;
    for (int i = 0; i < scratch_tries && kept == create_status::exists; ++i) {
        *name = next_scratch(names);
        kept = keep_at(dir, from, name->c_str());
    }
    return kept;
}

void hold_signals() { os_hold_signals(); }
bool signal_held() { return os_signal_held(); }
void release_signals() { os_release_signals(); }


namespace {

// The one staging step: a new file under a scratch name in `dir`, holding
// `parts`, synced and closed, with the older file's owner and group (and
// with `keep_mode` its permissions). *made: whether it was created.
bool stage_file(const folder_ref &dir, scratch_names &names, const io_part *parts, size_t count,
                const file_look *older, bool keep_mode, scratch_name *scratch, bool *made) {
    *made = false;
    file_fd fd = -1;
    if (create_scratch(dir, names, scratch, &fd) != create_status::ok)
        return false;
    *made = true;
    if (older != nullptr)
        keep_owner(fd, *older);
    const bool wrote = (older == nullptr || !keep_mode || set_mode(fd, *older)) && write_parts(fd, parts, count) &&
                       sync_file(fd);
    const bool closed = close_file(fd);
    return wrote && closed;
}

bool stage(const folder_ref &dir, placement &p, scratch_names &names) {
    // A replaced file keeps its owner and group (a shared folder, a
    // package build as root).
    const file_look *older = p.replaces && p.older.regular ? &p.older : nullptr;
    const part_list parts = p.parts();
    return stage_file(dir, names, parts.part, parts.count, older, p.keep_mode, &p.scratch, &p.written);
}

bool keep_older(const folder_ref &dir, placement &p, scratch_names &names) {
    if (!p.replaces || p.keep == keeping::none)
        return true;
    const create_status kept = keep_scratch(dir, names, p.name.c_str(), &p.kept);
    if (kept == create_status::ok) {
        p.kept_linked = true;
        return true;
    }
    if (p.keep == keeping::second_name) {
        // No second name to give: the rename replaces the file at once.
        p.kept.clear();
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

bool place(const folder_ref &dir, placement &p) {
    p.placed = move_at(dir, p.scratch.c_str(), p.name.c_str());
    return p.placed;
}

}  // namespace

holds name_holds(const folder_ref &dir, const placement &p, const std::string &name) {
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
    const holds found = file_holds(dir, name.c_str(), want.data(), want.size());
    // Gone (a name that was another spelling of one removed before it,
    // say) is `missing`: looking at the name again could find a stale
    // entry that a FUSE volume still caches.
    return found == holds::unreadable ? holds::other : found;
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
        const holds now = name_holds(dir, p, p.name);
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
// synced. False when the sync failed.
bool finish(const folder_ref &dir, const std::vector<placement> &files) {
    for (const placement &p : files)
        if (p.kept_linked || p.kept_moved)
            remove_at(dir, p.kept.c_str());
    return sync_folder(dir);
}

// A refusal after the run began to change the folder: the folder put back
// as it was, or, where that failed, what is left.
outcome refused(const folder_ref &dir, std::vector<placement> &files, const std::string &shown, outcome why) {
    const std::string left = undo(dir, files, shown);
    // What undo put back reaches the medium as a new file would (and the
    // refusal is said whatever the sync does).
    (void)sync_folder(dir);
    if (!left.empty())
        return {status::not_put_back,
                why.what == status::cannot_write ? why.subject()
                : files.front().shown.empty()    ? shown + files.front().name
                                                 : files.front().shown,
                left};
    return why;
}

// A file that could not be written, as messages name it.
outcome cannot_write(const placement &p, const std::string &shown) {
    return {status::cannot_write, p.shown.empty() ? shown + p.name : p.shown, failure_reason()};
}

}  // namespace

outcome commit(const folder_ref &dir, std::vector<placement> &files, const std::string &shown,
               const commit_checks &checks) {
    hold_signals();
    scratch_names names;
    for (placement &p : files)
        if (!stage(dir, p, names))
            return refused(dir, files, shown, cannot_write(p, shown));
    if (signal_held())
        return refused(dir, files, shown, {status::interrupted});
    for (placement &p : files) {
        if (!keep_older(dir, p, names))
            return refused(dir, files, shown, cannot_write(p, shown));
        if (checks.before_place) {
            outcome checked = checks.before_place(p);
            if (!checked.ok())
                return refused(dir, files, shown, std::move(checked));
        }
        if (!place(dir, p))
            return refused(dir, files, shown, cannot_write(p, shown));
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
    // The files stand: a folder that does not sync is said, not undone.
    if (!finish(dir, files))
        return {status::unsynced, shown.empty() ? "." : shown, failure_reason()};
    return {status::done};
}
