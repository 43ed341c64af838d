// All or nothing in a folder. Every file is written whole under a scratch
// name (".pagesaw-PID-N") beside its final name, so that moving it into
// place is a rename within one file system. Only when every file is
// written are they moved; an older file at a name gets a second name (or,
// where the file system has no second names, is moved aside) until the
// whole chain stands, so that a failure can put it back.
//
// What a file system may do that the plain scheme misses:
// - two spellings of one name may be one file (case-insensitive and
//   Unicode-folding volumes: exFAT, FAT, NTFS, APFS), and FUSE may report
//   a different inode number for each spelling. So the input is also
//   compared by content, and after the files are placed the folder is
//   listed to see that every name stands on its own.
// - another pagesaw run may work in the same folder: runs take turns by a
//   lock on the folder, and undo never removes or moves back over a file
//   whose bytes are not the ones it wrote.
// - a signal may arrive: interrupt, terminate, hang-up and quit are held
//   from the first scratch file on, so that the folder ends either as it
//   was or with the whole chain.
#include "folder_target.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "commit.h"
#include "naming.h"

namespace {

// After the files are placed: every name must be listed as itself, or,
// where the file system spells it otherwise (Unicode normalization), hold
// its own file. Not done when one does not. The chain is the first
// `count` placements (a side file may follow).
outcome check_placed(const folder_ref &dir, const std::vector<placement> &chain, size_t count,
                     const std::string &shown) {
    if (count == 0)
        return {status::done};
    // Which names of the chain the folder lists as they are: a folder may
    // hold thousands of files, so none is kept.
    struct marks {
        const std::vector<placement> *chain;
        size_t count;
        std::vector<char> listed;
    } found{&chain, count, std::vector<char>(count, 0)};
    const name_visitor mark{
        [](const char *name, void *context) {
            // The names of a chain differ only in their last
            // byte, which goes up by one a file: that byte
            // says which name an entry can be.
            marks &m = *static_cast<marks *>(context);
            const std::string &first = m.chain->front().name;
            const size_t length = first.size();
            if (std::strncmp(name, first.data(), length - 1) != 0 || name[length - 1] == '\0' || name[length] != '\0')
                return;
            const auto k = static_cast<size_t>(static_cast<unsigned char>(name[length - 1] - first.back()));
            if (k < m.count && (*m.chain)[k].name == name)
                m.listed[k] = 1;
        },
        &found};
    if (!list_folder(dir, mark).ok())
        return {says::cannot_list, shown.empty() ? "." : shown, ""};
    for (size_t k = 0; k < count; ++k) {
        const placement &p = chain[k];
        if (found.listed[k])
            continue;
        if (name_holds(dir, p, p.name).ok())
            continue;
        // Which name of the chain does it hold instead? The message names
        // the two in chain order.
        for (size_t j = 0; j < count; ++j) {
            if (j != k && name_holds(dir, chain[j], p.name).ok()) {
                const std::string &first = chain[std::min(j, k)].name;
                const std::string &second = chain[std::max(j, k)].name;
                return {says::names_alias, shown + first, second};
            }
        }
        return {status::cannot_write, shown + p.name, ""};
    }
    return {status::done};
}

}   // namespace

outcome write_folder(const std::string &folder, const std::vector<std::string> &files,
                     const std::vector<segment> &segments, const std::vector<kept_file> &kept,
                     const std::function<outcome(const folder_ref &)> &first,
                     const std::function<void(const folder_ref &)> &then, const side_file *side) {
    const std::string shown = with_separator(folder);
    folder_ref dir;
    const outcome opened = open_folder(folder, &dir);
    if (!opened.ok())
        return {says::no_folder, folder.empty() ? "." : folder, opened.detail()};
    lock_folder(dir, lock_kind::alone);

    // Each file's bytes as the segment format lays them out. A file that
    // replaces an older one keeps its permissions, as it keeps its owner:
    // a private file stays private. The pieces are made when the commit
    // writes the file, not here: every file's TIFILES header is the one
    // process-wide `header`, generated again right before its file is
    // written, so a piece made earlier would point at a later file's
    // header.
    std::vector<placement> chain(files.size());
    std::vector<segment_pieces> pieces(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        chain[k].name = files[k];
        chain[k].keep_mode = true;
        chain[k].parts = [seg = &segments[k], out = &pieces[k]] {
            make_pieces(*seg, out);
            part_list list{{out->part[0], out->part[1], out->part[2], out->part[3]}, 4};
            return list;
        };
    }
    // The side file goes with the chain, looked at as its files are.
    if (side != nullptr) {
        chain.emplace_back();
        outcome beside = side_placement(folder, *side, files, &chain.back());
        if (!beside.ok())
            return beside;
    }
    outcome looked = look_at_names(dir, kept, shown, chain);
    if (!looked.ok())
        return looked;
    const bool replaces = std::any_of(chain.begin(), chain.end(), [](const placement &p) { return p.replaces; });
    if (replaces && first) {
        outcome allowed = first(dir);
        if (!allowed.ok())
            return allowed;
    }

    commit_checks checks;
    // The chain's names, as the folder lists them; the side file is
    // checked as any one file written is.
    checks.after_all = [&] { return check_placed(dir, chain, files.size(), shown); };
    outcome written = commit(dir, chain, shown, checks);
    // A folder that did not sync still holds the chain: it can be listed.
    if (output_stands(written) && then)
        then(dir);
    return written;
}
