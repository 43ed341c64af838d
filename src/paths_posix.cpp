// POSIX paths: "/" separates folders, and any other byte may be a name's.
#include "paths_os.h"

bool os_separator(const std::string &path, size_t i) { return path[i] == '/'; }

const char *os_name_problem(const std::string &file) { return file.empty() ? "no name" : nullptr; }
