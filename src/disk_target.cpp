#include "disk_target.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "disk_image.h"
#include "file_io.h"
#include "file_target.h"
#include "naming.h"

namespace {

// Record dates: SOURCE_DATE_EPOCH when set, so that builds are
// reproducible; else now.
long long stamp_seconds() {
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch != '\0') {
        char *end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (*end == '\0')
            return seconds;
    }
    return static_cast<long long>(std::time(nullptr));
}

outcome refused(const disk_problem &problem, const std::string &shown) {
    switch (problem.what) {
    case disk_status::ok:
        break;
    case disk_status::not_a_disk:
        return {status::not_a_disk, shown, problem.detail};
    case disk_status::too_large:
        return {status::disk_too_large, shown, ""};
    case disk_status::protected_disk:
        return {status::disk_protected, shown, ""};
    case disk_status::protected_file:
        return {status::file_protected, shown, problem.detail};
    case disk_status::no_room:
        return {status::no_room, shown, problem.detail};
    }
    return {status::cannot_write_disk, shown, problem.detail};
}

// Reads and checks the disk image at `at` (`path` as the user gave it):
// *size its bytes in `disk`, *id its identity. With `input`, an image that
// is the input is refused as such.
outcome read_disk(const std::string &at, const std::string &path, const input_view *input, unsigned char *disk,
                  size_t cap, size_t *size, file_id *id) {
    input_kind found{};
    switch (read_input(at.c_str(), disk, cap, size, &found)) {
    case read_status::ok:
        break;
    case read_status::cannot_open:
        return {status::cannot_open, path, ""};
    case read_status::cannot_read:
        return {status::cannot_read, path, ""};
    }
    *id = found.id;
    if (input != nullptr && (same_file(found.id, input->kind.id) ||
                             (*size == input->size && std::memcmp(disk, input->bytes, input->size) == 0)))
        return {status::replaces_input, path, ""};
    // Larger than any disk read here: 720 KB and 1.44 MB disks say so.
    if (*size == cap) {
        path_look look;
        look_at_path(at.c_str(), &look);
        const bool known = look.size == 2880UL * sector_size || look.size == 5760UL * sector_size;
        return refused(check_disk(disk, known ? static_cast<size_t>(look.size) : cap), path);
    }
    const disk_problem problem = check_disk(disk, *size);
    if (problem.what != disk_status::ok)
        return refused(problem, path);
    return {status::done};
}

}  // namespace

outcome load_disk(const std::string &path, std::vector<unsigned char> *disk, file_id *id) {
    disk->resize(largest_disk + 1);
    size_t size = 0;
    outcome read = read_disk(path, path, nullptr, disk->data(), disk->size(), &size, id);
    disk->resize(size);
    return read;
}

outcome write_disk(const std::string &path, const std::string &size, const std::vector<std::string> &files,
                   const std::vector<segment> &segments, const input_view &input) {
    file_slot slot;
    outcome opened = open_slot(path, &slot);
    if (opened.what != status::done)
        return opened;

    // One byte more than the largest disk read, to know a larger file as
    // such.
    const size_t cap = largest_disk + 1;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[cap]);
    if (!buffer)
        return {status::out_of_memory};
    unsigned char *disk = buffer.get();
    size_t disk_size = 0;
    if (slot.exists) {
        if (!slot.found.writable)
            return {status::cannot_write_disk, path, "no permission to write it"};
        file_id id{};
        outcome read = read_disk(slot.real, path, &input, disk, cap, &disk_size, &id);
        if (read.what != status::done)
            return read;
    } else {
        disk_geometry geometry{};
        find_geometry(size.empty() ? "dssd" : size, &geometry);
        disk_size = static_cast<size_t>(geometry.sectors) * sector_size;
        format_disk(disk, geometry, volume_name(path));
    }

    unsigned char stamp[4];
    disk_stamp(stamp_seconds(), stamp);
    const disk_problem problem = put_chain(disk, disk_size, files, segments, stamp);
    if (problem.what != disk_status::ok)
        return refused(problem, path);
    return replace_file(slot, path, disk, disk_size);
}
