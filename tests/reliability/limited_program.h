#pragma once

#include <program_launcher.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace reliability {

// Where the program's standard output goes.
enum class OutputTarget {
    Captured,   // a file the test reads afterwards
    DevFull,    // /dev/full: every write fails with ENOSPC
    ClosedPipe, // a pipe whose reading end is closed before the program starts
};

// A run of the built program under conditions a plain launch does not set up: a limit on its address
// space, an output that fails, SIGPIPE ignored as some callers leave it, signals sent by the test.
struct LimitedLaunch {
    std::vector<std::string> args; // after the program name; the built plug-in folder is added
    std::filesystem::path folder;
    std::optional<unsigned long long> addressSpaceBytes; // RLIMIT_AS
    std::optional<unsigned long long> fileSizeBytes;     // RLIMIT_FSIZE, with SIGXFSZ ignored
    OutputTarget output = OutputTarget::Captured;
    bool errorsToDevFull = false;
    bool ignoreSigpipe = false;
};

using LimitedRun = testsupport::ProgramRun;

// A started program; the test may signal it before waiting for it.
class StartedProgram {
public:
    explicit StartedProgram(const LimitedLaunch& launch);

    pid_t pid() const { return program_.pid(); }
    void signal(int number) const { program_.signal(number); }
    // Waits for the end (killing the program after `limit`, which guards against a hang).
    LimitedRun finish(std::chrono::seconds limit = std::chrono::seconds(300)) {
        return program_.finish(limit);
    }

private:
    testsupport::RunningProgram program_;
};

LimitedRun runLimited(const LimitedLaunch& launch);

} // namespace reliability
