#include "file_target.h"

#include "naming.h"

outcome open_slot(const std::string &path, file_slot *slot) {
    // A link is followed: the file it leads to is replaced, the link stays.
    if (!resolve_link(path, &slot->real))
        return {status::cannot_write_disk, path, "a link that leads nowhere"};
    const size_t folder_end = folder_length(slot->real);
    slot->folder = slot->real.substr(0, folder_end);
    slot->file = slot->real.substr(folder_end);
    if (slot->file.empty())
        return {status::cannot_write_disk, path, ""};
    if (!open_folder(slot->folder, &slot->dir))
        return {status::no_folder, slot->folder, ""};
    lock_folder(slot->dir);
    const entry_kind kind = look_at_path(slot->real.c_str(), &slot->found);
    if (kind == entry_kind::other || kind == entry_kind::unknown)
        return {status::cannot_write_disk, path, ""};
    slot->exists = kind == entry_kind::file;
    return {status::done};
}

outcome replace_file(file_slot &slot, const std::string &path, const unsigned char *bytes, size_t size) {
    hold_signals();
    scratch_names names;
    std::string scratch;
    file_fd fd = -1;
    if (create_scratch(slot.dir, names, &scratch, &fd) != create_status::ok)
        return {status::cannot_write_disk, path, ""};
    const io_part part{bytes, size};
    bool ok = (!slot.exists || set_mode(fd, slot.found.mode)) && write_parts(fd, &part, 1);
    ok = close_file(fd) && ok;
    if (ok && signal_held()) {
        remove_at(slot.dir, scratch.c_str());
        return {status::interrupted, "", ""};
    }
    if (!ok || !move_at(slot.dir, scratch.c_str(), slot.file.c_str())) {
        if (remove_at(slot.dir, scratch.c_str()) == remove_status::failed)
            return {status::not_put_back, path, "the scratch file \"" + slot.folder + scratch + "\" is left behind"};
        return {status::cannot_write_disk, path, ""};
    }
    return {status::done};
}
