// The README's "Make a skybox for your engine" recipe, run as a reader runs it: every command succeeds
// without a warning, so the values it shows stay in the units and ranges the program takes.

#include "app_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The commands of one ```sh block as argument lists: words split at blanks, '...' quoting (across
// lines too), a `#` outside quotes starting a comment to the line's end.
void addCommands(const std::string& text, std::vector<std::vector<std::string>>& commands) {
    std::vector<std::string> command;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                word += c;
        } else if (c == '#' && !inWord) {
            i = std::min(text.find('\n', i), text.size()) - 1;
        } else if (c == '\'') {
            quoted = inWord = true;
        } else if (c != ' ' && c != '\n') {
            word += c;
            inWord = true;
        } else {
            if (inWord)
                command.push_back(word);
            word.clear();
            inWord = false;
            if (c == '\n' && !command.empty()) {
                commands.push_back(command);
                command.clear();
            }
        }
    }
}

std::vector<std::vector<std::string>> recipeCommands(const std::string& readme) {
    std::vector<std::vector<std::string>> commands;
    const std::size_t start = readme.find("## Make a skybox for your engine");
    if (start == std::string::npos)
        return commands;
    const std::string section = readme.substr(start, readme.find("\n## ", start) - start);
    const std::string open = "```sh\n";
    for (std::size_t block = section.find(open); block != std::string::npos;
         block = section.find(open, block + 1)) {
        const std::size_t from = block + open.size();
        addCommands(section.substr(from, section.find("```", from) - from), commands);
    }
    return commands;
}

TEST(ReadmeRecipeTest, EveryCommandRunsWithoutAWarning) {
    const std::string readme = readFile(std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "README.md");
    const std::vector<std::vector<std::string>> commands = recipeCommands(readme);
    ASSERT_GE(commands.size(), 10u) << "the recipe's commands were not found";
    TempFolder folder;
    for (std::vector<std::string> args : commands) {
        ASSERT_EQ(args.at(0), "build/nightdust");
        args.erase(args.begin());
        std::string shown = "nightdust";
        for (const std::string& arg : args)
            shown += ' ' + arg;
        SCOPED_TRACE(shown);
        // The editor waits for its browser; its edits go through `set`, run above.
        if (args.at(0) == "edit")
            continue;
        // Images a 64th as wide and as high, in the same proportions: the pixel count warns of nothing.
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i - 1] == "--width" || args[i - 1] == "--height" || args[i - 1] == "--face-size")
                args[i] = std::to_string(std::stoi(args[i]) / 64);
        const apptest::RunResult run = runProgram(args, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, Not(HasSubstr("warning"))) << run.err;
    }
}

} // namespace
