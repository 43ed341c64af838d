#include "cli.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "disk_image.h"
#include "file_io.h"
#include "pagesaw.h"

namespace {

// The jobs, as the option table's column of the jobs each option goes
// with.
constexpr unsigned for_split = 1U << static_cast<unsigned>(mode::split);
constexpr unsigned for_list = 1U << static_cast<unsigned>(mode::list);
constexpr unsigned for_join = 1U << static_cast<unsigned>(mode::join);
constexpr unsigned for_cart = 1U << static_cast<unsigned>(mode::cart);
constexpr unsigned for_every = for_split | for_list | for_join | for_cart;

using setter = void (*)(const std::string &value, request *job);

struct option_spec {
    const char *name;    // long form, without "--"
    char letter;         // short form, or 0
    const char *value;   // what its value is called in the usage; nullptr for a flag
    const char *needs;   // what an empty value lacks ("a folder"); nullptr when it may be empty
    unsigned jobs;       // the jobs it goes with; 0 for one that chooses the job
    setter set;          // puts the value into the request
    const char *help;    // what --help says of it, wrapped to fit 80 columns
};

// Every option, in the order the usage lines and --help name them; its
// jobs column decides the "does not go with" refusals.
const option_spec options[] = {
    {"list", 'l', nullptr, nullptr, 0, [](const std::string &, request *) {},
     "list the chain that starts at INPUT (a path, or a TI file name with "
     "--disk) and say whether it loads; for images or object code, what a "
     "split would write; with --disk alone, the disk's files"},
    {"join", 'j', "OUT", "a file to write", 0, [](const std::string &v, request *job) { job->join = v; },
     "write the one flat program image the inputs make (a chain, object "
     "code, ...) to OUT"},
    {"cart", 0, "FILE", "a file to write", 0, [](const std::string &v, request *job) { job->cart = v; },
     "write the program as a ROM cartridge (FILE.bin, a 378 banked image, "
     "or FILE.rpk for MAME) that starts from the console's menu; with "
     "--list or --join, read it"},
    {"output", 'o', "DIR", "a folder", for_split, [](const std::string &v, request *job) { job->output = v; },
     "write the chain into folder DIR"},
    {"name", 'n', "NAME", "a name", for_split | for_list | for_cart,
     [](const std::string &v, request *job) { job->name = v; }, "name the chain after NAME (taken whole, in capitals)"},
    {"disk", 'd', "IMAGE", "a disk image", for_every, [](const std::string &v, request *job) { job->disk = v; },
     "write the chain as PROGRAM files onto the TI disk image IMAGE (sector "
     "dump), made blank if missing; with --list, --join or --cart, read the "
     "chain or the object files named from it"},
    {"disk-size", 0, "SIZE", nullptr, for_split, [](const std::string &v, request *job) { job->disk_size = v; },
     "size of a new disk image, in any case: sssd (360 sectors), dssd "
     "(720, the default), ssdd (640), dsdd16 (1280), dsdd (1440), dshd "
     "(1600)"},
    {"verbose", 'v', nullptr, nullptr, for_split | for_list,
     [](const std::string &, request *job) { job->verbose = true; },
     "after a split, list the chain written; with --list, every DEF of the "
     "object code by address"},
    {"strict", 0, nullptr, nullptr, for_every, [](const std::string &, request *job) { job->strict = true; },
     "refuse a run that would warn: bytes the loader cannot place, names a "
     "TI cannot load"},
    {"no-sync", 0, nullptr, nullptr, for_split | for_join | for_cart,
     [](const std::string &, request *job) { job->sync = false; },
     "do not wait for the files to reach the disk (faster; a power cut may "
     "then leave empty files)"},
    {"base", 0, "ADDR", nullptr, for_every, [](const std::string &, request *job) { job->has_base = true; },
     "where relocatable object code goes, in hex: '>A000' (the default), "
     "A000 or 0xA000; an even address"},
    {"image", 0, nullptr, nullptr, for_every, [](const std::string &, request *job) { job->image = true; },
     "read every input as a flat image, whatever it is"},
    {"load", 0, "ADDR", nullptr, for_every, [](const std::string &, request *job) { job->has_load = true; },
     "read the one input as a headerless binary loaded at ADDR, whatever it "
     "is"},
    {"entry", 0, "WHERE", "a DEF name or an address", for_every,
     [](const std::string &v, request *job) { job->entry_name = v; },
     "start the program at the DEF named WHERE (object code), or at the "
     "address WHERE ('>A000', 0xA000)"},
    {"from", 0, "IMAGE", "a disk image", for_split, [](const std::string &v, request *job) { job->from = v; },
     "split the object files or the chain named INPUT... on the TI disk "
     "image IMAGE (which may be the --disk written)"},
    {"symbols", 0, "FILE", "a file to write", for_every, [](const std::string &v, request *job) { job->symbols = v; },
     "write the object code's DEFs to FILE as assembler source (NAME EQU "
     ">ADDR), with the run's output"},
};
constexpr size_t option_count = sizeof options / sizeof options[0];

// The options by their place in the table, for the checks below.
enum class opt : size_t {
    list,
    join,
    cart,
    output,
    name,
    disk,
    disk_size,
    verbose,
    strict,
    no_sync,
    base,
    image,
    load,
    entry,
    from,
    symbols
};
static_assert(static_cast<size_t>(opt::symbols) + 1 == option_count, "an opt for every option, in order");


const option_spec *find_long(const std::string &name) {
    const option_spec *found =
        std::find_if(std::begin(options), std::end(options), [&](const option_spec &o) { return name == o.name; });
    return found == std::end(options) ? nullptr : found;
}

const option_spec *find_short(char letter) {
    const option_spec *found = std::find_if(std::begin(options), std::end(options),
                                            [&](const option_spec &o) { return o.letter != 0 && letter == o.letter; });
    return found == std::end(options) ? nullptr : found;
}

// Which options a command line gave, by their place in the table, and
// their values as given.
struct given {
    bool option[option_count] = {};
    std::string value[option_count];
    bool has(opt o) const { return option[static_cast<size_t>(o)]; }
    const std::string &of(opt o) const { return value[static_cast<size_t>(o)]; }
};

// A split of more inputs than this could not be named: every input makes
// a file at least, and a chain's names run out long before.
constexpr int most_inputs = 256;

// An address in hex, as every address pagesaw prints: as TI programmers
// write it (>A000), as C does (0xA000), or bare (A000, 2000: what a shell
// leaves of an unquoted >A000, whose ">" it takes for a redirection).
// False unless it is a word address up to >FFFE.
bool read_address(const std::string &text, unsigned *address) {
    if (text.empty())
        return false;
    const bool c_form = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    const std::string digits = text.substr(text[0] == '>' ? 1 : c_form ? 2 : 0);
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned value = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        value = value * 16U + static_cast<unsigned>(d);
    }
    if (value > 0xFFFE || value % 2 != 0)
        return false;
    *address = value;
    return true;
}

