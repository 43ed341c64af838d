#include "file_target.h"

#include "commit.h"
#include "naming.h"

outcome open_slot(const std::string &path, const char *what, const std::vector<kept_file> &kept,
                  file_slot *slot) {
    // A link is followed: the file it leads to is replaced, the link stays.
    const outcome resolved = resolve_link(path, &slot->real);
    if (!resolved.ok())
        return {status::cannot_write, path, resolved.detail()};
    const size_t folder_end = folder_length(slot->real);
    slot->folder = slot->real.substr(0, folder_end);
    slot->file = slot->real.substr(folder_end);
    if (slot->file.empty())
        return {status::cannot_write, path, "a folder"};
    if (!open_folder(slot->folder, &slot->dir))
        return {status::no_folder, slot->folder.empty() ? "." : slot->folder, ""};
    lock_folder(slot->dir, lock_kind::alone);
    const entry_kind kind = look_at_path(slot->real.c_str(), &slot->found);
    if (kind == entry_kind::other)
        return {status::cannot_write, path, slot->found.folder ? "a folder" : "not a regular file"};
    if (kind == entry_kind::unknown)
        return {status::cannot_write, path, failure_reason()};
    slot->exists = kind == entry_kind::file;
    if (slot->exists) {
        switch (check_guard(kept, slot->dir, slot->file.c_str(), slot->found)) {
        case guard_verdict::kept:
            return {status::replaces_input, path, what};
        case guard_verdict::unreadable:
            return {status::cannot_write, path, failure_reason()};
        case guard_verdict::other:
            break;
        }
        if (!slot->found.writable)
            return {status::cannot_write, path, "no permission to write it"};
    }
    return {status::done};
}

namespace {

// Whether the file at the slot is still the one found there: the same
// size and time (not the identity, which FUSE may renumber), and the same
// bytes when they are known. A slot found empty must still be.
enum class slot_state { same, changed, unknown };

slot_state state_of(holds found) {
    switch (found) {
    case holds::same:
        return slot_state::same;
    case holds::unreadable:
        return slot_state::unknown;
    case holds::other:
    case holds::missing:
        break;
    }
    return slot_state::changed;
}

slot_state look_again(const file_slot &slot, const std::vector<unsigned char> *before) {
    file_look now;
    bool has_look = false;
    const entry_kind kind = probe_at(slot.dir, slot.file.c_str(), &now, &has_look);
    if (kind == entry_kind::unknown)
        return slot_state::unknown;
    if (!slot.exists)
        return kind == entry_kind::none ? slot_state::same : slot_state::changed;
    if (kind != entry_kind::file || now.size != slot.found.size || now.mtime_ns != slot.found.mtime_ns)
        return slot_state::changed;
    return before == nullptr ? slot_state::same : state_of(file_holds(slot.dir, slot.file.c_str(), before->data(), before->size()));
}

}  // namespace

outcome replace_file(file_slot &slot, const std::string &path, const unsigned char *bytes, size_t size,
                     const std::vector<unsigned char> *before) {
    std::vector<placement> file(1);
    placement &p = file.front();
    p.name = slot.file;
    p.parts = [bytes, size] { return part_list{{{bytes, size}}, 1}; };
    p.replaces = slot.exists;
    p.older = slot.found;
    p.keep_mode = true;
    // Another program (an emulator, a disk manager: they take no lock of
    // pagesaw's) may write the image meanwhile, in place. Just before the
    // rename its change shows in the file; during the rename, in the older
    // file, which keeps a second name until the new one stands.
    p.keep = before != nullptr ? keeping::second_name : keeping::none;
    p.shown = path;
    commit_checks checks;
    checks.before_place = [&](const placement &) -> outcome {
        const slot_state state = look_again(slot, before);
        if (state == slot_state::unknown)
            return {status::cannot_write, path, failure_reason()};
        if (state == slot_state::changed)
            return {status::changed_meanwhile, path, ""};
        return {status::done};
    };
    checks.after_place = [&](const placement &placed) -> outcome {
        if (!placed.kept_linked)
            return {status::done};
        // Changed during the rename (or not to be read back): the older
        // file goes back, with whatever the other program wrote.
        const slot_state older = state_of(file_holds(slot.dir, placed.kept.c_str(), before->data(), before->size()));
        if (older == slot_state::changed)
            return {status::changed_meanwhile, path, ""};
        if (older == slot_state::unknown)
            return {status::cannot_write, path, failure_reason()};
        return {status::done};
    };
    return commit(slot.dir, file, slot.folder, checks);
}
