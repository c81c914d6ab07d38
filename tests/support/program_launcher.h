#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// Where a launched program's standard output goes.
enum class Output {
    Kept,       // into ProgramRun::out
    Discarded,  // /dev/null
    DevFull,    // /dev/full: every write fails with ENOSPC
    ClosedPipe, // a pipe whose reading end is closed before the program starts
};

// How to run a program for a test. Its input is empty.
struct Launch {
    std::filesystem::path program; // a path, or a bare name looked up in PATH
    std::vector<std::string> args;
    std::filesystem::path folder; // where it runs; empty: this process's folder
    Output output = Output::Kept;
    bool errorsToDevFull = false; // its error output to /dev/full instead of into ProgramRun::err
    std::optional<unsigned long long> addressSpaceBytes; // RLIMIT_AS
    std::optional<unsigned long long> fileSizeBytes;     // RLIMIT_FSIZE, with SIGXFSZ ignored
    bool ignoreSigpipe = false;                          // as some callers leave it
    // For launch(): SIGINT this long after the program first runs more than one thread (its render
    // threads).
    std::optional<std::chrono::milliseconds> interruptOnceThreaded;
    // A guard against a hang, not a speed check: beyond it the program is killed (SIGKILL).
    std::chrono::seconds timeLimit{std::chrono::minutes(5)};
};

struct ProgramRun {
    bool started = false;
    int status = -1; // exit status, or -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A started program, for a test that acts on it while it runs. A program still running when this goes
// is killed.
class RunningProgram {
public:
    explicit RunningProgram(const Launch& launch);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // Whether it runs more than one thread by now.
    bool threaded() const;
    // Waits for its end, killing it after `limit`.
    ProgramRun finish(std::chrono::seconds limit);

private:
    pid_t pid_ = -1;
    bool finished_ = false;
    bool keepOutput_ = false;
    bool keepErrors_ = false;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

// Runs the program and waits for it to end (interrupting it once, when the launch asks so).
ProgramRun launch(const Launch& launch);

} // namespace testsupport
