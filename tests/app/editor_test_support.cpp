/*
 * Starts the program's editor as a child process and talks to it over HTTP on the loopback
 * address. The constructor spawns it, waits for the URL it prints as its first line, and takes the
 * port and token from there; the client behind every request is built from those two, so requests
 * need a constructor that got that far. Errors go to a temporary file that lives as long as the
 * object. Two free functions work on raw sockets instead, for tests that write their own bytes.
 */
#include "editor_test_support.h"

#include "app_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace apptest {

namespace {

// The first line a program writes to the pipe, waiting at most `limit`.
std::string firstLine(int fd, std::chrono::seconds limit) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd poller{fd, POLLIN, 0};
        // Short waits let the loop recheck the deadline. A closed pipe also ends the wait, and the
        // read then returns 0, so a program that dies early does not cost the whole limit.
        if (::poll(&poller, 1, 100) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

} // namespace

EditorProcess::EditorProcess(const std::filesystem::path& folder, const std::string& scene,
                             std::vector<std::string> extraArgs, bool openBrowser) {
    static int counter = 0;
    // The process id keeps parallel test programs apart, the counter several editors within one.
    errorFile_ =
        std::filesystem::temp_directory_path() /
        ("nightdust-editor-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".err");
    std::vector<std::string> args{programPath().string(), "edit",      scene,
                                  "--no-browser",         "--plugins", pluginFolder().string()};
    // Index 3 is "--no-browser", after the program, "edit" and the scene, so this must run before
    // anything is inserted ahead of it.
    if (openBrowser)
        args.erase(args.begin() + 3);
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers lead into the strings of args, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 makes as
    // its stdout. With the parent's write end closed too, the child's exit shows up as end of
    // file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program runs in the scene's folder, as a user would start it there.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        // Keeps stop() from signalling or waiting for a process that never started.
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << args[0];
        return;
    }
    url_ = firstLine(pipeFds[0], std::chrono::seconds(60));
    ::close(pipeFds[0]);
    const std::string prefix = "http://127.0.0.1:";
    const std::size_t slash = url_.find("/?token=");
    if (url_.rfind(prefix, 0) != 0 || slash == std::string::npos) {
        ADD_FAILURE() << "first line is not the URL: '" << url_ << "'; stderr: " << errors();
        return;
    }
    port_ = std::stoi(url_.substr(prefix.size(), slash - prefix.size()));
    token_ = url_.substr(slash + 8);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(std::chrono::seconds(120));
    // Reads token_, so it has to follow that assignment.
    client_->set_default_headers(tokenHeader());
}

EditorProcess::~EditorProcess() {
    // The child is ended and reaped before its error file is removed.
    stop();
    std::error_code ec;
    std::filesystem::remove(errorFile_, ec);
}

std::string EditorProcess::errors() const {
    return readFile(errorFile_);
}

int EditorProcess::stop() {
    // Makes a second call harmless, as when the destructor follows an explicit stop(). It also
    // keeps -1 away from kill, where it would mean every process the user may signal.
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

httplib::Result EditorProcess::get(const std::string& path) {
    return client_->Get(path.c_str());
}

httplib::Result EditorProcess::post(const std::string& path, const nlohmann::json& body) {
    return client_->Post(path.c_str(), body.dump(), "application/json");
}

nlohmann::json EditorProcess::json(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no answer";
        return nullptr;
    }
    // With exceptions off, bad input gives a discarded value, which is reported below as a test
    // failure.
    nlohmann::json parsed = nlohmann::json::parse(result->body, nullptr, false);
    if (parsed.is_discarded()) {
        ADD_FAILURE() << "not JSON: " << result->body;
        return nullptr;
    }
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    return parsed;
}

nlohmann::json EditorProcess::panel() {
    const httplib::Result result = get("/api/panel");
    EXPECT_TRUE(result && result->status == 200);
    return json(result);
}

nlohmann::json EditorProcess::state() {
    const httplib::Result result = get("/api/state");
    EXPECT_TRUE(result && result->status == 200);
    return json(result);
}

httplib::Result EditorProcess::set(const std::string& key, const nlohmann::json& value) {
    // The JSON library turns a list of pairs that each start with a string into an object, here
    // with the members "key" and "value".
    return post("/api/set", {{"key", key}, {"value", value}});
}

// The caller owns the returned descriptor and closes it.
int connectedSocket(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

std::string answerOn(int fd, std::chrono::milliseconds limit) {
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Complete once the header's blank line and as many body bytes as Content-Length names are
    // there. With the blank line at 34 and a length of 2, that is 34 + 4 + 2 = 40 bytes. Without
    // that header it stays false, and reading goes on until the connection closes or time runs
    // out.
    const auto whole = [&answer] {
        const std::size_t head = answer.find("\r\n\r\n");
        const std::size_t length = answer.find("Content-Length: ");
        return head != std::string::npos && length != std::string::npos &&
               answer.size() >= head + 4 + std::stoul(answer.substr(length + 16));
    };
    char buffer[4096];
    while (!whole() && std::chrono::steady_clock::now() < end) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, 50) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
}

} // namespace apptest
