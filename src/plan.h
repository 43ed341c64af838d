// The split's plan: the segments a program is cut into, their names, and
// the loader's verdict on them, shared by the split and its dry run
// (--list of images or object code).
#ifndef PAGESAW_PLAN_H
#define PAGESAW_PLAN_H

#include <string>
#include <vector>

#include "chain_reader.h"
#include "inputs.h"
#include "listing.h"
#include "outcome.h"
#include "request.h"
#include "segment.h"

// What a split would write: the segments, their names, and the warnings
// (what the loader cannot load) it would give.
struct split_plan {
    std::string folder;   // where the chain goes, as typed ("" the current one)
    std::vector<segment> segments;
    std::vector<std::string> files;
    std::vector<std::string> warnings;
};

// Plans the split of the program read: names the files (refused: names
// that cannot be made, or that a disk cannot hold), and says what the
// loader will make of them (refused with --strict when it warns).
outcome plan_split(const request &job, const inputs &in, split_plan *plan);


// --list of inputs to split: what a split would write (*listing), nothing
// written.
outcome dry_run(const request &job, const inputs &in, std::string *listing);

// What a program's warnings are, written as `files`: what the inputs left
// in doubt, what the loader cannot load (with `ti_names`, names a TI disk
// cannot hold), memory cleared outside expansion RAM.
std::vector<std::string> program_warnings(const inputs &in, const std::vector<loaded_file> &files, bool ti_names);


// --strict for a run that writes: refused, naming the first warning.
outcome strict_check(const request &job, const std::vector<std::string> &warnings);

// The exit of a listing: 1 when the chain will not load, and with
// --strict when the listing warns.
status listing_status(const request &job, const chain_report &report);

#endif
