// Every message pagesaw prints for a run, in one place: main turns an
// outcome into its line here.
#include "messages.h"

#include "naming.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// ": detail" where there is one.
std::string reason(const outcome &result) { return result.detail().empty() ? "" : ": " + result.detail(); }

std::string outside_ram_text(const outcome &result, const std::string &quoted) {
    // Where, and from which input (and section): the line still starts
    // with the words scripts look for.
    return "Program loaded outside expansion RAM: " + result.detail() + " (" + quoted +
           (result.extra().empty() ? "" : " " + result.extra()) + ")\n";
}

std::string cannot_name_text(const outcome &result, const std::string &quoted) {
    // detail: a name a TI disk cannot hold, and why; extra: "named"
    // when --name gave it, which --name then cannot mend. Without
    // detail, extra says why no names can be made.
    if (!result.detail().empty())
        return result.detail() + (result.extra().empty() ? "; use --name\n" : "\n");
    return "Cannot name segment files after " + quoted + (result.extra().empty() ? "" : ": " + result.extra()) + "\n";
}

std::string written_but_text(const outcome &result, const std::string &quoted) {
    if (result.what == status::unsynced)
        return "Written, but the folder " + quoted + " was not synced" +
               (result.detail().empty() ? "" : " (" + result.detail() + ")") + ": it may not be on the disk yet\n";
    // left_behind: the scratch name stands in the file's folder, so its
    // own name says where; several (count) go by the run's scratch names,
    // which differ only after their last "-".
    if (result.count() < 2)
        return "Written, but the older " + quoted + " is left as \"" + result.detail() + "\"\n";
    const std::string &scratch = result.detail();
    return "Written, but " + std::to_string(result.count()) + " older files are left (\"" +
           scratch.substr(0, scratch.rfind('-') + 1) + "*\")\n";
}

// The items of a detail given one a line.
std::vector<std::string> items_of(const std::string &all) {
    std::vector<std::string> items;
    for (size_t from = 0; from <= all.size();) {
        const size_t end = std::min(all.find('\n', from), all.size());
        items.push_back(all.substr(from, end - from));
        from = end + 1;
    }
    return items;
}

// A line of `head`, then as many of `items` as one line of 80 columns
// holds (measured as printed), at least one, joined by ", " and the rest
// counted (" and 3 more"), then `hint` where it leaves room for the first
// item and the count.
std::string fitted_line(const std::string &head, const std::vector<std::string> &items, std::string hint) {
    const auto more_text = [](size_t left) { return left == 0 ? 0 : 9 + std::to_string(left).size(); };
    const size_t room = head.size() < 80 ? 80 - head.size() : 0;
    if (items.front().size() + more_text(items.size() - 1) + hint.size() > room)
        hint.clear();
    std::string said;
    size_t named = 0;
    for (const std::string &item : items) {
        const size_t next = (named == 0 ? 0 : 2) + item.size();
        if (named > 0 && said.size() + next + more_text(items.size() - named - 1) + hint.size() > room)
            break;
        said += (named == 0 ? "" : ", ") + item;
        ++named;
    }
    if (named < items.size())
        said += " and " + std::to_string(items.size() - named) + " more";
    return head + said + hint + "\n";
}

// Object code whose REFs nothing defines: its names, fitted to the line.
std::string unresolved_text(const outcome &result, const std::string &quoted) {
    std::vector<std::string> names = items_of(result.detail());
    for (std::string &name : names)
        name = "\"" + escaped(name) + "\"";
    return fitted_line("Object code " + escaped(quoted) + ": unresolved: ", names, "");
}

