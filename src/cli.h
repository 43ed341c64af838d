// The command line: options and the one path, into a request.
#ifndef PAGESAW_CLI_H
#define PAGESAW_CLI_H

#include <string>

#include "request.h"

enum class command { run, help, version, usage, mistake };

// Reads argv[1..argc-1]. For `mistake`, *problem names what is wrong
// (may be ""); `usage` is a wrong count of paths with no option given.
command parse_command_line(int argc, const char *const *argv, request *job, std::string *problem);

// The usage lines, a line (or two) a job, made from the option table: the
// options each job goes with, then what it reads.
std::string usage_lines();

// --help's list of the options, made from the same table: each option's
// forms, and what it does.
std::string option_help();

#endif
