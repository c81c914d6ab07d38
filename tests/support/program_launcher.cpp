/*
 * Runs a program as a child process on Linux and gathers its exit status, ending signal and output
 * for a test. The constructor prepares paths, arguments and any pipe before the fork; the child
 * then applies limits, signal handling and descriptors and execs, while the parent keeps the pid.
 * Output travels through two temporary files, which finish() reads and deletes once the child is
 * reaped. pid_ and finished_ guard signalling and waiting, so finish() yields a result just once;
 * launch() chains these steps.
 */
#include "program_launcher.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A file that can't be opened gives an empty string, and a failed removal is ignored.
std::string takeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text.str();
}

// A bare program name found in PATH, before the fork: the child may only make async-signal-safe calls.
std::string resolve(const std::filesystem::path& program) {
    const std::string name = program.string();
    // A name with a slash skips the search; if relative, execv resolves it after the child's
    // chdir.
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".",
        // then /bin.
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return name;
}

// Borrows the parent's strings, which must be built before the fork and stay alive until it.
struct ChildSetup {
    const Launch& launch;
    const char* program;
    char* const* argv;
    const char* outFile;
    const char* errFile;
    int pipeWriteEnd;
};

// Only async-signal-safe calls between fork and exec: the test process may run threads.
[[noreturn]] void execChild(const ChildSetup& c) {
    // Limits set here survive the exec. A setup step that fails exits with 126 and a failed exec
    // with 127, which finish() reports like the program's own exit status.
    if (c.launch.addressSpaceBytes) {
        const rlimit limit{*c.launch.addressSpaceBytes, *c.launch.addressSpaceBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(126);
    }
    // The limit also covers the temporary files that hold kept output and errors.
    if (c.launch.fileSizeBytes) {
        // A write beyond the limit then fails with EFBIG instead of ending the program.
        const rlimit limit{*c.launch.fileSizeBytes, *c.launch.fileSizeBytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
        ::signal(SIGXFSZ, SIG_IGN);
    }
    ::signal(SIGPIPE, c.launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (!c.launch.folder.empty() && ::chdir(c.launch.folder.c_str()) != 0)
        ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    int out = -1;
    switch (c.launch.output) {
    case Output::Kept:
        out = ::open(c.outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Output::Discarded:
        out = ::open("/dev/null", O_WRONLY);
        break;
    case Output::DevFull:
        out = ::open("/dev/full", O_WRONLY);
        break;
    case Output::ClosedPipe:
        // The pipe end is close-on-exec, but the copy dup2 makes is not, so standard output stays
        // open in the program.
        out = c.pipeWriteEnd;
        break;
    }
    const int err = c.launch.errorsToDevFull ? ::open("/dev/full", O_WRONLY)
                                             : ::open(c.errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(126);
    ::execv(c.program, c.argv);
    ::_exit(127);
}

} // namespace

RunningProgram::RunningProgram(const Launch& launch)
    : keepOutput_(launch.output == Output::Kept), keepErrors_(!launch.errorsToDevFull) {
    // Process id and counter keep names apart, even between threads: the third launch of process
    // 4211 gets "nightdust-launch-4211-2-out".
    static std::atomic<int> counter{0};
    const std::string stem =
        (std::filesystem::temp_directory_path() /
         ("nightdust-launch-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1))))
            .string();
    outFile_ = stem + "-out";
    errFile_ = stem + "-err";

    const std::string program = resolve(launch.program);
    // The program sees its name as the caller wrote it, not the path found in PATH.
    std::vector<std::string> args{launch.program.string()};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    // Points into the strings of args, so args must not change from here until the fork.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = outFile_.string();
    const std::string errPath = errFile_.string();

    int pipeEnds[2] = {-1, -1};
    if (launch.output == Output::ClosedPipe) {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        // Nobody will ever read: a write to the pipe fails with EPIPE (or raises SIGPIPE).
        ::close(pipeEnds[0]);
    }
    pid_ = ::fork();
    if (pid_ == 0)
        execChild({launch, program.c_str(), argv.data(), outPath.c_str(), errPath.c_str(), pipeEnds[1]});
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
}

// Waiting after the kill leaves no zombie. Files already taken by finish() or never created are no
// error here.
RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !finished_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(outFile_, ec);
    std::filesystem::remove(errFile_, ec);
}

void RunningProgram::signal(int number) const {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !finished_)
        ::kill(pid_, number);
}

// Counts the entries of /proc/<pid>/task, one per thread. If that folder can't be opened, the
// answer is false.
bool RunningProgram::threaded() const {
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    const auto count = std::distance(std::filesystem::directory_iterator(tasks, ec), {});
    return !ec && count > 1;
}

// The limit counts from this call, not from the program's start. A second call returns a default
// result with started false.
ProgramRun RunningProgram::finish(std::chrono::seconds limit) {
    ProgramRun run;
    if (pid_ <= 0 || finished_)
        return run;
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Often at first, as most test runs end within milliseconds.
    auto pause = std::chrono::milliseconds(1);
    // WNOHANG returns 0 while the child runs, so this polls with pauses of 1, 2, 4, 8, 16 and then
    // 20 ms.
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, std::chrono::milliseconds(20));
    }
    finished_ = true;
    // After a death by signal status stays -1; a timeout typically shows as signal 9.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    if (keepOutput_)
        run.out = takeFile(outFile_);
    if (keepErrors_)
        run.err = takeFile(errFile_);
    return run;
}

ProgramRun launch(const Launch& launch) {
    RunningProgram program(launch);
    if (!program.started())
        return {};
    if (launch.interruptOnceThreaded) {
        // Until its threads run or it ends, at most a minute.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        bool ended = false;
        // When the minute runs out without a second thread, the interrupt is still sent.
        while (!program.threaded() && std::chrono::steady_clock::now() < giveUp) {
            // Zeroed because waitid also returns 0 when nothing has ended yet; a matching si_pid
            // tells the two apart.
            siginfo_t info{};
            // Looked at, not reaped: finish() does that.
            if ((ended = ::waitid(P_PID, static_cast<id_t>(program.pid()), &info,
                                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid == program.pid()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            std::this_thread::sleep_for(*launch.interruptOnceThreaded);
            program.signal(SIGINT);
        }
    }
    return program.finish(launch.timeLimit);
}

} // namespace testsupport
