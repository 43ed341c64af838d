#include "chain_reader.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "disk_image.h"
#include "naming.h"
#include "segment.h"

namespace {


// The largest segment file: a TIFILES header and 64 KB.
constexpr size_t largest_chain_file = tifiles_size + 0x10000;
// The first file may be an input to split instead (object code, read
// whole here so that it is read once): up to the largest input, and one
// byte more to know a larger file as such.
constexpr size_t most_file_bytes = largest_input + 1;

}   // namespace

void chain_link::set_data(const unsigned char *bytes, size_t length) {
    const unsigned char *begin = file.data();
    if (!file.empty() && bytes >= begin && bytes + length <= begin + file.size()) {
        data_at = static_cast<size_t>(bytes - begin);
    } else {
        own.assign(bytes, bytes + length);
        data_at = 0;
    }
    data_length = length;
}

namespace {

// Reads a file's content (what follows the TIFILES header, or what the
// disk holds, `length` bytes) as one EA5 segment into *link.
void read_segment_content(const unsigned char *content, size_t length, chain_link *link) {
    const segment_read seg = read_segment(content, length);
    link->problem = seg.problem;
    link->flag = seg.flag;
    link->length_word = seg.length_word;
    link->load = seg.load;
    link->convention = seg.convention;
    if (seg.problem.empty())
        link->set_data(seg.data, seg.size);
}

// Follows the chain from `first`: `read_one` fills a link for its name,
// `advance(link, &next, &chain)` names the file after it (false: none, or
// the chain says why it stops).
template <typename reader, typename advancer>
chain_read follow(const std::string &first, reader read_one, advancer advance, size_t most = most_chain_files) {
    chain_read chain;
    std::string name = first;
    for (;;) {
        if (chain.links.size() == most) {
            chain.endless = most == most_chain_files;
            return chain;
        }
        chain.links.emplace_back();
        chain_link &link = chain.links.back();
        link.name = name;
        read_one(link);
        if (!link.problem.empty() || link.flag == 0)
            return chain;
        if (!advance(link, &name, &chain)) {
            if (chain.ambiguous.empty())
                chain.no_next = true;
            return chain;
        }
    }
}

}   // namespace

chain_read read_chain_in(const folder_ref &dir, const std::string &first, size_t most) {
    const size_t folder_end = folder_length(first);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[most_file_bytes]);
    size_t files_read = 0;
    const auto read_link = [&](chain_link &link) {
        size_t size = 0;
        const std::string own = link.name.substr(folder_end);
        // Only the first file may be an input to split: the others are
        // read as far as tells a file too large for a segment file.
        const size_t most_bytes = files_read++ == 0 ? most_file_bytes : largest_chain_file + 1;
        const outcome read = read_at(dir, own.c_str(), buffer.get(), most_bytes, &size, &link.look);
        switch (read.what) {
        case status::done:
            break;
        case status::missing:
            link.problem = "missing";
            return;
        case status::not_regular:
            link.found = true;
            link.problem = "not a regular file";
            return;
        default:   // cannot be opened or read
            link.found = true;
            link.problem = "cannot be read (" + read.detail() + ")";
            return;
        }
        link.found = true;
        // The bytes are held once, here: the image bytes are read from
        // them where they lie.
        link.file.assign(buffer.get(), buffer.get() + size);
        const unsigned char *bytes = link.file.data();
        if (size > largest_chain_file) {
            link.problem = "too large for a segment file";
            return;
        }
        const file_header wrapper = read_file_header(bytes, size);
        if (!has_tifiles_marker(bytes, size) && !wrapper.found) {
            // A raw segment file: the content is the whole file.
            link.sectors = static_cast<int>((size + sector_size - 1) / sector_size) + file_record_sectors;
            read_segment_content(bytes, size, &link);
            return;
        }
        size_t length = 0;
        link.problem = read_tifiles(bytes, size, &length).detail();
        link.sectors = wrapper.found ? static_cast<int>(wrapper.sectors) + file_record_sectors : 0;
        if (link.problem.empty())
            read_segment_content(bytes + tifiles_size, length, &link);
    };
    const auto stands = [&](const std::string &name) {
        file_look look;
        bool has_look = false;
        entry_kind kind = entry_kind::none;
        // A name that cannot be looked at (`unknown`) may stand.
        (void)probe_at(dir, name.substr(folder_end).c_str(), &kind, &look, &has_look);
        return kind != entry_kind::none;
    };
    const auto advance = [&](const chain_link &link, std::string *next, chain_read *chain) {
        // Two ways to advance a name with an extension: before the
        // extension (fit3.tfi, fit4.tfi, as xdm99 names files) or at the
        // last byte (p.img, p.imh, as xas99 does).
        const std::string &name = link.name;
        const neighbours beside = chain_neighbours(name, 1);
        const std::string &at_end = beside.at_end;
        const std::string &before_dot = beside.before_dot;
        const bool has_end = !at_end.empty();
        if (before_dot.empty() || !stands(before_dot)) {
            *next = at_end;
            return has_end;
        }
        if (!has_end || !stands(at_end)) {
            *next = before_dot;
            return true;
        }
        // Both stand (p1.img leads to p1.imh and to p2.img): the one that
        // goes on where this file ends, in its length convention, is next;
        // with none or both, the chain is not known.
        const auto continues = [&](const std::string &candidate) {
            chain_link after;
            after.name = candidate;
            read_link(after);
            return goes_on(link, after);
        };
        const bool first_goes_on = continues(before_dot);
        if (first_goes_on != continues(at_end)) {
            *next = first_goes_on ? before_dot : at_end;
            return true;
        }
        chain->ambiguous = "\"" + name.substr(folder_end) + "\" leads to \"" + before_dot.substr(folder_end) +
                           "\" and to \"" + at_end.substr(folder_end) + "\"";
        return false;
    };
    return follow(first, read_link, advance, most);
}

