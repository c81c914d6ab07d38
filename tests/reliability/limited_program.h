#pragma once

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

struct LimitedRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A started program; the test may signal it before waiting for it.
class StartedProgram {
public:
    explicit StartedProgram(const LimitedLaunch& launch);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // Waits for the end (killing the program after `limit`, which guards against a hang).
    LimitedRun finish(std::chrono::seconds limit = std::chrono::seconds(300));

private:
    pid_t pid_ = -1;
    bool finished_ = false;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

LimitedRun runLimited(const LimitedLaunch& launch);

} // namespace reliability
