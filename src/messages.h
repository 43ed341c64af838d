// Every sentence pagesaw prints for a run, in one place.
#ifndef PAGESAW_MESSAGES_H
#define PAGESAW_MESSAGES_H

#include <string>
#include <vector>

#include "outcome.h"

// The one-line message for a run that did not end with `done`.
std::string message(const outcome &result);

// `text`'s lines as a terminal shows them: each line's bytes that are no
// printable character said as \xHH (listings name files).
std::string escaped_lines(const std::string &text);

// The warning lines for standard error, or "" for none.
std::string warning_line(const std::vector<std::string> &warnings);

// The line for standard error when a listing could not be printed: after
// a split that `written` its chain (--verbose), or for --list.
std::string unprinted_listing_line(bool written);

#endif
