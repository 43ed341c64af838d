// How a run or a step of it ended: a status its callers act on, the
// message that says it, and what the message speaks of. main alone turns
// it into text and an exit status.
#ifndef PAGESAW_OUTCOME_H
#define PAGESAW_OUTCOME_H

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// How a run or a step ended, as far as its callers tell it apart: done, a
// refusal (which its message says), or one of the answers a caller acts on.
enum class status {
    done,
    refused,       // anything else: the message says what
    missing,       // nothing at the path
    not_regular,   // a file to read is a FIFO, device or the like
    cannot_read,
    cannot_write,
    replaces_input,   // a file to write is one the run read
    exists,           // a name to create is taken
    differs,          // a file holds other bytes than the ones asked of it
    failed,           // a step below the jobs that did not go through
    out_of_memory,
    two_entries,      // object code: two modules give an entry
    pieces_overlap,   // object code: two modules load on the same bytes
    disk_too_large,   // a disk image of a size pagesaw does not update
    will_not_load,    // --list: the listing says why
    unsynced,         // written, but not synced: the output stands
    left_behind,      // written, but an older file is left: the output stands
};

// What the message of an outcome says: one sentence each (messages.cpp).
enum class says {
    none,   // a step that went through says nothing
    cannot_open,
    missing,   // nothing at the path: said as cannot_open is
    cannot_read,
    too_short,
    outside_ram,
    in_utility_area,   // bytes where the E/A utilities go: detail the addresses
    cannot_name,
    replaces_input,
    side_elsewhere,     // --symbols outside the output's folder
    no_defs,            // --symbols with no object code among the inputs
    on_the_disk,        // an input that is no file here but is on the --disk
                        // image written: detail that image
    chain_over_input,   // a chain's file at an object file's name on the disk
                        // it was read from, the chain named after that file
    cannot_write,
    no_folder,           // the chain's folder cannot be opened
    cannot_list,         // the chain's folder cannot be read back
    names_alias,         // two names of the chain are one file here
    not_put_back,        // a failure whose undo failed too
    pseudo_folder,       // the input's folder holds no files (/dev/fd)
    pseudo_name,         // likewise, with a disk: nothing to name the chain after
    not_regular,         // a file to read is a FIFO, device or the like
    changed_meanwhile,   // another program changed the file being replaced
    unsynced,            // written, but the folder's sync failed: subject the
                         // folder, detail why; also() a left_behind when an
                         // older file is left too
    left_behind,         // written, but an older file kept aside could not be
                         // removed: subject the file, detail its scratch name,
                         // extra how many more are left
    out_of_memory,
    interrupted,
    not_a_disk,   // detail: what does not hold
    disk_too_large,
    disk_protected,
    file_protected,       // detail: the file's name
    no_room,              // detail: what is missing
    will_not_load,        // --list: the listing says why
    join_refused,         // detail: why
    chain_piece,          // an input that is a later file of a chain: detail
                          // the chain's first file, extra its place
    strict_refused,       // --strict: detail is the first warning
    not_a_program,        // a disk file at a chain name: detail its name, extra its type
    bad_object,           // object code that cannot load: detail says why
    not_object_on_disk,   // a later name on a disk that is no object code: detail its type
    one_chain_on_disk,    // several names on a disk whose first is a chain's
    entry_unknown,        // --entry NAME that no object input DEFs
    entry_option,         // --entry ADDR where nothing loads: detail the address,
                          // extra where the pieces are, one a line
    entry_read_back,      // --entry for a chain or cartridge read back: subject it
    unresolved,           // object code REFs nothing defines: detail the names, one
                          // a line
    pieces_overlap,       // detail: the other input, extra: the addresses
    other_case,           // detail: the name on the disk in other letters
    wrong_disk_size,      // --disk-size for an image of another size: detail the sizes
    wrapped_broken,       // detail: what does not hold
    v9t9_broken,          // a V9T9 file not the size its header says: detail why
    text_input,           // an input that is text (a source, a listing)
    disk_input,           // an input that is a TI disk image
    data_input,           // an input that is a TIFILES data file: detail its type
    given_twice,          // an input given twice: detail the path given first
    inputs_too_large,     // the inputs up to this one are more than a run reads:
                          // detail how much that is
    cart_input,           // an input that is a cartridge image or package
                          // pagesaw wrote, which --cart reads back
    other_cart_input,     // another cartridge image given as an input
    package_input,        // another cartridge package given as an input
    archive_input,        // a ZIP archive that is no package given as an input
    chain_broken,         // an input that starts a chain the loader cannot
                          // follow: detail says why
    entry_unloaded,       // object code's END where nothing loads: detail the
                          // entry, extra where the pieces are, one a line
    bad_elf,              // an ELF file that is no program pagesaw takes: detail why
    two_entries,          // inputs that start the program at two places: detail
                          // the other input, extra the two addresses
    cart_refused,         // a program no cartridge can hold: detail says why
    cart_unreadable,      // --list/--join --cart of no such image: detail why
    failed,               // a step below the jobs that did not go through:
                          // detail says why, and its caller what of
    exists,               // a name to create is taken
    differs,              // a file holds other bytes than the ones asked of it
};

