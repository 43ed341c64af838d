#include "file_target.h"

#include <cstring>
#include <memory>

#include "naming.h"

outcome open_slot(const std::string &path, const char *what, const std::vector<kept_file> &kept,
                  file_slot *slot) {
    // A link is followed: the file it leads to is replaced, the link stays.
    const result resolved = resolve_link(path, &slot->real);
    if (!resolved.ok())
        return {status::cannot_write, path, resolved.problem};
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

namespace {

// Gives the older file a second, scratch name, or "" where the file
// system has none to give.
std::string keep_older(const file_slot &slot, scratch_names &names) {
    std::string kept;
    return keep_scratch(slot.dir, names, slot.file.c_str(), &kept) == create_status::ok ? kept : "";
}

}  // namespace

bool stage_file(const folder_ref &dir, scratch_names &names, const io_part *parts, size_t count,
                const file_look *older, bool keep_mode, std::string *scratch, bool *made) {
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

outcome replace_file(file_slot &slot, const std::string &path, const unsigned char *bytes, size_t size,
                     const std::vector<unsigned char> *before) {
    hold_signals();
    scratch_names names;
    std::string scratch;
    const io_part part{bytes, size};
    bool made = false;
    bool ok = stage_file(slot.dir, names, &part, 1, slot.exists ? &slot.found : nullptr, true, &scratch, &made);
    if (!made)
        return {status::cannot_write, path, failure_reason()};
    // Another program (an emulator, a disk manager: they take no lock of
    // pagesaw's) may write the image meanwhile, in place. Just before the
    // rename its change shows in the file; during the rename, in the older
    // file, which keeps a second name until the new one stands.
    const std::string kept = ok && before != nullptr ? keep_older(slot, names) : "";
    const slot_state state = ok ? look_again(slot, before) : slot_state::unknown;
    ok = ok && state != slot_state::unknown;
    const bool changed = state == slot_state::changed;
    if (ok && !changed && signal_held()) {
        remove_at(slot.dir, scratch.c_str());
        if (!kept.empty())
            remove_at(slot.dir, kept.c_str());
        return {status::interrupted, "", ""};
    }
    if (!ok || changed || !move_at(slot.dir, scratch.c_str(), slot.file.c_str())) {
        const std::string reason = failure_reason();
        if (!kept.empty())
            remove_at(slot.dir, kept.c_str());
        if (remove_at(slot.dir, scratch.c_str()) == remove_status::failed)
            return {status::not_put_back, path, "the scratch file \"" + slot.folder + scratch + "\" is left behind"};
        if (changed)
            return {status::changed_meanwhile, path, ""};
        return {status::cannot_write, path, reason};
    }
    if (!kept.empty()) {
        const slot_state older = state_of(file_holds(slot.dir, kept.c_str(), before->data(), before->size()));
        if (older != slot_state::same) {
            // Changed during the rename (or not to be read back): the older
            // file goes back, with whatever the other program wrote.
            const std::string reason = failure_reason();
            if (!move_at(slot.dir, kept.c_str(), slot.file.c_str()))
                return {status::not_put_back, path,
                        "the image as it was is kept as \"" + slot.folder + kept + "\""};
            sync_folder(slot.dir);
            if (older == slot_state::changed)
                return {status::changed_meanwhile, path, ""};
            return {status::cannot_write, path, reason};
        }
        // Failing to drop the second name leaves a stray scratch file that
        // holds the older image, and loses nothing.
        remove_at(slot.dir, kept.c_str());
    }
    sync_folder(slot.dir);
    return {status::done};
}