// --entry: an address written as one (>A000, 0xA000: a bare A000 could be
// a DEF's name too), or the name of a DEF, at most 6 characters as
// object code holds them.
outcome read_entry(const std::string &text, request *job) {
    const bool address_form = text[0] == '>' || text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    if (address_form) {
        job->entry_name.clear();
        job->has_entry = read_address(text, &job->entry);
        return job->has_entry ? done() : failure("--entry needs an even address up to >FFFE, as '>A000'");
    }
    const bool printable = std::all_of(text.begin(), text.end(), [](char ch) { return ch > 0x20 && ch < 0x7F; });
    if (text.size() > 6 || !printable)
        return failure("--entry needs a DEF name of at most 6 characters, or an address");
    return done();
}

// The command line's words, and the one being read.
struct words {
    int count;
    const char *const *text;
    int at;
};

// An option as given: which, and its value.
struct given_option {
    const option_spec *spec = nullptr;
    std::string value;
};

// Reads the option at the current word (and its value, which may be the
// next word). Not done when it is unknown or has none.
outcome read_option(words &line, given_option *option) {
    const option_spec **spec = &option->spec;
    std::string *value = &option->value;
    const std::string arg = line.text[line.at];
    bool has_value = false;
    // --opt VALUE, --opt=VALUE, -o VALUE, -oVALUE.
    if (arg[1] == '-') {
        const size_t equals = arg.find('=');
        *spec = find_long(arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
        if (equals != std::string::npos) {
            *value = arg.substr(equals + 1);
            has_value = true;
        }
    } else {
        *spec = find_short(arg[1]);
        if (arg.size() > 2) {
            *value = arg.substr(2);
            has_value = true;
        }
    }
    const bool takes_value = *spec != nullptr && (*spec)->value != nullptr;
    if (*spec == nullptr || (!takes_value && has_value))
        return failure("unknown option \"" + arg + "\"");
    if (!takes_value)
        return done();
    if (!has_value) {
        if (line.at + 1 >= line.count)
            return failure("option \"" + arg + "\" needs a value");
        // The next word is the value, unless it is an option itself (a
        // forgotten value would make the next option a file name).
        const std::string next = line.text[line.at + 1];
        if (next.size() > 1 && next[0] == '-')
            return failure("option \"" + arg + "\" needs a value, not the option \"" + next + "\"");
        *value = next;
        ++line.at;
    }
    return done();
}

// Puts an option's value into the request. A flag given twice is the
// flag (Makefiles add to a list of flags); a value given twice is
// refused: which one was meant is not known.
bool store_option(const option_spec &option, const std::string &value, request *job, given *seen) {
    const auto k = static_cast<size_t>(&option - options);
    if (seen->option[k] && option.value != nullptr)
        return false;
    seen->option[k] = true;
    seen->value[k] = value;
    option.set(value, job);
    return true;
}

// The job, chosen once: --list, --join and --cart each name theirs (with
// --list or --join, --cart names what they read).
mode job_of(const given &seen) {
    if (seen.has(opt::list))
        return mode::list;
    if (seen.has(opt::join))
        return mode::join;
    return seen.has(opt::cart) ? mode::cart : mode::split;
}

// "--list does not go with --verbose": the job's option and the first one
// given that the table does not let go with it.
std::string does_not_go_with(mode what, const option_spec &other) {
    return std::string("--") + job_words(what).option + " does not go with --" + other.name;
}

// Whether an option names "-" for a file: standard output or input
// cannot be written all or nothing, nor read back as a cartridge or disk.
outcome check_no_dash(const given &seen) {
    for (const opt o : {opt::join, opt::cart, opt::output, opt::disk, opt::from, opt::symbols}) {
        if (!seen.has(o) || !is_standard_input(seen.of(o)))
            continue;
        const char *what = o == opt::output ? "folder" : "file";
        return failure(std::string("--") + options[static_cast<size_t>(o)].name + " needs a " + what +
                       ", not \"-\" (standard input or output)");
    }
    return done();
}

// Whether the options that say how the inputs are read go together.
outcome check_how_inputs_read(const request &job, const given &seen, mode what) {
    if (seen.has(opt::load) && job.image)
        return failure("--load and --image cannot be given together");
    if (seen.has(opt::load) && seen.has(opt::disk) && what != mode::split)
        return failure("--load reads a file, not a name on a disk");
    if (seen.has(opt::from) && (seen.has(opt::load) || seen.has(opt::image)))
        return failure(std::string("--from reads names on a disk image, not with --") +
                       (seen.has(opt::load) ? "load" : "image"));
    return done();
}

// Whether the options go with the job and with each other; else what is
// wrong with them.
outcome check_options(const request &job, const given &seen) {
    outcome dash = check_no_dash(seen);
    if (!dash.ok())
        return dash;
    const mode what = job_of(seen);
    if (seen.has(opt::list) && seen.has(opt::join))
        return failure("--list and --join cannot be given together");
    // --list or --join with --cart read the cartridge, and it alone.
    const bool reads_cart = seen.has(opt::cart) && what != mode::cart;
    if (reads_cart && (!job.input.empty() || seen.has(opt::disk) || seen.has(opt::name) || seen.has(opt::base) ||
                       seen.has(opt::image) || seen.has(opt::load) || seen.has(opt::entry)))
        return failure("--cart with --list or --join reads the cartridge alone");
    // --from is the split's, whose --disk is what it writes; the other
    // jobs read names on a disk image with --disk.
    if (what != mode::split && seen.has(opt::from))
        return failure(std::string("--") + job_words(what).option +
                       " reads names on a disk image with --disk, not --from");
    const unsigned bit = 1U << static_cast<unsigned>(what);
    for (size_t k = 0; k < option_count; ++k)
        if (seen.option[k] && options[k].jobs != 0 && (options[k].jobs & bit) == 0)
            return failure(does_not_go_with(what, options[k]));
    for (size_t k = 0; k < option_count; ++k)
        if (seen.option[k] && options[k].needs != nullptr && seen.value[k].empty())
            return failure(std::string("--") + options[k].name + " needs " + options[k].needs);
    outcome how = check_how_inputs_read(job, seen, what);
    if (!how.ok())
        return how;
    if (seen.has(opt::load) && !job.more_inputs.empty())
        return failure("--load reads one input: a binary's bytes at one address");
    if (seen.has(opt::disk) && seen.has(opt::output))
        return failure("--disk and --output cannot be given together");
    if (seen.has(opt::disk_size) && !seen.has(opt::disk))
        return failure("--disk-size goes with --disk");
    disk_geometry geometry{};
    if (seen.has(opt::disk_size) && !find_geometry(job.disk_size, &geometry))
        return failure("no disk size \"" + job.disk_size + "\": sectors " + disk_sizes_text() + ", sssd ... dshd");
    return done();
}

// What is wrong with a command line of `paths` paths, not one.
std::string path_count_problem(const given &seen) {
    const char *reads = seen.has(opt::list) ? "--list" : seen.has(opt::join) ? "--join" : nullptr;
    if (seen.has(opt::cart) && seen.has(opt::disk))
        return "--cart --disk needs the name of a chain on the disk";
    return reads != nullptr ? std::string(reads) + " needs the first file of a chain" : "no image to split";
}

// Whether the count of paths suits what the options ask: every job takes
// several inputs, but reads one chain from a disk image (--disk with
// --list, --join or --cart); --list --disk alone lists the disk, and
// --list or --join with --cart read the cartridge.
outcome check_paths(const request &job, const given &seen, int paths) {
    if (paths > most_inputs)
        return failure("more than " + std::to_string(most_inputs) + " inputs");
    const bool stdin_first = is_standard_input(job.input);
    const auto stdin_more = std::count_if(job.more_inputs.begin(), job.more_inputs.end(), is_standard_input);
    if ((stdin_first ? 1 : 0) + stdin_more > 1)
        return failure("standard input (\"-\") given twice");
    const bool reads = seen.has(opt::list) || seen.has(opt::join);
    const bool reads_alone =
        paths == 0 && ((seen.has(opt::list) && seen.has(opt::disk)) || (reads && seen.has(opt::cart)));
    // Several names on a disk are object files, loaded together; a chain
    // is one name (said once the disk is read).
    if (paths == 0 && !reads_alone)
        return failure(path_count_problem(seen));
    return done();
}

}   // namespace

