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
        std::string line;
    } cases[] = {
        // Four names and the count would take 82 columns.
        {"as many as 80 columns hold", "a.obj", many,
         "Object code \"a.obj\": unresolved: \"N00001\", \"N00002\", \"N00003\" and 17 more\n"},
        {"all fit", "a.obj", "ONE\nTWO", "Object code \"a.obj\": unresolved: \"ONE\", \"TWO\"\n"},
        {"one name", "a.obj", "MYSUB", "Object code \"a.obj\": unresolved: \"MYSUB\"\n"},
        {"the rest counted", long_path, "AAAAAA\nBBBBBB\nCCCCCC",
         "Object code \"" + long_path + "\": unresolved: \"AAAAAA\" and 2 more\n"},
        // A byte a terminal cannot show takes four columns (\x1B): the
        // names that fit are counted after it is escaped.
        {"escaped bytes measured as shown", std::string(40, 'q') + "\x1b\x1b\x1b", "AAAAAA\nBBBBBB",
         "Object code \"" + std::string(40, 'q') + "\\x1B\\x1B\\x1B\": unresolved: \"AAAAAA\" and 1 more\n"},
        {"at least one name however long the path", std::string(90, 'r'), "AAAAAA\nBBBBBB",
         "Object code \"" + std::string(90, 'r') + "\": unresolved: \"AAAAAA\" and 1 more\n"},
    };
    for (const auto &c : cases) {
        const std::string line = message(outcome{says::unresolved, c.path, c.names});
        EXPECT_EQ(line, c.line) << c.what;
    }
}

}   // namespace