std::string message_text(const outcome &result) {
    const std::string quoted = "\"" + result.subject() + "\"";
    switch (result.message) {
    case says::none:
        return "";
    case says::cannot_open:
        return "Cannot open " + quoted + reason(result) + "\n";
    case says::missing:
        return "Cannot open " + quoted + ": no such file\n";
    case says::cannot_read:
        return "Cannot read " + quoted + reason(result) + "\n";
    case says::too_short:
        return "Too short for a program image: " + quoted + "\n";
    case says::outside_ram:
        return outside_ram_text(result, quoted);
    case says::in_utility_area:
        return escaped(quoted) + " loads " + result.detail() + "; the E/A utilities use >2000->2675\n";
    case says::cannot_name:
        return cannot_name_text(result, quoted);
    case says::replaces_input:
        // detail: what would replace it, when not a segment file.
        return (result.detail().empty() ? "Segment file" : result.detail()) + " " + quoted +
               " would replace the input\n";
    case says::side_elsewhere:
        return "--symbols " + quoted + " goes in the output's folder\n";
    case says::no_defs:
        return "--symbols " + quoted + ": no input is object code, no DEFs to write\n";
    case says::on_the_disk:
        return quoted + " is a file on \"" + result.detail() + "\": read it with --from\n";
    case says::chain_over_input:
        return "Segment file " + quoted + " would replace the input: name the chain with --name\n";
    case says::cannot_write:
        return "Cannot write " + quoted + reason(result) + "\n";
    case says::no_folder:
        return "Cannot open folder " + quoted + reason(result) + "\n";
    case says::cannot_list:
        return "Cannot read folder " + quoted + "\n";
    case says::names_alias:
        // detail: the second name, without its folder.
        return quoted + " and \"" + result.detail() + "\" are one file here; nothing written\n";
    case says::not_put_back:
        return "Cannot write " + quoted + ", and the old state could not be put back: " + result.detail() + "\n";
    case says::pseudo_folder:
        return "Cannot write beside " + quoted + ": give --output and --name\n";
    case says::out_of_memory:
        return "Not enough memory\n";
    case says::interrupted:
        return "Interrupted; nothing was written\n";
    case says::not_a_disk:
        return "Not a TI disk image: " + quoted + " (" + result.detail() + ")\n";
    case says::disk_too_large:
        return "Cannot " + (result.detail().empty() ? std::string("update ") : result.detail() + " ") + quoted +
               ": 720 KB and 1.44 MB disks are not supported\n";
    case says::disk_protected:
        return "Disk image " + quoted + " is protected\n";
    case says::file_protected:
        return "File \"" + result.detail() + "\" on " + quoted + " is protected\n";
    case says::no_room:
        return "Not enough room on " + quoted + ": " + result.detail() + "\n";
    case says::will_not_load:
        return "";
    case says::join_refused:
        // No subject: an option, which the detail names, is the cause.
        return "Cannot join" + (result.subject().empty() ? "" : " " + quoted) + ": " + result.detail() + "\n";
    case says::chain_piece:
        return quoted + " is file " + result.extra() + " of a chain; give its first file, \"" + result.detail() +
               "\"\n";
    case says::wrapped_broken:
        return "TIFILES file " + quoted + ": " + result.detail() + "\n";
    case says::v9t9_broken:
        return "V9T9 file " + quoted + ": " + result.detail() + "\n";
    case says::strict_refused:
        return "--strict: " + result.detail() + "\n";
    case says::not_a_program:
        return "File \"" + result.detail() + "\" on " + quoted + " is " + result.extra() + ", not a program\n";
    case says::bad_object:
        return "Object code " + quoted + ": " + result.detail() + "\n";
    case says::not_object_on_disk:
        return quoted + " on the disk is " + result.detail() + ", not object code\n";
    case says::one_chain_on_disk:
        return quoted + " on the disk is a chain's first file: give it alone\n";
    case says::entry_unknown:
        return "--entry " + quoted + ": no object code input DEFs it\n";
    case says::entry_option:
        return fitted_line("--entry " + result.detail() + ": nothing loads there; the program loads ",
                           items_of(result.extra()), "");
    case says::entry_read_back:
        return "--entry starts inputs, not the chain " + quoted + "\n";
    case says::unresolved:
        return unresolved_text(result, quoted);
    case says::pieces_overlap:
        return quoted + " and \"" + result.detail() + "\" overlap at " + result.extra() + "\n";
    case says::other_case:
        return "No " + quoted + " on the disk; \"" + result.detail() + "\" is there\n";
    case says::wrong_disk_size:
        return quoted + " has " + result.detail() + " as --disk-size asks\n";
    case says::pseudo_name:
        return "Cannot name a chain after " + quoted + ": name it with --name\n";
    case says::not_regular:
        return "Cannot read " + quoted + ": not a regular file\n";
    case says::text_input:
        return quoted + " is text, not a program: assemble it first (or give --image)\n";
    case says::inputs_too_large:
        return "The inputs up to " + quoted + " are larger than " + result.detail() + " together\n";
    case says::given_twice:
        return quoted + (result.detail() == result.subject() ? " is given twice\n"
                                                             : " is \"" + result.detail() + "\", given twice\n");
    case says::data_input:
        return quoted + " is a " + result.detail() + " file, not a program (or give --image)\n";
    case says::cart_input:
        return quoted + " is a cartridge: use --list --cart or --join OUT --cart\n";
    case says::other_cart_input:
        return quoted + " is a cartridge image, not a program (or give --image)\n";
    case says::package_input:
        return quoted + " is a cartridge package, not a program (or give --image)\n";
    case says::archive_input:
        return quoted + " is a ZIP archive, not a program (or give --image)\n";
    case says::disk_input:
        return quoted + " is a disk image: use --list --disk\n";
    case says::chain_broken:
        return "Cannot read the chain at " + quoted + ": " + result.detail() + "\n";
    case says::entry_unloaded:
        // extra: where the pieces are, one a line.
        return fitted_line("Object code " + escaped(quoted) + ": nothing loads at its entry, " + result.detail() +
                               "; it loads ",
                           items_of(result.extra()), "");
    case says::bad_elf:
        return "ELF file " + quoted + ": " + result.detail() + "\n";
    case says::two_entries:
        return quoted + " and \"" + result.detail() + "\" start at " + result.extra() + "\n";
    case says::cart_unreadable:
        return "Cartridge " + quoted + ": " + result.detail() + "\n";
    case says::cart_refused:
        return "Cannot make the cartridge " + quoted + ": " + result.detail() + "\n";
    case says::exists:    // answers of the file steps, which their callers
    case says::differs:   // turn into statuses of their own
    case says::failed:
        return (result.subject().empty() ? "" : quoted + ": ") + result.detail() + "\n";
    case says::unsynced:
    case says::left_behind:
        return written_but_text(result, quoted);
    case says::changed_meanwhile:
        return quoted + " changed while pagesaw was writing it; nothing written\n";
    }
    return "";
}

}   // namespace

std::string message(const outcome &result) {
    // One line: a name's bytes a terminal cannot show are said as \xHH.
    // A second fact (also) is a line of its own.
    std::string text = message_text(result);
    if (text.empty())
        return text;
    text.pop_back();
    return escaped(text) + "\n" + (result.also() != nullptr ? message(*result.also()) : "");
}

std::string escaped_lines(const std::string &text) {
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        out += escaped(std::string_view(text).substr(from, end - from));
        if (end < text.size())
            out += '\n';
        from = end + 1;
    }
    return out;
}

std::string warning_line(const std::vector<std::string> &warnings) {
    static const std::string prefix = "pagesaw: warning: ";
    const size_t size =
        std::accumulate(warnings.begin(), warnings.end(), size_t{0}, [](size_t sum, const std::string &warning) {
            return sum + prefix.size() + warning.size() + 1;
        });
    std::string lines;
    lines.reserve(size);
    for (const std::string &warning : warnings) {
        lines += prefix;
        lines += escaped(warning);
        lines += '\n';
    }
    return lines;
}

std::string unprinted_listing_line(bool written) {
    return written ? "pagesaw: the chain is written, but its listing could not be printed\n"
                   : "pagesaw: the listing could not be printed\n";
}
