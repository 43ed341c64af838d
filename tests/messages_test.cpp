// The messages themselves, in process: a line fitted to 80 columns is
// measured as the terminal shows it.
#include <gtest/gtest.h>

#include <string>

#include "messages.h"
#include "outcome.h"

namespace {

TEST(Messages, UnresolvedNamesFitOneLine) {
    const std::string long_path(50, 'p');
    std::string many;   // N00001 ... N00020
    for (int k = 1; k <= 20; ++k)
        many += (k == 1 ? "" : "\n") + std::string("N000") + static_cast<char>('0' + k / 10) +
                static_cast<char>('0' + k % 10);
    const struct {
        const char *what;
        std::string path;
        std::string names;   // one a line, as the linker gives them
        bool utilities;
        std::string line;
    } cases[] = {
        // Four names and the count would take 82 columns.
        {"as many as 80 columns hold", "a.obj", many, false,
         "Object code \"a.obj\": unresolved: \"N00001\", \"N00002\", \"N00003\" and 17 more\n"},
        {"all fit", "a.obj", "ONE\nTWO", false, "Object code \"a.obj\": unresolved: \"ONE\", \"TWO\"\n"},
        {"one name and the hint", "a.obj", "VSBW", true,
         "Object code \"a.obj\": unresolved: \"VSBW\" (no E/A utilities)\n"},
        {"the rest counted", long_path, "AAAAAA\nBBBBBB\nCCCCCC", false,
         "Object code \"" + long_path + "\": unresolved: \"AAAAAA\" and 2 more\n"},
        {"the hint gives way to a name", long_path + "pp", "VSBW", true,
         "Object code \"" + long_path + "pp\": unresolved: \"VSBW\"\n"},
        // A byte a terminal cannot show takes four columns (\x1B): the
        // names that fit are counted after it is escaped.
        {"escaped bytes measured as shown", std::string(40, 'q') + "\x1b\x1b\x1b", "AAAAAA\nBBBBBB", false,
         "Object code \"" + std::string(40, 'q') + "\\x1B\\x1B\\x1B\": unresolved: \"AAAAAA\" and 1 more\n"},
        {"at least one name however long the path", std::string(90, 'r'), "AAAAAA\nBBBBBB", true,
         "Object code \"" + std::string(90, 'r') + "\": unresolved: \"AAAAAA\" and 1 more\n"},
    };
    for (const auto &c : cases) {
        const std::string line = message(outcome{says::unresolved, c.path, c.names, c.utilities ? "utilities" : ""});
        EXPECT_EQ(line, c.line) << c.what;
    }
}

}   // namespace
