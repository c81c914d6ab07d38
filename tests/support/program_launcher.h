#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How to run a program for a test. Its input is empty; its error output is always kept.
struct Launch {
    std::filesystem::path program; // a path, or a bare name looked up in PATH
    std::vector<std::string> args;
    std::filesystem::path folder; // where it runs; empty: this process's folder
    bool keepOutput = true;       // its standard output, or nothing
    // SIGINT this long after the program first runs more than one thread (its render threads).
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

// Runs the program and waits for it to end.
ProgramRun launch(const Launch& launch);

} // namespace testsupport
