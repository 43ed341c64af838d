// pagesaw: cuts an Editor/Assembler option 5 program image into a chain
// of EA5 program files behind TIFILES headers, ready for a TI-99/4A disk.

#include <cstdio>
#include <new>
#include <string>

#include "cli.h"
#include "messages.h"
#include "naming.h"
#include "pagesaw.h"

#ifndef PAGESAW_VERSION
#define PAGESAW_VERSION "0.0.0"
#endif

static const char usage[] = "Usage:\npagesaw <ea5_file>\n";
static const char help[] = "\n"
                           "Cuts an Editor/Assembler option 5 program image into a chain of EA5\n"
                           "program files of at most 8192 bytes, each behind a 128-byte TIFILES\n"
                           "header, for the E/A cartridge to load from disk. The files go to the\n"
                           "image's folder and are named after it: game.ea5 gives GAME, GAMF, GAMG.\n"
                           "Files already standing at those names are replaced.\n"
                           "\n"
                           "An INPUT is an image (raw or behind a TIFILES header), E/A object code\n"
                           "(text or compressed, as an assembler writes it), a C program as its\n"
                           "linker writes it (an ELF executable), or the first file of a chain;\n"
                           "several make one program, each at its own addresses. \"-\" is standard\n"
                           "input. Text and disk images are refused for what they are.\n"
                           "\n"
                           "Options:\n";

// After the options.
static const char exit_help[] = "\n"
                                "Exit status: 0 when the whole chain is written (warnings, on standard\n"
                                "error, change nothing unless --strict), when --list finds a chain that\n"
                                "loads, when --join writes its image or --cart its cartridge; 1\n"
                                "otherwise, with a one-line message saying why (--list: with the\n"
                                "listing).\n";

static bool print(const std::string &text) {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && ok;
}

int main(int argc, char **argv) {
    // Each message goes out in one write, and needs no buffer: a run out
    // of memory can still say so.
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
    (void)std::setvbuf(stderr, nullptr, _IONBF, 0);
    try {
        request job;
        std::string problem;
        switch (parse_command_line(argc, argv, &job, &problem)) {
        case command::help:
            return print(std::string(usage) + usage_lines() + help + option_help() + exit_help) ? 0 : 1;
        case command::version:
            return print("pagesaw " PAGESAW_VERSION "\n") ? 0 : 1;
        case command::usage:
            print(std::string(usage) + usage_lines());
            return 1;
        case command::mistake:
            // The words come from the command line: bytes a terminal cannot
            // show are said as \xHH, as in every message.
            print((problem.empty() ? "" : "pagesaw: " + escaped(problem) + "\n") + usage + usage_lines());
            return 1;
        case command::run:
            break;
        }
        job_result said;
        const outcome result = run_job(job, &said);
        const std::string warning = warning_line(said.warnings);
        if (!warning.empty())
            (void)std::fwrite(warning.data(), 1, warning.size(), stderr);
        // Every byte printed is checked: a listing that did not reach
        // standard output (a full disk, a closed descriptor) is a failure.
        if (!said.listing.empty() && !print(escaped_lines(said.listing))) {
            const bool written = result.ok() && job.what != mode::list;
            (void)std::fputs(unprinted_listing_line(written).c_str(), stderr);
            return 1;
        }
        if (result.ok())
            return 0;
        print(message(result));
        return 1;
    } catch (const std::bad_alloc &) {
        print(message({status::out_of_memory}));
        return 1;
    }
}
