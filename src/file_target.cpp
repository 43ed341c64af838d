#include "file_target.h"

#include <algorithm>
#include <cctype>

#include "commit.h"
#include "naming.h"

outcome open_slot(const std::string &path, const char *what, const std::vector<kept_file> &kept, file_slot *slot) {
    // A link is followed: the file it leads to is replaced, the link stays.
    const outcome resolved = resolve_link(path, &slot->real);
    if (!resolved.ok())
        return {status::cannot_write, path, resolved.detail()};
    const size_t folder_end = folder_length(slot->real);
    slot->folder = slot->real.substr(0, folder_end);
    slot->file = slot->real.substr(folder_end);
    if (slot->file.empty())
        return {status::cannot_write, path, "a folder"};
    const outcome opened = open_folder(slot->folder, &slot->dir);
    if (!opened.ok())
        return {says::no_folder, slot->folder.empty() ? "." : slot->folder, opened.detail()};
    lock_folder(slot->dir, lock_kind::alone);
    entry_kind kind = entry_kind::none;
    const outcome looked = look_at_path(slot->real.c_str(), &kind, &slot->found);
    if (!looked.ok())
        return {status::cannot_write, path, looked.detail()};
    if (kind == entry_kind::other)
        return {status::cannot_write, path, slot->found.folder ? "a folder" : "not a regular file"};
    slot->exists = kind == entry_kind::file;
    if (slot->exists) {
        const outcome guard = check_guard(kept, slot->dir, slot->file.c_str(), slot->found);
        if (guard.what == status::replaces_input)
            return {status::replaces_input, path, what};
        if (!guard.ok())
            return {status::cannot_write, path, guard.detail()};
        if (!slot->found.writable)
            return {status::cannot_write, path, "no permission to write it"};
    }
    return {status::done};
}

namespace {

// A file that must still hold what it held, as file_holds found it: done,
// or changed by another program meanwhile, or not to be told (`path`
// cannot be written, and why).
outcome still_held(const outcome &found, const std::string &path) {
    if (found.ok())
        return done();
    if (found.what == status::cannot_read)
        return {status::cannot_write, path, found.detail()};
    return {says::changed_meanwhile, path, ""};
}

// Whether the file at the slot is still the one found there: the same
// size and time (not the identity, which FUSE may renumber), and the same
// bytes when they are known. A slot found empty must still be.
outcome look_again(const file_slot &slot, const std::vector<unsigned char> *before, const std::string &path) {
    file_look now;
    bool has_look = false;
    entry_kind kind = entry_kind::none;
    const outcome looked = probe_at(slot.dir, slot.file.c_str(), &kind, &now, &has_look);
    if (!looked.ok())
        return {status::cannot_write, path, looked.detail()};
    const bool same =
        slot.exists ? kind == entry_kind::file && now.size == slot.found.size && now.mtime_ns == slot.found.mtime_ns
                    : kind == entry_kind::none;
    if (!same)
        return {says::changed_meanwhile, path, ""};
    if (!slot.exists || before == nullptr)
        return done();
    return still_held(file_holds(slot.dir, slot.file.c_str(), before->data(), before->size()), path);
}

}   // namespace

namespace {

// A folder as given, spelled plainly: "" and "./" are ".", and no
// separator ends it but the root's.
std::string plain_folder(std::string folder) {
    while (folder.size() >= 2 && folder[0] == '.' && (folder[1] == '/' || folder[1] == '\\'))
        folder.erase(0, 2);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder.empty() ? "." : folder;
}

}   // namespace

outcome side_placement(const std::string &folder, const side_file &side, const std::vector<std::string> &taken,
                       placement *p) {
    const path_parts parts = take_apart(side.path);
    if (parts.file.empty())
        return {status::cannot_write, side.path, "a folder"};
    // One commit is one folder's: the side file's must be the output's,
    // spelled alike, or, where the system gives folders an identity (not
    // Windows), the same folder however it is spelled.
    const std::string side_folder = plain_folder(parts.folder);
    const std::string out_folder = plain_folder(folder);
    entry_kind kind = entry_kind::none;
    if (side_folder != out_folder) {
        file_look here;
        file_look there;
        const bool looked = look_at_path(side_folder.c_str(), &kind, &here).ok() &&
                            look_at_path(out_folder.c_str(), &kind, &there).ok();
        const bool has_identity = here.id.volume != 0 || here.id.index != 0;
        if (!looked || !has_identity || !same_file(here.id, there.id))
            return {says::side_elsewhere, side.path, ""};
    }
    const auto same_name = [&](const std::string &name) {
        return name.size() == parts.file.size() &&
               std::equal(name.begin(), name.end(), parts.file.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto clash = std::find_if(taken.begin(), taken.end(), same_name);
    if (clash != taken.end())
        return {says::names_alias, side.path, *clash};
    p->name = parts.file;
    p->shown = side.path;
    p->what = "Symbols file";
    p->keep_mode = true;
    p->parts = [&side] {
        return part_list{{{reinterpret_cast<const unsigned char *>(side.bytes.data()), side.bytes.size()}}, 1};
    };
    return done();
}

outcome replace_file(file_slot &slot, const std::string &path, const unsigned char *bytes, size_t size,
                     const std::vector<unsigned char> *before, const side_file *side,
                     const std::vector<kept_file> &kept) {
    std::vector<placement> file(side != nullptr ? 2 : 1);
    if (side != nullptr) {
        outcome beside = side_placement(slot.folder, *side, {slot.file}, &file[1]);
        if (beside.ok())
            beside = look_at_names(slot.dir, kept, slot.folder, file, 1);
        if (!beside.ok())
            return beside;
    }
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
    // The checks are the output's: the side file is a new file like any.
    checks.before_place = [&](const placement &placing) {
        return placing.name != slot.file ? done() : look_again(slot, before, path);
    };
    checks.after_place = [&](const placement &placed) -> outcome {
        if (!placed.kept_linked || placed.name != slot.file)
            return {status::done};
        // Changed during the rename (or not to be read back): the older
        // file goes back, with whatever the other program wrote.
        return still_held(file_holds(slot.dir, placed.kept.text, before->data(), before->size()), path);
    };
    return commit(slot.dir, file, slot.folder, checks);
}
