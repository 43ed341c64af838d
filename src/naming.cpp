#include "naming.h"

#include <algorithm>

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

std::string with_separator(const std::string &folder) {
    return folder.empty() || folder_length(folder) == folder.size() ? folder : folder + "/";
}

std::string path_stem(const std::string &path) {
    const size_t folder = folder_length(path);
    const size_t dot = path.find('.', folder);
    std::string stem = path.substr(folder, dot == std::string::npos ? std::string::npos : dot - folder);
    str_toupper(stem);
    return stem;
}

// Punctuation that follows Z and z in ASCII: [ \ ] ^ _ ` and { | } ~ DEL.
// A chain whose last name would end in one of them gets a digit to
// advance instead. Bytes from 0x80 up never count (as signed bytes they
// are negative).
static bool after_letters(int byte) {
    const int f = byte & 0xFF;
    return (f >= 0x5B && f <= 0x60) || (f >= 0x7B && f <= 0x7F);
}

bool chain_base(const std::string &stem, int32_t segment_count, std::string *name) {
    if (stem.empty())
        return false;
    *name = stem;
    const int last = static_cast<unsigned char>(stem.back());
    if (after_letters(last + segment_count - 1))
        *name += '1';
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
    if (file.empty() || (file.size() <= 2 && (file == "." || file == "..")))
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

bool chain_files(const std::string &stem, int32_t segment_count, std::vector<std::string> *files) {
    files->clear();
    std::string name;
    if (!chain_base(stem, segment_count, &name))
        return false;
    files->reserve(static_cast<size_t>(segment_count > 0 ? segment_count : 0));
    for (int32_t k = 0; k < segment_count; ++k) {
        if (!usable(name))
            return false;
        files->push_back(name);
        name.back() = static_cast<char>(name.back() + 1);
    }
    return true;
}

bool base_name(const std::string &path, int32_t segment_count, std::string *name) {
    std::string base;
    if (!chain_base(path_stem(path), segment_count, &base))
        return false;
    *name = path.substr(0, folder_length(path)) + base;
    return true;
}

bool segment_names(const std::string &path, int32_t segment_count,
                   std::vector<std::string> *names) {
    if (!chain_files(path_stem(path), segment_count, names))
        return false;
    const std::string folder = path.substr(0, folder_length(path));
    for (std::string &name : *names)
        name.insert(0, folder);
    return true;
}

const char *ti_name_problem(const std::string &name) {
    if (name.empty())
        return "no name";
    if (name.size() > 10)
        return "more than 10 characters";
    for (const char c : name) {
        const int b = static_cast<unsigned char>(c);
        if (b == ' ')
            return "a space";
        if (b == '.')
            return "a \".\"";
        if (b < 0x21 || b > 0x7E)
            return "a byte that is not printable ASCII";
    }
    return nullptr;
}
