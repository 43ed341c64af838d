// A TI disk image read: checked whole before anything on it is read, and
// the object files named on it taken as option 3 loads them.
#include "sources.h"

#include "naming.h"

// Reads the plain file at `path` whole, as read_whole_at does, while runs
// that write its folder wait, as every read of a user's file does.
outcome read_whole(const std::string &path, size_t most, byte_buffer *bytes, file_look *look) {
    const path_parts parts = take_apart(path);
    folder_ref dir;
    if (!open_folder_to_read(parts.folder, &dir).ok())
        return {says::cannot_open, path, ""};
    return read_whole_at(dir, parts.file, path, most, bytes, look);
}

outcome load_disk(const std::string &path, byte_buffer *disk, file_look *look, disk_catalog *catalog) {
    outcome read = read_whole(path, largest_disk, disk, look);
    if (read.ok())
        read = check_disk_file(disk->data(), disk->size, look->size, path, catalog);
    if (read.what == status::disk_too_large)
        read.set_detail("read");   // the message's verb: this run only reads
    return read;
}

// On a disk, the name as typed at the E/A prompt is the name too:
// DSK1.GAME is GAME, and so is dsk1.GAME (the device in any case; the
// file's name is told in capitals and small letters, as the disk does).
std::string name_on_disk(const std::string &typed) {
    const auto letter = [&](size_t k, char upper) { return typed[k] == upper || typed[k] == upper - 'A' + 'a'; };
    const bool device = typed.size() > 5 && letter(0, 'D') && letter(1, 'S') && letter(2, 'K') && typed[3] >= '0' &&
                        typed[3] <= '9' && typed[4] == '.';
    return device ? typed.substr(5) : typed;
}

// Whether a disk file is object code as option 3 loads it: DIS/FIX 80.
bool holds_object_code(const disk_file &file) { return file.found && is_dis_fix_80(file.flags, file.record_length); }

namespace {

// A disk file as a disk manager exports it in the V9T9 form (its file
// record's first 128 bytes, then its content), which the object loader
// reads.
void take_object_file(const std::string &name, const disk_file &file, read_back *back) {
    std::vector<unsigned char> exported(file.record, file.record + tifiles_size);
    exported.insert(exported.end(), file.content.begin(), file.content.end());
    back->objects.push_back({name, std::move(exported)});
}

}   // namespace

// Option 3 loads object files from a disk in the order their names are
// typed: the first (`first`, `head`, object code), then the names `more`.
// Not done: a name that is not there, or no object code.
outcome read_disk_objects(const unsigned char *disk, const disk_catalog &catalog, const std::string &first,
                          const disk_file &head, const std::vector<std::string> &more, read_back *back) {
    take_object_file(first, head, back);
    for (const std::string &typed : more) {
        const std::string name = name_on_disk(typed);
        const disk_file file = find_disk_file(disk, catalog, name);
        if (!file.found) {
            const std::string other = name_in_other_case(disk, catalog, name);
            if (!other.empty())
                return {says::other_case, name, other};
            return {status::missing, name, ""};
        }
        if (!holds_object_code(file))
            return {says::not_object_on_disk, name, file_type(file.flags, file.record_length)};
        take_object_file(name, file, back);
    }
    return {status::done};
}
