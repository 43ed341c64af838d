// What each platform's paths allow: paths_posix.cpp, paths_win32.cpp.
#ifndef PAGESAW_PATHS_OS_H
#define PAGESAW_PATHS_OS_H

#include <cstddef>
#include <string>

// Whether path[i] ends a folder: "/" everywhere; on Windows "\\" too, and a
// drive's colon ("C:GAME" is GAME in drive C's current folder).
bool os_separator(const std::string &path, size_t i);

// Why the platform cannot hold `file` (no "/" or 0 byte in it) as the name
// it is, or nullptr when it can: Windows forbids some bytes, a trailing
// dot or space, device names.
const char *os_name_problem(const std::string &file);

#endif
