#include "pagesaw.h"

#include <algorithm>
#include <memory>

#include "file_io.h"
#include "segment.h"

// Not toupper(): the result must not depend on the user's locale.
static char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

void str_toupper(std::string &s) { std::transform(s.begin(), s.end(), s.begin(), upper); }

static bool is_separator(const std::string &path, size_t i) {
    const char c = path[i];
#ifdef _WIN32
    if (c == '\\')
        return true;
    // A drive's colon: "C:GAME" is GAME in drive C's current folder.
    if (c == ':' && i == 1 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return true;
#endif
    return c == '/';
}

size_t folder_length(const std::string &path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (is_separator(path, i))
            start = i + 1;
    return start;
}

// Punctuation that follows Z and z in ASCII: [ \ ] ^ _ ` and { | } ~ DEL.
// A chain whose last name would end in one of them gets a digit to
// advance instead. Bytes from 0x80 up never count (as signed bytes they
// are negative).
static bool after_letters(int byte) {
    const int f = byte & 0xFF;
    return (f >= 0x5B && f <= 0x60) || (f >= 0x7B && f <= 0x7F);
}

bool base_name(const std::string &path, int32_t segment_count, std::string *name) {
    const size_t folder = folder_length(path);
    const size_t dot = path.find('.', folder);
    std::string stem = path.substr(folder, dot == std::string::npos ? std::string::npos : dot - folder);
    if (stem.empty())
        return false;
    str_toupper(stem);
    const int last = static_cast<unsigned char>(stem.back());
    if (after_letters(last + segment_count - 1))
        stem += '1';
    *name = path.substr(0, folder) + stem;
    return true;
}

// Bytes a file name cannot hold: "/" would make it a path, and the
// advance past 0xFF would make 0x00 end it early. Windows forbids more.
static bool forbidden(char c) {
#ifdef _WIN32
    if (static_cast<unsigned char>(c) < 0x20)
        return true;
    switch (c) {
    case '<': case '>': case ':': case '"': case '\\': case '|': case '?': case '*':
        return true;
    default:
        break;
    }
#endif
    return c == '\0' || c == '/';
}

// A name the file system can hold as one file in the folder.
static bool usable(const std::string &file) {
    if (file.empty() || file == "." || file == "..")
        return false;
    if (std::any_of(file.begin(), file.end(), forbidden))
        return false;
#ifdef _WIN32
    // Windows drops a trailing dot or space, so the name would be another.
    if (file.back() == '.' || file.back() == ' ')
        return false;
    // Device names: NUK.EA5 would otherwise write its second file to NUL.
    std::string upper_name = file;
    str_toupper(upper_name);
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(std::begin(devices), std::end(devices),
                    [&](const char *device) { return upper_name == device; }))
        return false;
    if (upper_name.size() == 4 && (upper_name.compare(0, 3, "COM") == 0 || upper_name.compare(0, 3, "LPT") == 0) &&
        upper_name[3] >= '0' && upper_name[3] <= '9')
        return false;
#endif
    return true;
}

bool segment_names(const std::string &path, int32_t segment_count,
                   std::vector<std::string> *names) {
    names->clear();
    std::string name;
    if (!base_name(path, segment_count, &name))
        return false;
    const size_t folder = folder_length(path);
    for (int32_t k = 0; k < segment_count; ++k) {
        if (!usable(name.substr(folder)))
            return false;
        names->push_back(name);
        name.back() = static_cast<char>(name.back() + 1);
    }
    return true;
}

bool in_expansion_ram(long long image_size, long long load_address) {
    const long long last = image_size + load_address - 7;
    return !(last > 0xFFFF || (last >= 0x4000 && last <= 0x9FFF));
}

int32_t segment_count(long long image_size) {
    const long long data = image_size - image_header_size;
    return static_cast<int32_t>((data + max_data_length - 1) / max_data_length);
}

std::string message(const outcome &result) {
    const std::string quoted = "\"" + result.subject + "\"";
    switch (result.what) {
    case status::done:
        return "";
    case status::cannot_open:
        return "Cannot open " + quoted + "\n";
    case status::cannot_read:
        return "Cannot read " + quoted + "\n";
    case status::too_short:
        return "Too short for a program image: " + quoted + "\n";
    case status::outside_ram:
        return "Program loaded outside expansion RAM\n";
    case status::cannot_name:
        return "Cannot name segment files after " + quoted + "\n";
    case status::replaces_input:
        return "Segment file " + quoted + " would replace the input\n";
    case status::cannot_write:
        return "Cannot write " + quoted + "\n";
    }
    return "";
}

