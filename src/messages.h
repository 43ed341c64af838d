// Every sentence pagesaw prints for a run, in one place.
#ifndef PAGESAW_MESSAGES_H
#define PAGESAW_MESSAGES_H

#include <string>

#include "outcome.h"

// The one-line message for a run that did not end with `done`.
std::string message(const outcome &result);

// The warning lines for standard error, or "" for none.
std::string warning_line(const outcome &result);

// The line for standard error when a listing could not be printed: after
// a split that `written` its chain (--verbose), or for --list.
std::string unprinted_listing_line(bool written);

#endif
