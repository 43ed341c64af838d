// Every sentence pagesaw prints for a run, in one place. The one way a
// message is made: its line is a `says` value (outcome.h) whose sentence
// stands in messages.cpp; what a step below knows (a record's fault, the
// addresses of an overlap, how many files) reaches it as the outcome's
// subject, detail, extra and count, each put in whole as what it is and
// never parsed back out of words. failure() carries such a detail up to a
// caller, which frames it in its own `says`.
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
