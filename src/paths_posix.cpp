// POSIX paths: "/" separates folders, and any other byte may be a name's.
#include "paths_os.h"

bool os_separator(const std::string &path, size_t i) { return path[i] == '/'; }

bool os_name_allowed(const std::string &file) { return !file.empty(); }
