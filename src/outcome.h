// How a run ended: a status, and what its message speaks of. main alone
// turns it into text and an exit status.
#ifndef PAGESAW_OUTCOME_H
#define PAGESAW_OUTCOME_H

#include <string>
#include <utility>
#include <vector>

enum class status {
    done,
    cannot_open,
    cannot_read,
    too_short,
    outside_ram,
    cannot_name,
    replaces_input,
    cannot_write,
    no_folder,          // the chain's folder cannot be opened
    cannot_list,        // the chain's folder cannot be read back
    names_alias,        // two names of the chain are one file here
    not_put_back,       // a failure whose undo failed too
    pseudo_folder,      // the input's folder holds no files (/dev/fd)
    pseudo_name,        // likewise, with a disk: nothing to name the chain after
    not_regular,        // a file to read is a FIFO, device or the like
    changed_meanwhile,  // another program changed the file being replaced
    out_of_memory,
    interrupted,
    not_a_disk,         // detail: what does not hold
    disk_too_large,
    disk_protected,
    file_protected,     // detail: the file's name
    no_room,            // detail: what is missing
    will_not_load,      // --list: the listing says why
    join_refused,       // detail: why
    chain_piece,        // a wrapped input that is one file of a chain
    strict_refused,     // --strict: detail is the first warning
    not_a_program,      // a disk file at a chain name: detail its name, extra its type
    bad_object,         // object code that cannot load: detail says why
    pieces_overlap,     // detail: the other input, extra: the addresses
    other_case,         // detail: the name on the disk in other letters
    wrong_disk_size,    // --disk-size for an image of another size: detail the sizes
    wrapped_broken,     // detail: what does not hold
    text_input,         // an input that is text (a source, a listing)
    disk_input,         // an input that is a TI disk image
    chain_broken,       // an input that starts a chain the loader cannot
                        // follow: detail says why
    entry_unloaded,     // object code's END where nothing loads: detail the
                        // entry, extra where the pieces are
    bad_elf,            // an ELF file that is no program pagesaw takes: detail why
    two_entries,        // inputs that start the program at two places: detail
                        // the other input, extra the two addresses
    cart_refused,       // a program no cartridge can hold: detail says why
    cart_unreadable,    // --list/--join --cart of no such image: detail why
};

struct [[nodiscard]] outcome {
    // Not explicit: runs return {status, subject, detail, extra}.
    // cppcheck-suppress noExplicitConstructor
    outcome(status w, std::string s = "", std::string d = "", std::string e = "")
        : what(w), subject(std::move(s)), detail(std::move(d)), extra(std::move(e)) {}
    bool ok() const { return what == status::done; }
    status what;
    std::string subject;   // the argument, name or folder spoken of
    std::string detail;    // a second name, or what could not be undone
    std::string extra;     // a third fact: a file's type, where pieces lie
    std::vector<std::string> warnings;   // a run that went through may still warn
    std::string listing;   // --list, or --verbose after a split
};

#endif
