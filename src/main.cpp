// pagesaw: cuts an Editor/Assembler option 5 program image into a chain
// of EA5 program files behind TIFILES headers, ready for a TI-99/4A disk.

#include <cstdio>
#include <cstring>
#include <string>

#include "pagesaw.h"

#ifndef PAGESAW_VERSION
#define PAGESAW_VERSION "0.0.0"
#endif

static const char usage[] = "Usage:\npagesaw <ea5_file>\n";

static const char help[] =
    "\n"
    "Cuts an Editor/Assembler option 5 program image into a chain of EA5\n"
    "program files of at most 8192 bytes, each behind a 128-byte TIFILES\n"
    "header, for the E/A cartridge to load from disk. The files go to the\n"
    "image's folder and are named after it: game.ea5 gives GAME, GAMF, GAMG.\n"
    "Files already standing at those names are replaced.\n"
    "\n"
    "Exit status: 0 when the whole chain is written; 1 when nothing is\n"
    "written, with a one-line message saying why.\n";

static bool print(const char *text, size_t length) {
    const bool ok = std::fwrite(text, 1, length, stdout) == length;
    return std::fflush(stdout) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        const std::string text = std::string(usage) + help;
        return print(text.data(), text.size()) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        static const char version[] = "pagesaw " PAGESAW_VERSION "\n";
        return print(version, sizeof version - 1) ? 0 : 1;
    }
    if (argc != 2) {
        print(usage, sizeof usage - 1);
        return 1;
    }
    const outcome result = split(argv[1]);
    if (result.what == status::done)
        return 0;
    const std::string text = message(result);
    print(text.data(), text.size());
    return 1;
}
