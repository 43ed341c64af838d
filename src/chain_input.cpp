#include "chain_input.h"

#include <algorithm>

#include "naming.h"
#include "segment.h"

bool in_system_folder(const std::string &path) {
    return !path.empty() && path[0] == '/' && (path.compare(0, 5, "/dev/") == 0 || path.compare(0, 6, "/proc/") == 0);
}

bool may_have_neighbours(const std::string &path, const file_look &look) {
    return look.regular && !is_standard_input(path) && !in_system_folder(path);
}

outcome check_not_later(const std::string &path) {
    std::string first;
    const size_t place = place_in_chain(folder_chains(), path, &first);
    if (place == 1)
        return {status::done};
    return {says::chain_piece, path, own_name(first), std::to_string(place)};
}

outcome chain_program(const chain_read &chain, program_image *program) {
    program->regions.clear();
    program->names.clear();
    if (chain.links.empty())
        return failure("no files");
    const auto broken = std::find_if(chain.links.begin(), chain.links.end(),
                                     [](const chain_link &link) { return !link.problem.empty(); });
    if (broken != chain.links.end()) {
        // The first file is the one the message names already.
        return failure((broken == chain.links.begin() ? "" : "\"" + own_name(broken->name) + "\": ") + broken->problem);
    }
    outcome ended = chain_end_problem(chain);
    if (!ended.ok())
        return ended;
    for (const chain_link &link : chain.links) {
        program->regions.push_back({link.load, {link.data(), link.data_size()}});
        program->names.push_back(own_name(link.name));
    }
    return done();
}

namespace {

// Whether the segment file `bytes` (raw, or `wrapped`) says that another
// file follows it.
bool says_more_follow(bool wrapped, const unsigned char *bytes, size_t size) {
    if (wrapped) {
        bytes += tifiles_size;
        size -= tifiles_size;
    }
    return size >= static_cast<size_t>(ea5_header_size) && read16(bytes) != last_file_flag;
}

// `read`, the chain that starts at the input `path`, as the program: its
// files' bytes where the loader puts them.
outcome take_whole_chain(chain_read read, const std::string &path, chain_read *chain, program_image *program) {
    const outcome followed = chain_program(read, program);
    if (!followed.ok())
        return {says::chain_broken, path, followed.detail()};
    *chain = std::move(read);
    return {status::done};
}

// The chain file at `path`, which says more files follow: the chain that
// starts there, when the file its name leads to stands and continues it.
outcome read_whole_chain(const std::string &path, chain_read *chain, program_image *program,
                         std::vector<std::string> *warnings) {
    chain_read read = read_folder_chain(path);
    // Two files that could each be the next: the loader takes one, and
    // which is not known.
    if (!read.ambiguous.empty())
        return {says::chain_broken, path, read.ambiguous};
    // A lone file whose flag says more follow: an image all the same, as
    // many tools write one, but the user hears that the rest is not there.
    const std::string said = "\"" + own_name(path) + "\" says more files follow; ";
    if (read.links.size() < 2) {
        warnings->push_back(said + "its name has no next name");
        return {status::done};
    }
    const chain_link &next = read.links[1];
    if (!next.found || !next.problem.empty()) {
        warnings->push_back(said + "\"" + own_name(next.name) + "\"" +
                            (next.found ? " cannot follow it: " + next.problem : " is not there"));
        return {status::done};
    }
    return take_whole_chain(std::move(read), path, chain, program);
}

// A padded raw file (see may_be_padded_segment) at `path`: the first file
// of the chain it starts when its next file stands and goes on from it,
// as the loader would load it; else a flat image.
outcome read_padded_chain(const std::string &path, chain_read *chain, program_image *program) {
    chain_read read = read_folder_chain(path);
    if (!starts_padded_chain(read))
        return {status::done};
    if (!read.ambiguous.empty())
        return {says::chain_broken, path, read.ambiguous};
    outcome later = check_not_later(path);
    if (!later.ok())
        return later;
    return take_whole_chain(std::move(read), path, chain, program);
}

}   // namespace

outcome chain_of_padded(const std::string &path, const unsigned char *bytes, size_t size, const file_look &look,
                        chain_read *chain, program_image *program) {
    if (may_have_neighbours(path, look) && may_be_padded_segment(bytes, size))
        return read_padded_chain(path, chain, program);
    return {status::done};
}

outcome chain_of_file(const std::string &path, bool wrapped, const unsigned char *bytes, size_t size,
                      const file_look &look, chain_read *chain, program_image *program,
                      std::vector<std::string> *warnings) {
    if (!may_have_neighbours(path, look)) {
        if (says_more_follow(wrapped, bytes, size))
            warnings->push_back("\"" + path + "\" says more files follow; none can be read after it");
        return {status::done};   // nothing to follow
    }
    // A later file of a chain alone would be a part of a program, the last
    // one too.
    outcome later = check_not_later(path);
    if (!later.ok() || !says_more_follow(wrapped, bytes, size))
        return later;
    return read_whole_chain(path, chain, program, warnings);
}
