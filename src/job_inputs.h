// What a job reads, decided once for every job: from its row of the job
// table and the options, where the program comes from (the inputs to
// split, a chain read back from a folder or a disk image, a cartridge
// image, a disk's catalog), read into one program value.
#ifndef PAGESAW_JOB_INPUTS_H
#define PAGESAW_JOB_INPUTS_H

#include "inputs.h"
#include "outcome.h"
#include "request.h"

// What a job reads beyond the paths it is given: its row of the job table.
struct reads {
    bool cartridge;       // --cart names a cartridge image to read back
    bool from_disk;       // --disk names the disk image the chain is read
                          // from (its catalog when no name is given)
    bool chain_at_path;   // one path given is the chain that starts there
    bool names_output;    // names a chain or a menu after its input
    bool beside_input;    // writes beside its input unless --output or --disk
};

// Reads what the job names, as `what` says the job reads, into *in.
// Refused: what read_files refuses, a source that cannot be read, and an
// input that names no file when the job would name something after it.
outcome read_inputs(const request &job, const reads &what, inputs *in);

#endif