namespace {

// One segment file on its way: written under a scratch name in its own
// folder, then moved to its name once every file of the chain is
// written. An older file at the name is kept under a second scratch name
// until the whole chain stands, so that a failure can put it back.
struct placement {
    std::string name;
    bool replaces = false;   // an older file stands at the name
    std::string scratch;     // the new file until it is moved
    std::string kept;        // the older file while the chain is placed
    bool written = false;
    bool kept_linked = false;   // kept is a second name; the name still has it
    bool kept_moved = false;    // kept is the only name of the older file
    bool placed = false;
};

// Scratch files stand beside the chain, in its folder, so that moving
// them into place is a rename within one file system.
struct scratch_names {
    std::string prefix;   // folder, then ".pagesaw-PID-"
    unsigned used = 0;
};

std::string next_scratch(scratch_names &names) {
    return names.prefix + std::to_string(names.used++);
}

// Scratch names are taken only by creating or linking to them, never by
// replacing, so a clash with some other file just moves on to the next.
constexpr int scratch_tries = 100;

bool write_scratch(placement &p, scratch_names &names, bool last, int32_t load_address,
                   const unsigned char *data, int data_length) {
    file_fd fd = -1;
    create_status created = create_status::exists;
    for (int i = 0; i < scratch_tries && created == create_status::exists; ++i) {
        p.scratch = next_scratch(names);
        created = create_new(p.scratch.c_str(), &fd);
    }
    if (created != create_status::ok)
        return false;
    p.written = true;
    const bool wrote = write_segment(fd, last, load_address, data, data_length);
    const bool closed = close_file(fd);
    return wrote && closed;
}

bool keep_older(placement &p, scratch_names &names) {
    create_status kept = create_status::exists;
    for (int i = 0; i < scratch_tries && kept == create_status::exists; ++i) {
        p.kept = next_scratch(names);
        kept = keep_as(p.name.c_str(), p.kept.c_str());
    }
    if (kept == create_status::ok) {
        p.kept_linked = true;
        return true;
    }
    if (kept == create_status::exists)
        return false;
    // No second names on this file system (FAT, say): move the older file
    // aside instead, onto a scratch file made for it.
    file_fd fd = -1;
    create_status reserved = create_status::exists;
    for (int i = 0; i < scratch_tries && reserved == create_status::exists; ++i) {
        p.kept = next_scratch(names);
        reserved = create_new(p.kept.c_str(), &fd);
    }
    if (reserved != create_status::ok)
        return false;
    const bool closed = close_file(fd);
    if (!closed || !move_file(p.name.c_str(), p.kept.c_str())) {
        remove_file(p.kept.c_str());
        return false;
    }
    p.kept_moved = true;
    return true;
}

// Leaves the folder as it was before the run: older files back at their
// names, new and scratch files gone.
void undo(std::vector<placement> &chain) {
    for (auto p = chain.rbegin(); p != chain.rend(); ++p) {
        if (p->placed) {
            if (p->kept_linked || p->kept_moved)
                move_file(p->kept.c_str(), p->name.c_str());
            else
                remove_file(p->name.c_str());
        } else {
            if (p->kept_moved)
                move_file(p->kept.c_str(), p->name.c_str());
            else if (p->kept_linked)
                remove_file(p->kept.c_str());
            if (p->written)
                remove_file(p->scratch.c_str());
        }
    }
}

outcome write_chain(std::vector<placement> &chain, const std::string &folder,
                    const unsigned char *image, long long image_size, int32_t load_address) {
    scratch_names names{folder + ".pagesaw-" + std::to_string(process_number()) + "-"};
    const size_t count = chain.size();
    long long offset = image_header_size;
    for (size_t k = 0; k < count; ++k) {
        const long long left = image_size - offset;
        const int data_length = static_cast<int>(left > max_data_length ? max_data_length : left);
        if (!write_scratch(chain[k], names, k + 1 == count, load_address, image + offset, data_length)) {
            undo(chain);
            return {status::cannot_write, chain[k].name};
        }
        load_address += data_length;
        offset += data_length;
    }
    for (placement &p : chain) {
        if ((p.replaces && !keep_older(p, names)) ||
            !move_file(p.scratch.c_str(), p.name.c_str())) {
            undo(chain);
            return {status::cannot_write, p.name};
        }
        p.placed = true;
    }
    // The chain stands; the older files are no longer needed. Failing to
    // drop one leaves a stray scratch file but loses nothing.
    for (placement &p : chain)
        if (p.kept_linked || p.kept_moved)
            remove_file(p.kept.c_str());
    return {status::done, ""};
}

}  // namespace

outcome split(const char *path) {
    // One byte more than the largest image that can pass, so that a
    // larger input is known as such without reading the rest of it.
    const size_t cap = largest_image + 1;
    std::unique_ptr<unsigned char[]> image(new unsigned char[cap]);
    size_t image_size = 0;
    file_id input{};
    switch (read_input(path, image.get(), cap, &image_size, &input)) {
    case read_status::ok:
        break;
    case read_status::cannot_open:
        return {status::cannot_open, path};
    case read_status::cannot_read:
        return {status::cannot_read, path};
    }
    if (image_size < static_cast<size_t>(image_header_size))
        return {status::too_short, path};

    const int32_t load_address = image[4] * 256 + image[5];
    if (!in_expansion_ram(static_cast<long long>(image_size), load_address))
        return {status::outside_ram, ""};

    const int32_t count = segment_count(static_cast<long long>(image_size));
    std::vector<std::string> names;
    if (!segment_names(path, count, &names))
        return {status::cannot_name, path};

    std::vector<placement> chain(names.size());
    std::vector<entry_kind> kinds(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        chain[k].name = names[k];
        file_id id{};
        bool has_id = false;
        kinds[k] = probe(names[k].c_str(), &id, &has_id);
        if (has_id && same_file(id, input))
            return {status::replaces_input, names[k]};
    }
    for (size_t k = 0; k < names.size(); ++k) {
        if (kinds[k] == entry_kind::other || kinds[k] == entry_kind::unknown)
            return {status::cannot_write, names[k]};
        chain[k].replaces = kinds[k] == entry_kind::file;
    }

    std::fill(empty_sector, empty_sector + sector_size, 0);
    const std::string folder(path, folder_length(path));
    return write_chain(chain, folder, image.get(), static_cast<long long>(image_size), load_address);
}
