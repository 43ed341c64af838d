// Windows paths: "\\" and "/" separate folders, a drive's colon ends one,
// and names lose some bytes, trailing dots and spaces, and device names.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "naming.h"
#include "paths_os.h"

bool os_separator(const std::string &path, size_t i) {
    const char c = path[i];
    if (c == '\\' || c == '/')
        return true;
    return c == ':' && i == 1 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool os_name_allowed(const std::string &file) {
    for (const char c : file)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"\\|?*", c) != nullptr)
            return false;
    // Windows drops a trailing dot or space, so the name would be another.
    if (file.back() == '.' || file.back() == ' ')
        return false;
    // Device names: NUK.EA5 would otherwise write its second file to NUL.
    std::string upper_name = file;
    str_toupper(upper_name);
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(std::begin(devices), std::end(devices), [&](const char *device) { return upper_name == device; }))
        return false;
    return !(upper_name.size() == 4 && (upper_name.compare(0, 3, "COM") == 0 || upper_name.compare(0, 3, "LPT") == 0) &&
             upper_name[3] >= '0' && upper_name[3] <= '9');
}
