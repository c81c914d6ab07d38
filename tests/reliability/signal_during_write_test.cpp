// Signals that arrive while the image file is written. The first SIGINT, SIGTERM or SIGHUP drops the new
// file and keeps the old one (status 1, a message); a second ends the program at once, by that signal,
// and its temporary file goes with it. The program is stopped (SIGSTOP) the moment its temporary file
// appears and the signals are sent while it stands, so they land in the middle of the write.

#include "limited_program.h"
#include "reliability_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <ostream>
#include <sstream>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace reliability {

namespace {

// The files created in a folder, as they appear.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_CREATE), 0);
    }
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The name of the next file created, or nothing within `limit`.
    std::string nextCreated(std::chrono::milliseconds limit) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0)
            return "";
        alignas(inotify_event) char buffer[4096];
        if (::read(fd_, buffer, sizeof buffer) <= 0)
            return "";
        const auto* event = reinterpret_cast<const inotify_event*>(buffer);
        return event->len > 0 ? std::string(event->name) : std::string();
    }

private:
    int fd_;
};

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
    return names;
}

struct SignalCase {
    const char* name;
    std::vector<int> signals;
    bool endsAtOnce = false; // a signal whose default ends the program: it still does, files cleaned up
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name << ": signals";
    for (int number : c.signals)
        *os << ' ' << number;
}

class SignalDuringWriteTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringWriteTest, TheOldImageStaysAndNoTemporaryFileIsLeft) {
    const SignalCase& signals = GetParam();
    TempFolder folder;
    LimitedLaunch launch;
    // 25 MB written and flushed to the disk: far longer than the test needs to stop the program.
    launch.args = {"render",   "-o",   "sky.pfm",   "--width", "2048",
                   "--height", "1024", "--samples", "1",       "--quiet"};
    launch.folder = folder.path();

    // A stop that comes after the rename is no test of the write: then it is run again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        writeFile(folder / "sky.pfm", "old image");
        FolderWatch watch(folder.path());
        StartedProgram program(launch);
        const std::string temporary = watch.nextCreated(std::chrono::minutes(2));
        program.signal(SIGSTOP);
        ASSERT_THAT(temporary, StartsWith(".sky.pfm.")) << "no temporary file appeared";
        if (!std::filesystem::exists(folder / temporary) || readAll(folder / "sky.pfm") != "old image") {
            program.signal(SIGCONT);
            program.finish();
            continue;
        }
        for (int number : signals.signals)
            program.signal(number);
        program.signal(SIGCONT);
        const LimitedRun run = program.finish();

        if (signals.endsAtOnce) {
            EXPECT_EQ(run.signal, signals.signals[0]) << "status " << run.status;
        } else if (signals.signals.size() == 1) {
            EXPECT_EQ(run.signal, 0);
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.err, HasSubstr("sky.pfm: interrupted; not written, the file is as it was"));
        } else {
            // The signals arrive in the order of their numbers; the second one ends the program.
            EXPECT_EQ(run.signal, std::max(signals.signals[0], signals.signals[1]))
                << "status " << run.status;
        }
        EXPECT_EQ(readAll(folder / "sky.pfm"), "old image");
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"sky.pfm"});
        return;
    }
    FAIL() << "the program was never caught while it wrote its file";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWriteTest,
                         ::testing::Values(SignalCase{"ctrl_c", {SIGINT}}, SignalCase{"term", {SIGTERM}},
                                           SignalCase{"hangup", {SIGHUP}},
                                           SignalCase{"ctrl_c_then_term", {SIGINT, SIGTERM}},
                                           SignalCase{"hangup_then_ctrl_c", {SIGHUP, SIGINT}},
                                           SignalCase{"file_size_limit", {SIGXFSZ}, true},
                                           SignalCase{"user_signal", {SIGUSR1}, true},
                                           SignalCase{"alarm", {SIGALRM}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace reliability
