#include "cli.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "disk_image.h"
#include "file_io.h"

namespace {

// Which options a command line gave.
struct given {
    bool output = false;
    bool disk = false;
    bool size = false;
    bool list = false;
    bool join = false;
    bool base = false;
    bool cart = false;
    bool load = false;
    std::string base_text;
    std::string load_text;
    std::vector<std::string> names;   // every option given, by its long name
};

using setter = void (*)(const std::string &value, request *job, given *seen);

struct option_spec {
    const char *name;   // long form, without "--"
    char letter;        // short form, or 0
    bool takes_value;
    setter set;   // puts the value into the request
};

const option_spec options[] = {
    {"output", 'o', true,
     [](const std::string &v, request *job, given *seen) {
         seen->output = true;
         job->output = v;
     }},
    {"name", 'n', true,
     [](const std::string &v, request *job, given *) {
         job->has_name = true;
         job->name = v;
     }},
    {"disk", 'd', true,
     [](const std::string &v, request *job, given *seen) {
         seen->disk = true;
         job->disk = v;
     }},
    {"disk-size", 0, true,
     [](const std::string &v, request *job, given *seen) {
         seen->size = true;
         job->disk_size = v;
     }},
    {"list", 'l', false, [](const std::string &, request *, given *seen) { seen->list = true; }},
    {"join", 'j', true,
     [](const std::string &v, request *job, given *seen) {
         seen->join = true;
         job->join = v;
     }},
    {"verbose", 'v', false, [](const std::string &, request *job, given *) { job->verbose = true; }},
    {"no-sync", 0, false, [](const std::string &, request *job, given *) { job->sync = false; }},
    {"strict", 0, false, [](const std::string &, request *job, given *) { job->strict = true; }},
    {"base", 0, true,
     [](const std::string &v, request *, given *seen) {
         seen->base = true;
         seen->base_text = v;
     }},
    {"image", 0, false, [](const std::string &, request *job, given *) { job->image = true; }},
    {"load", 0, true,
     [](const std::string &v, request *, given *seen) {
         seen->load = true;
         seen->load_text = v;
     }},
    {"cart", 0, true,
     [](const std::string &v, request *job, given *seen) {
         seen->cart = true;
         job->cart = v;
     }},
};

// A split of more inputs than this could not be named: every input makes
// a file at least, and a chain's names run out long before.
constexpr int most_inputs = 256;

template <typename match>
const option_spec *find_option(match m) {
    const option_spec *found = std::find_if(std::begin(options), std::end(options), m);
    return found == std::end(options) ? nullptr : found;
}

const option_spec *find_long(const std::string &name) {
    return find_option([&](const option_spec &o) { return name == o.name; });
}

const option_spec *find_short(char letter) {
    return find_option([&](const option_spec &o) { return o.letter != 0 && letter == o.letter; });
}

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
    if (*spec == nullptr || (!(*spec)->takes_value && has_value))
        return failure("unknown option \"" + arg + "\"");
    if (!(*spec)->takes_value)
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

// Puts an option's value into the request. False when it was given before.
bool store_option(const option_spec &option, const std::string &value, request *job, given *seen) {
    if (std::find(seen->names.begin(), seen->names.end(), option.name) != seen->names.end())
        return false;
    seen->names.push_back(option.name);
    option.set(value, job, seen);
    return true;
}

// The job, chosen once: --list, --join and --cart each name theirs (with
// --list or --join, --cart names what they read).
mode job_of(const given &seen) {
    if (seen.list)
        return mode::list;
    if (seen.join)
        return mode::join;
    return seen.cart ? mode::cart : mode::split;
}

// Whether --cart goes with the other options; else what is wrong.
outcome check_cart(const request &job, const given &seen) {
    if (seen.cart && (seen.list || seen.join)) {
        if (!job.input.empty() || seen.disk || job.has_name || seen.base || job.image || seen.load)
            return failure("--cart with --list or --join reads the cartridge alone");
        return done();
    }
    if (seen.cart && (seen.output || seen.size || job.verbose))
        return failure("--cart goes only with --name, --base, --image, --load, --strict and --disk");
    if (seen.cart && job.cart.empty())
        return failure("--cart needs a file to write");
    return done();
}

// Whether an option names "-" for a file: standard output or input
// cannot be written all or nothing, nor read back as a cartridge or disk.
struct file_option {
    const char *option;
    const std::string *value;
    const char *what;
};

outcome check_no_dash(const request &job) {
    const file_option files[] = {{"--join", &job.join, "file"},
                                 {"--cart", &job.cart, "file"},
                                 {"--output", &job.output, "folder"},
                                 {"--disk", &job.disk, "file"}};
    const file_option *const dash = std::find_if(std::begin(files), std::end(files),
                                                 [](const file_option &f) { return is_standard_input(*f.value); });
    if (dash == std::end(files))
        return done();
    return failure(std::string(dash->option) + " needs a " + dash->what + ", not \"-\" (standard input or output)");
}

// Whether the options hold together; else what is wrong with them.
outcome check_options(const request &job, const given &seen) {
    outcome dash = check_no_dash(job);
    if (!dash.ok())
        return dash;
    outcome cart = check_cart(job, seen);
    if (!cart.ok())
        return cart;
    if (seen.list && seen.join)
        return failure("--list and --join cannot be given together");
    if (seen.load && job.image)
        return failure("--load and --image cannot be given together");
    if (seen.load && seen.disk && (seen.list || seen.join || seen.cart))
        return failure("--load reads a file, not a name on a disk");
    if (seen.load && !job.more_inputs.empty())
        return failure("--load reads one input: a binary's bytes at one address");
    if (seen.list && !job.sync)
        return failure("--no-sync goes with a run that writes");
    if (seen.list && (seen.output || seen.size || job.verbose))
        return failure("--list goes only with --disk, --name, --base, --image, --load and --strict");
    if (seen.join && (seen.output || job.has_name || seen.size || job.verbose))
        return failure("--join writes one image: it goes only with --disk, --base, --image, --load");
    if (seen.join && job.join.empty())
        return failure("--join needs a file to write");
    if (seen.output && job.output.empty())
        return failure("--output needs a folder");
    if (job.has_name && job.name.empty())
        return failure("--name needs a name");
    if (seen.disk && job.disk.empty())
        return failure("--disk needs a disk image");
    if (seen.disk && seen.output)
        return failure("--disk and --output cannot be given together");
    if (seen.size && !seen.disk)
        return failure("--disk-size goes with --disk");
    disk_geometry geometry{};
    if (seen.size && !find_geometry(job.disk_size, &geometry))
        return failure("no disk size \"" + job.disk_size + "\": sectors " + disk_sizes_text() + ", sssd ... dshd");
    return done();
}

// What is wrong with a command line of `paths` paths, not one.
std::string path_count_problem(const given &seen, int paths) {
    const char *reads = seen.list ? "--list" : seen.join ? "--join" : nullptr;
    if (paths == 0 && seen.cart && seen.disk)
        return "--cart --disk needs the name of a chain on the disk";
    if (paths == 0)
        return reads != nullptr ? std::string(reads) + " needs the first file of a chain" : "no image to split";
    return std::string(reads != nullptr ? reads : "--cart") + " --disk reads one chain: give its first file only";
}

}   // namespace

namespace {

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
    const bool reads_alone = paths == 0 && ((seen.list && seen.disk) || ((seen.list || seen.join) && seen.cart));
    const bool disk_read = seen.disk && (seen.list || seen.join || seen.cart);
    if ((paths == 0 && !reads_alone) || (paths > 1 && disk_read))
        return failure(path_count_problem(seen, paths));
    return done();
}

}   // namespace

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
    if (problem->empty() && seen.base && !read_address(seen.base_text, &job->base))
        *problem = "--base needs an even address up to >FFFE, as '>A000' or A000";
    if (problem->empty() && seen.load && !read_address(seen.load_text, &job->load))
        *problem = "--load needs an even address up to >FFFE, as '>A000' or A000";
    job->has_base = seen.base;
    job->has_load = seen.load;
    if (problem->empty())
        *problem = check_options(*job, seen).detail();
    job->what = job_of(seen);
    return problem->empty() ? command::run : command::mistake;
}