chain_read read_folder_chain(const std::string &first, size_t most) {
    // Runs that replace the chain take turns with this read, so the files
    // read are all of one chain.
    folder_ref dir;
    if (!open_folder_to_read(first.substr(0, folder_length(first)), &dir).ok()) {
        chain_read chain;
        chain.links.emplace_back();
        chain.links.back().name = first;
        chain.links.back().problem = "missing";
        return chain;
    }
    return read_chain_in(dir, first, most);
}

chain_read read_disk_chain(const unsigned char *disk, const disk_catalog &catalog, const std::string &first,
                           size_t most) {
    return follow(
        first,
        [&](chain_link &link) {
            const disk_file file = find_disk_file(disk, catalog, link.name);
            if (!file.found) {
                link.problem = "missing";
                return;
            }
            link.found = true;
            link.sectors = file.sectors + file_record_sectors;
            if (!is_program(file.flags)) {
                link.problem = "not a PROGRAM file";
                return;
            }
            read_segment_content(file.content.data(), content_length(file.sectors, file.eof_offset), &link);
        },
        [](const chain_link &link, std::string *next, chain_read *) { return next_name(link.name, next); }, most);
}

bool goes_on(const chain_link &link, const chain_link &next) {
    return next.found && next.problem.empty() && next.convention == link.convention &&
           next.load == link.load + link.data_size();
}

bool starts_padded_chain(const chain_read &chain) {
    const std::vector<chain_link> &links = chain.links;
    return links.size() >= 2 && may_be_padded_segment(links[0].file.data(), links[0].file.size()) &&
           goes_on(links[0], links[1]);
}

chain_place folder_chains(const folder_ref *held) {
    return {[held](const std::string &name, size_t most) {
                return held == nullptr ? read_folder_chain(name, most) : read_chain_in(*held, name, most);
            },
            [](const std::string &name) {
                const neighbours before = chain_neighbours(name, -1);
                const std::string both[] = {before.at_end, before.before_dot};
                std::vector<std::string> names;
                std::copy_if(std::begin(both), std::end(both), std::back_inserter(names),
                             [&](const std::string &each) { return !each.empty() && each != name; });
                return names;
            }};
}

chain_place disk_chains(const unsigned char *disk, const disk_catalog &catalog) {
    return {
        [disk, &catalog](const std::string &name, size_t most) { return read_disk_chain(disk, catalog, name, most); },
        [](const std::string &name) {
            std::string before;
            return previous_name(name, &before) ? std::vector<std::string>{before} : std::vector<std::string>();
        }};
}

size_t place_in_chain(const chain_place &where, const std::string &name, std::string *first) {
    std::string at = name;
    size_t place = 1;
    while (place < most_chain_files) {
        const std::vector<std::string> before = where.names_before(at);
        const auto leads = std::find_if(before.begin(), before.end(), [&](const std::string &each) {
            const chain_read chain = where.chain_at(each, 2);
            return chain.links.size() >= 2 && chain.links[0].problem.empty() && chain.links[1].name == at;
        });
        if (leads == before.end())
            break;
        at = *leads;
        ++place;
    }
    *first = at;
    return place;
}

std::vector<broken_chain> chains_broken(const chain_place &where, const std::vector<std::string> &names) {
    std::vector<broken_chain> broken;
    if (names.empty())
        return broken;
    // The chain the file at the first name starts, or the one it is a later
    // file of: its files at the new chain's names are that chain's.
    const chain_read older = where.chain_at(names.front(), names.size());
    std::string older_first = names.front();
    const bool older_stands = older.links.front().found && older.links.front().problem.empty();
    if (older_stands)
        place_in_chain(where, names.front(), &older_first);
    for (size_t k = 0; k < names.size(); ++k) {
        std::string first;
        if (older_stands && k < older.links.size() && older.links[k].name == names[k] &&
            older.links[k].problem.empty()) {
            first = older_first;
        } else if (k > 0) {
            // A file of its own at a later name, if a program stands there.
            const chain_read own = where.chain_at(names[k], 1);
            if (!own.links.front().found || !own.links.front().problem.empty())
                continue;
            place_in_chain(where, names[k], &first);
        } else {
            continue;
        }
        const bool said =
            std::any_of(broken.begin(), broken.end(), [&](const broken_chain &each) { return each.first == first; });
        if (first != names.front() && !said)
            broken.push_back({names[k], first});
    }
    return broken;
}

std::vector<std::string> broken_chain_lines(const std::vector<broken_chain> &broken) {
    std::vector<std::string> lines;
    std::transform(broken.begin(), broken.end(), std::back_inserter(lines), [](const broken_chain &each) {
        return "\"" + own_name(each.name) + "\" replaced: the chain \"" + own_name(each.first) + "\" no longer loads";
    });
    return lines;
}

outcome chain_end_problem(const chain_read &chain) {
    if (chain.endless)
        return failure("more than " + std::to_string(most_chain_files) + " files, none the last");
    if (!chain.ambiguous.empty())
        return failure(chain.ambiguous);
    if (chain.no_next)
        return failure("\"" + own_name(chain.links.back().name) + "\" ends in >FF: no next name");
    return done();
}

void keep_chain_files(const chain_read &chain, std::vector<kept_file> *kept) {
    for (const chain_link &link : chain.links)
        if (link.found && link.look.regular)
            kept->push_back({link.look, link.file.data(), link.file.size()});
}
