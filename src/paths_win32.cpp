// Windows paths: "\\" and "/" separate folders, a drive's colon ends one,
// and names lose some bytes, trailing dots and spaces, and device names.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "paths_os.h"

bool os_separator(const std::string &path, size_t i) {
    const char c = path[i];
    if (c == '\\' || c == '/')
        return true;
    return c == ':' && i == 1 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

const char *os_name_problem(const std::string &file) {
    for (const char c : file)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"\\|?*", c) != nullptr)
            return "a byte Windows does not allow";
    // Windows drops a trailing dot or space, so the name would be another.
    if (file.back() == '.' || file.back() == ' ')
        return "Windows drops its final dot or space";
    // Device names: NUK.EA5 would otherwise write its second file to NUL.
    // Told in any case, a to z only, as Windows tells them.
    std::string upper_name;
    std::transform(file.begin(), file.end(), std::back_inserter(upper_name),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
    const bool device =
        std::any_of(std::begin(devices), std::end(devices), [&](const char *name) { return upper_name == name; }) ||
        (upper_name.size() == 4 && (upper_name.compare(0, 3, "COM") == 0 || upper_name.compare(0, 3, "LPT") == 0) &&
         upper_name[3] >= '0' && upper_name[3] <= '9');
    return device ? "a device on Windows" : nullptr;
}
