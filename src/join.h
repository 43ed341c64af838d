// --join: the one flat program image that a chain, a cartridge or the
// inputs to split make, written whole or not at all.
#ifndef PAGESAW_JOIN_H
#define PAGESAW_JOIN_H

#include "outcome.h"
#include "request.h"

outcome join_job(const request &job);

#endif
