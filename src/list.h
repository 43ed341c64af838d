// --list: what a chain holds and whether the loader loads it; for a flat
// image or object code, what a split of it would write (a dry run).
#ifndef PAGESAW_LIST_H
#define PAGESAW_LIST_H

#include "outcome.h"
#include "request.h"

outcome list_job(const request &job);

#endif
