#include "program_launcher.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

std::string takeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text.str();
}

// Whether the process runs more than one thread.
bool threaded(pid_t pid) {
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    const auto count = std::distance(std::filesystem::directory_iterator(tasks, ec), {});
    return !ec && count > 1;
}

// Reaps the child if it has ended.
bool ended(pid_t pid, int& status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Waits for the child to end until `deadline`; false if it still runs then. Polls often at first, as
// most test runs end within milliseconds.
bool waitUntil(pid_t pid, int& status, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ended(pid, status))
            return true;
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, std::chrono::milliseconds(20));
    }
    return ended(pid, status);
}

} // namespace

ProgramRun launch(const Launch& launch) {
    static std::atomic<int> counter{0};
    const std::filesystem::path stem =
        std::filesystem::temp_directory_path() /
        ("nightdust-launch-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    const std::filesystem::path outFile = stem.string() + "-out";
    const std::filesystem::path errFile = stem.string() + "-err";

    std::vector<std::string> argv{launch.program.string()};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (launch.keepOutput)
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!launch.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
    pid_t pid = 0;
    // A bare name is looked up in PATH, a path is taken as it is.
    const int spawned = posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ProgramRun run;
    if (spawned != 0) {
        takeFile(outFile);
        takeFile(errFile);
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + launch.timeLimit;
    int status = 0;
    bool reaped = false;
    if (launch.interruptOnceThreaded) {
        const auto giveUp = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::minutes(1));
        while (!threaded(pid) && std::chrono::steady_clock::now() < giveUp) {
            if ((reaped = ended(pid, status)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!reaped) {
            std::this_thread::sleep_for(*launch.interruptOnceThreaded);
            ::kill(pid, SIGINT);
        }
    }
    if (!reaped && !waitUntil(pid, status, deadline)) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    if (launch.keepOutput)
        run.out = takeFile(outFile);
    run.err = takeFile(errFile);
    return run;
}

} // namespace testsupport
