#include "naming.h"

#include <algorithm>
#include <utility>

#include "paths_os.h"

std::string escaped(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    // Most text is printable ASCII throughout: taken whole.
    const auto plain = [](char c) { return c >= 0x20 && c < 0x7F; };
    const char *const end = text.data() + text.size();
    const char *const first = std::find_if_not(text.data(), end, plain);
    std::string out(text.data(), first);
    if (first == end)
        return out;
    out.reserve(text.size() + 8);
    for (size_t i = static_cast<size_t>(first - text.data()); i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length of a UTF-8 sequence this byte starts (1 for ASCII),
        // 0 for a byte that starts none.
        const size_t length = c < 0x80                 ? 1
                              : c >= 0xC2 && c <= 0xDF ? 2
                              : c >= 0xE0 && c <= 0xEF ? 3
                              : c >= 0xF0 && c <= 0xF4 ? 4
                                                       : 0;
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && (length > 1 || (c >= 0x20 && c != 0x7F))) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0xF];
        ++i;
    }
    return out;
}

// Not toupper(): the result must not depend on the user's locale.
static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

void str_toupper(std::string &s) { std::transform(s.begin(), s.end(), s.begin(), upper); }

size_t folder_length(const std::string &path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (os_separator(path, i))
            start = i + 1;
    return start;
}

std::string own_name(const std::string &path) { return path.substr(folder_length(path)); }

bool ends_in(const std::string &name, std::string_view extension) {
    if (name.size() < extension.size())
        return false;
    const size_t from = name.size() - extension.size();
    for (size_t k = 0; k < extension.size(); ++k)
        if (upper(name[from + k]) != upper(extension[k]))
            return false;
    return true;
}

bool is_rpk_path(const std::string &path) { return ends_in(path, ".rpk"); }

std::string with_separator(const std::string &folder) {
    return folder.empty() || folder_length(folder) == folder.size() ? folder : folder + "/";
}

path_parts take_apart(const std::string &path) {
    path_parts parts;
    const size_t folder = folder_length(path);
    parts.folder = path.substr(0, folder);
    parts.file = path.substr(folder);
    parts.stem = parts.file.substr(0, parts.file.find('.'));
    return parts;
}

// Punctuation that follows Z and z in ASCII: [ \ ] ^ _ ` and { | } ~ DEL.
// A chain whose last name would end in one of them gets a digit to
// advance instead. Bytes from 0x80 up never count (as signed bytes they
// are negative).
static bool after_letters(int byte) {
    const int f = byte & 0xFF;
    return (f >= 0x5B && f <= 0x60) || (f >= 0x7B && f <= 0x7F);
}

bool next_name(const std::string &name, std::string *next) {
    if (name.empty() || static_cast<unsigned char>(name.back()) == 0xFF)
        return false;
    *next = name;
    next->back() = static_cast<char>(next->back() + 1);
    return true;
}

bool previous_name(const std::string &name, std::string *previous) {
    if (name.empty() || static_cast<unsigned char>(name.back()) <= 0x01)
        return false;
    *previous = name;
    previous->back() = static_cast<char>(previous->back() - 1);
    return true;
}

neighbours chain_neighbours(const std::string &path, int step) {
    const auto move = [step](const std::string &name, std::string *moved) {
        return step > 0 ? next_name(name, moved) : previous_name(name, moved);
    };
    neighbours found;
    if (!move(path, &found.at_end))
        found.at_end.clear();
    const size_t own = folder_length(path);
    const size_t dot = path.rfind('.');
    std::string stem;
    if (dot != std::string::npos && dot > own && move(path.substr(0, dot), &stem))
        found.before_dot = stem + path.substr(dot);
    return found;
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

// Why the file system cannot hold `file` as one file in the folder, or
// "": "/" would make it a path, and the advance past 0xFF would make 0x00
// end it early. The platform may forbid more.
static std::string unusable(const std::string &file) {
    if (file.size() <= 2 && (file == "." || file == ".."))
        return "\"" + file + "\" is no file name";
    if (file.find('/') != std::string::npos)
        return "\"" + file + "\" holds a \"/\"";
    const char *problem = os_name_problem(file);
    return problem == nullptr ? std::string() : "\"" + file + "\": " + problem;
}

outcome chain_files(const std::string &stem, int32_t segment_count, std::vector<std::string> *files) {
    files->clear();
    std::string name;
    if (!chain_base(stem, segment_count, &name))
        return failure("no name before its first \".\"");
    files->reserve(static_cast<size_t>(segment_count > 0 ? segment_count : 0));
    for (int32_t k = 0; k < segment_count; ++k) {
        std::string problem = unusable(name);
        if (!problem.empty())
            return failure(std::move(problem));
        files->push_back(name);
        // Past 0xFF the name would lose its last byte: no further name.
        if (k + 1 < segment_count && !next_name(name, &name))
            return failure("its last byte would go past >FF");
    }
    return done();
}

outcome ti_name_problem(std::string_view name) {
    if (name.empty())
        return failure("no name");
    if (name.size() > 10)
        return failure("more than 10 characters");
    for (const char c : name) {
        const int b = static_cast<unsigned char>(c);
        if (b == ' ')
            return failure("a space");
        if (b == '.')
            return failure("a \".\"");
        if (b < 0x21 || b > 0x7E)
            return failure("not printable ASCII");
    }
    return done();
}
