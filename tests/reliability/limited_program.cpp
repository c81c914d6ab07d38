#include "limited_program.h"

#include "reliability_support.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reliability {

namespace {

std::string takeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text.str();
}

// Only async-signal-safe calls between fork and exec: the test process may run threads.
[[noreturn]] void execChild(const LimitedLaunch& launch, char* const* argv, const char* outFile,
                            const char* errFile, int pipeWriteEnd) {
    if (launch.addressSpaceBytes) {
        const rlimit limit{*launch.addressSpaceBytes, *launch.addressSpaceBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(126);
    }
    if (launch.fileSizeBytes) {
        // A write beyond the limit then fails with EFBIG instead of ending the program.
        const rlimit limit{*launch.fileSizeBytes, *launch.fileSizeBytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
        ::signal(SIGXFSZ, SIG_IGN);
    }
    ::signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0)
        ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    int out = -1;
    switch (launch.output) {
    case OutputTarget::Captured:
        out = ::open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case OutputTarget::DevFull:
        out = ::open("/dev/full", O_WRONLY);
        break;
    case OutputTarget::ClosedPipe:
        out = pipeWriteEnd;
        break;
    }
    const int err = launch.errorsToDevFull ? ::open("/dev/full", O_WRONLY)
                                           : ::open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(126);
    ::execv(argv[0], argv);
    ::_exit(127);
}

} // namespace

StartedProgram::StartedProgram(const LimitedLaunch& launch) {
    static std::atomic<int> counter{0};
    const std::string stem =
        (std::filesystem::temp_directory_path() /
         ("nightdust-limited-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1))))
            .string();
    outFile_ = stem + "-out";
    errFile_ = stem + "-err";

    std::vector<std::string> args{programPath().string()};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    args.push_back("--plugins");
    args.push_back(pluginFolder().string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = outFile_.string();
    const std::string errPath = errFile_.string();

    int pipeEnds[2] = {-1, -1};
    if (launch.output == OutputTarget::ClosedPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // Nobody will ever read: a write to the pipe fails with EPIPE (or raises SIGPIPE).
    if (pipeEnds[0] >= 0)
        ::close(pipeEnds[0]);
    pid_ = ::fork();
    if (pid_ == 0)
        execChild(launch, argv.data(), outPath.c_str(), errPath.c_str(), pipeEnds[1]);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
}

StartedProgram::~StartedProgram() {
    if (pid_ > 0 && !finished_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(outFile_, ec);
    std::filesystem::remove(errFile_, ec);
}

void StartedProgram::signal(int number) const {
    if (pid_ > 0)
        ::kill(pid_, number);
}

LimitedRun StartedProgram::finish(std::chrono::seconds limit) {
    LimitedRun run;
    if (pid_ <= 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    finished_ = true;
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    run.out = takeFile(outFile_);
    run.err = takeFile(errFile_);
    return run;
}

LimitedRun runLimited(const LimitedLaunch& launch) {
    StartedProgram program(launch);
    return program.finish();
}

} // namespace reliability