// The statuses callers tell apart, each with the message it is said by;
// every other message is a refusal.
constexpr struct {
    status what;
    says message;
} steering[] = {
    {status::done, says::none},
    {status::missing, says::missing},
    {status::not_regular, says::not_regular},
    {status::cannot_read, says::cannot_read},
    {status::cannot_write, says::cannot_write},
    {status::replaces_input, says::replaces_input},
    {status::exists, says::exists},
    {status::differs, says::differs},
    {status::failed, says::failed},
    {status::out_of_memory, says::out_of_memory},
    {status::two_entries, says::two_entries},
    {status::pieces_overlap, says::pieces_overlap},
    {status::disk_too_large, says::disk_too_large},
    {status::will_not_load, says::will_not_load},
    {status::unsynced, says::unsynced},
    {status::left_behind, says::left_behind},
};

inline status status_of(says m) {
    const auto *found =
        std::find_if(std::begin(steering), std::end(steering), [m](const auto &s) { return s.message == m; });
    return found == std::end(steering) ? status::refused : found->what;
}

inline says message_of(status w) {
    const auto *found =
        std::find_if(std::begin(steering), std::end(steering), [w](const auto &s) { return s.what == w; });
    return found == std::end(steering) ? says::none : found->message;
}

class outcome;

// What an outcome says beyond its status: made only when there is
// something to say, so that a step that is done (every word object code
// loads goes through one) costs no more than its status.
struct outcome_text {
    std::string subject;                   // the argument, name or folder spoken of
    std::string detail;                    // a second name, or what could not be undone
    std::string extra;                     // a third fact: a file's type, where pieces lie
    std::shared_ptr<const outcome> also;   // a second fact, said after this one
    size_t count = 0;                      // a number the message says (files left)
};

class [[nodiscard]] outcome {
public:
    // Not explicit: steps return {status} and {says, subject, detail, extra}.
    // cppcheck-suppress noExplicitConstructor
    outcome(status w) : what(w), message(w == status::done ? says::none : message_of(w)) {}
    // cppcheck-suppress noExplicitConstructor
    outcome(says m) : what(status_of(m)), message(m) {}
    outcome(status w, std::string s, std::string d = "", std::string e = "")
        : what(w), message(message_of(w)), text_(new outcome_text{std::move(s), std::move(d), std::move(e), {}}) {}
    outcome(says m, std::string s, std::string d = "", std::string e = "")
        : what(status_of(m)), message(m), text_(new outcome_text{std::move(s), std::move(d), std::move(e), {}}) {}
    outcome(const outcome &other)
        : what(other.what), message(other.message), text_(other.text_ ? new outcome_text(*other.text_) : nullptr) {}
    outcome(outcome &&) noexcept = default;
    outcome &operator=(const outcome &other) {
        if (this != &other) {
            what = other.what;
            message = other.message;
            text_.reset(other.text_ ? new outcome_text(*other.text_) : nullptr);
        }
        return *this;
    }
    outcome &operator=(outcome &&) noexcept = default;
    ~outcome() = default;

    bool ok() const { return what == status::done; }

    // "" (or none) where nothing was said.
    const std::string &subject() const { return text_ ? text_->subject : none().subject; }
    const std::string &detail() const { return text_ ? text_->detail : none().detail; }
    const std::string &extra() const { return text_ ? text_->extra : none().extra; }
    const outcome *also() const { return text_ ? text_->also.get() : nullptr; }
    size_t count() const { return text_ ? text_->count : 0; }
    void set_count(size_t n) { text().count = n; }
    void set_subject(std::string s) { text().subject = std::move(s); }
    void set_detail(std::string d) { text().detail = std::move(d); }
    void set_also(const outcome &a) { text().also = std::make_shared<const outcome>(a); }

    status what;
    says message;

private:
    std::unique_ptr<outcome_text> text_;
    outcome_text &text() {
        if (!text_)
            text_.reset(new outcome_text());
        return *text_;
    }
    static const outcome_text &none() {
        static const outcome_text empty;
        return empty;
    }
};

// What a step below the jobs gives back: done, or failed and why ("tag B
// cut short", "a gap at >C000->C0FF"), for the caller to say of what.
inline outcome done() { return {status::done}; }

// Whether the output a run wrote stands: done, or written with what could
// not be finished said (a folder not synced, an older file left).
inline bool output_stands(const outcome &o) {
    return o.ok() || o.what == status::unsynced || o.what == status::left_behind;
}
inline outcome failure(std::string why) { return {status::failed, "", std::move(why)}; }

// What a job gives besides how it ended, printed whether or not it went
// through: what it lists, and what it warns of.
struct job_result {
    std::string listing;                 // --list, or --verbose after a split
    std::vector<std::string> warnings;   // on standard error, one line each
};

#endif
