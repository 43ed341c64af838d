#include "cli.h"

#include <algorithm>
#include <iterator>

#include "disk_image.h"

namespace {

struct option_spec {
    const char *name;    // long form, without "--"
    char letter;         // short form, or 0
};

const option_spec options[] = {
    {"output", 'o'}, {"name", 'n'}, {"disk", 'd'}, {"disk-size", 0},
};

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

}  // namespace

command parse_command_line(int argc, const char *const *argv, request *job, std::string *problem) {
    problem->clear();
    bool any_option = false;
    bool options_ended = false;
    int paths = 0;
    bool has_output = false, has_disk = false, has_size = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (paths++ == 0)
                job->input = arg;
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            any_option = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return command::help;
        if (arg == "--version")
            return command::version;
        any_option = true;
        // --opt VALUE, --opt=VALUE, -o VALUE, -oVALUE.
        const option_spec *spec = nullptr;
        std::string value;
        bool has_value = false;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            spec = find_long(arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                has_value = true;
            }
        } else {
            spec = find_short(arg[1]);
            if (arg.size() > 2) {
                value = arg.substr(2);
                has_value = true;
            }
        }
        if (spec == nullptr) {
            *problem = "unknown option \"" + arg + "\"";
            return command::mistake;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                *problem = "option \"" + arg + "\" needs a value";
                return command::mistake;
            }
            value = argv[++i];
        }
        const std::string name = spec->name;
        bool twice = false;
        if (name == "output") {
            twice = has_output;
            has_output = true;
            job->output = value;
        } else if (name == "name") {
            twice = job->has_name;
            job->has_name = true;
            job->name = value;
        } else if (name == "disk") {
            twice = has_disk;
            has_disk = true;
            job->disk = value;
        } else {
            twice = has_size;
            has_size = true;
            job->disk_size = value;
        }
        if (twice) {
            *problem = "option \"--" + name + "\" given twice";
            return command::mistake;
        }
    }
    if (paths != 1)
        return any_option ? command::mistake : command::usage;
    if (has_output && job->output.empty()) {
        *problem = "--output needs a folder";
        return command::mistake;
    }
    if (has_disk && job->disk.empty()) {
        *problem = "--disk needs a disk image";
        return command::mistake;
    }
    if (has_disk && has_output) {
        *problem = "--disk and --output cannot be given together";
        return command::mistake;
    }
    if (has_size && !has_disk) {
        *problem = "--disk-size goes with --disk";
        return command::mistake;
    }
    disk_geometry geometry{};
    if (has_size && !find_geometry(job->disk_size, &geometry)) {
        *problem = "unknown disk size \"" + job->disk_size + "\" (sssd, dssd, ssdd, dsdd16, dsdd, dshd)";
        return command::mistake;
    }
    return command::run;
}
