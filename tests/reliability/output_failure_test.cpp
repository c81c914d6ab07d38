// Results that cannot be delivered fail the command: a full disk (/dev/full), a pipe nobody reads, a file
// larger than the system allows. The program says so on stderr and exits with 1 (with SIGPIPE at its
// default a closed pipe ends it by that signal, as any program); a file it could not write leaves the
// old one and no temporary file.

#include "limited_program.h"
#include "reliability_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

using ::testing::HasSubstr;

namespace reliability {

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFailure, AResultThatCannotBeWrittenFailsTheCommand) {
    TempFolder folder;
    writeFile(folder / "doc.json", R"({"layers": [{}, {"mode": "single_star"}]})");
    const std::vector<std::vector<std::string>> commands = {
        {"sample", "doc.json", "0.5", "0.5"},
        {"describe", "doc.json"},
        {"describe", "doc.json", "--json"},
        {"press", "doc.json", "about"},
        {"--help"},
    };
    for (const auto& args : commands) {
        const std::string name = args[0] + (args.size() > 2 ? " " + args[2] : "");
        LimitedLaunch launch;
        launch.args = args;
        launch.folder = folder.path();

        const LimitedRun delivered = runLimited(launch);
        EXPECT_EQ(delivered.status, 0) << name << ": " << delivered.err;
        EXPECT_FALSE(delivered.out.empty()) << name;

        launch.output = OutputTarget::DevFull;
        const LimitedRun full = runLimited(launch);
        EXPECT_EQ(full.status, 1) << name;
        EXPECT_THAT(full.err, HasSubstr("cannot write the output: No space left on device")) << name;

        launch.output = OutputTarget::ClosedPipe;
        launch.ignoreSigpipe = true;
        const LimitedRun broken = runLimited(launch);
        EXPECT_EQ(broken.status, 1) << name;
        EXPECT_THAT(broken.err, HasSubstr("cannot write the output: Broken pipe")) << name;

        launch.ignoreSigpipe = false;
        const LimitedRun piped = runLimited(launch);
        EXPECT_EQ(piped.signal, SIGPIPE) << name << ": status " << piped.status;
    }
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"doc.json"});
}

TEST(OutputFailure, AMessageThatCannotBeWrittenFailsTheCommand) {
    TempFolder folder;
    writeFile(folder / "doc.json", "{}");
    writeFile(folder / "bad.json", R"({"grade_gamma": "high"})");
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"sample", "doc.json", "0.5", "0.5", "--verbose"}, // its render-end line
             std::vector<std::string>{"describe", "bad.json"},                          // its error
         }) {
        LimitedLaunch launch;
        launch.args = args;
        launch.folder = folder.path();
        launch.errorsToDevFull = true;
        EXPECT_EQ(runLimited(launch).status, 1) << args[1];
    }
}

// Every way out of a failed write removes the temporary file: here the system refuses to let a file
// grow beyond a size.
TEST(OutputFailure, AFileTooLargeForTheSystemLeavesTheOldOne) {
    TempFolder folder;
    writeFile(folder / "sky.pfm", "old image");
    std::string layers = "{\"layers\": [{}";
    for (int i = 1; i < 20; ++i)
        layers += ", {}";
    writeFile(folder / "doc.json", layers + "]}");
    LimitedLaunch save;
    save.args = {"set", "doc.json", "grade_gamma=2"};
    save.folder = folder.path();
    ASSERT_EQ(runLimited(save).status, 0);
    const std::string document = readAll(folder / "doc.json");

    const struct {
        std::vector<std::string> args;
        const char* file;
        std::string old;
    } writes[] = {
        {{"render", "-o", "sky.pfm", "--width", "256", "--height", "256", "--quiet"}, "sky.pfm", "old image"},
        {{"press", "doc.json", "add-layer"}, "doc.json", document},
    };
    for (const auto& write : writes) {
        LimitedLaunch launch;
        launch.args = write.args;
        launch.folder = folder.path();
        launch.fileSizeBytes = document.size() + 100;
        const LimitedRun run = runLimited(launch);
        EXPECT_EQ(run.status, 1) << write.file;
        EXPECT_THAT(run.err, HasSubstr(std::string(write.file) + ": cannot write: File too large"));
        EXPECT_EQ(readAll(folder / write.file), write.old);
    }
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"doc.json", "sky.pfm"}));
}

} // namespace

} // namespace reliability