std::string usage_lines() {
    std::string text;
    for (size_t j = 0; j < job_count; ++j) {
        const command_words &words = job_words(static_cast<mode>(j));
        const unsigned bit = 1U << j;
        std::vector<std::string> parts;
        if (*words.option != '\0') {
            const option_spec *chooses = find_long(words.option);
            parts.push_back(std::string("--") + chooses->name +
                            (chooses->value ? std::string(" ") + chooses->value : ""));
        }
        for (const option_spec &o : options)
            if ((o.jobs & bit) != 0)
                parts.push_back(std::string("[--") + o.name + (o.value ? std::string(" ") + o.value : "") + "]");
        parts.emplace_back(words.operands);
        // Wrapped at 80 columns, the lines after the first indented.
        std::string line = "pagesaw";
        for (const std::string &part : parts) {
            if (line.size() + 1 + part.size() > 80) {
                text += line + "\n";
                line = "       ";
            }
            line += " " + part;
        }
        text += line + "\n";
    }
    return text;
}

command parse_command_line(int argc, const char *const *argv, request *job, std::string *problem) {
    problem->clear();
    bool any_option = false;
    bool options_ended = false;
    int paths = 0;
    given seen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (paths++ == 0)
                job->input = arg;
            else
                job->more_inputs.push_back(arg);
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return command::help;
        if (arg == "--version")
            return command::version;
        any_option = true;
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        given_option option;
        words line{argc, argv, i};
        outcome read = read_option(line, &option);
        if (!read.ok()) {
            *problem = read.detail();
            return command::mistake;
        }
        i = line.at;
        if (!store_option(*option.spec, option.value, job, &seen)) {
            *problem = std::string("option \"--") + option.spec->name + "\" given twice";
            return command::mistake;
        }
    }
    if (paths == 0 && !any_option)
        return command::usage;
    *problem = check_paths(*job, seen, paths).detail();
    if (problem->empty() && seen.has(opt::base) && !read_address(seen.of(opt::base), &job->base))
        *problem = "--base needs an even address up to >FFFE, as '>A000' or A000";
    if (problem->empty() && seen.has(opt::load) && !read_address(seen.of(opt::load), &job->load))
        *problem = "--load needs an even address up to >FFFE, as '>A000' or A000";
    if (problem->empty() && seen.has(opt::entry))
        *problem = read_entry(seen.of(opt::entry), job).detail();
    if (problem->empty())
        *problem = check_options(*job, seen).detail();
    job->what = job_of(seen);
    return problem->empty() ? command::run : command::mistake;
}

std::string option_help() {
    // The option's forms in a column of 24, what it does beside them in
    // lines of at most 80 columns.
    const auto row = [](const std::string &forms, const std::string &help) {
        std::string text = forms;
        size_t column = forms.size();
        size_t from = 0;
        while (from < help.size()) {
            size_t end = help.find(' ', from);
            if (end == std::string::npos)
                end = help.size();
            const std::string word = help.substr(from, end - from);
            if (column >= 24 && column + 1 + word.size() > 80) {
                text += "\n";
                column = 0;
            }
            const size_t at = column < 24 ? 24 : column + 1;
            text += std::string(at - column, ' ') + word;
            column = at + word.size();
            from = end + 1;
        }
        return text + "\n";
    };
    std::string text;
    for (const option_spec &o : options) {
        const std::string forms = std::string("  ") + (o.letter != 0 ? std::string("-") + o.letter + ", " : "    ") +
                                  "--" + o.name + (o.value != nullptr ? std::string(" ") + o.value : "");
        text += row(forms, o.help);
    }
    text += row("  -h, --help", "print this help");
    text += row("      --version", "print the version");
    text += row("  --", "end the options");
    return text;
}
