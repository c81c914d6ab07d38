#include "editor_command.h"

#include "access_token.h"
#include "app_errors.h"
#include "console_log.h"
#include "editor_document.h"
#include "editor_server.h"
#include "host_session.h"
#include "interrupt.h"
#include "message_text.h"
#include "output_stream.h"

#include <host/console.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

extern char** environ;

namespace nightdust::app::editor {

namespace {

// Console lines go to the page's log (and to stderr with --verbose); the About box's text to the page.
class CapturedHostOutput {
public:
    CapturedHostOutput(ConsoleLog& log, bool verbose) {
        previousConsole_ = host::setConsoleSink([&log, verbose](const host::ConsoleLine& line) noexcept {
            log.add(line.text);
            if (!verbose)
                return;
            try {
                std::fprintf(stderr, "%s\n", printableText(line.text).c_str());
            } catch (...) {
                std::fprintf(stderr, "%s\n", line.text.c_str());
            }
        });
        previousMessageBox_ =
            host::setMessageBoxSink([](const host::MessageBoxText& box) { keepMessageBoxText(box.text); });
    }
    ~CapturedHostOutput() {
        host::setMessageBoxSink(previousMessageBox_);
        host::setConsoleSink(previousConsole_);
    }
    CapturedHostOutput(const CapturedHostOutput&) = delete;
    CapturedHostOutput& operator=(const CapturedHostOutput&) = delete;

private:
    host::ConsoleSink previousConsole_;
    host::MessageBoxSink previousMessageBox_;
};

// Asks the desktop to open the page: xdg-open with a fixed argument list (no shell reads the URL), its
// output dropped. Nothing happens when there is no xdg-open or it fails: the URL is printed anyway.
void openInBrowser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return;
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
}

} // namespace

int runEditor(const EditorOptions& options) {
    // A page that stops reading (a preview superseded by the next) must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    HostSession session(options.pluginFolder, options.verbose);
    ConsoleLog log;
    CapturedHostOutput captured(log, options.verbose);
    // Ctrl-C, SIGTERM and SIGHUP end the editor; a save under way is finished or dropped whole.
    InterruptFlag interrupt;

    EditorDocument document(options.scene, options.lockWait);
    for (const std::string& warning : document.loadWarnings())
        std::fprintf(stderr, "warning: %s\n", printableText(warning).c_str());
    EditorServer server(document, log, newAccessToken());
    const int port = server.bind(options.port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + server.token();
    writeOutput(url + "\n");
    flushOutput();
    if (options.openBrowser)
        openInBrowser(url);

    std::atomic<bool> served{false};
    std::thread serving([&server, &served] {
        server.run();
        served = true;
    });
    while (!interrupt.raised() && !served)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool stoppedBySignal = !served;
    // A signal in the first moments may come before the server listens: stop until it has ended.
    while (!served) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    serving.join();
    if (!stoppedBySignal)
        throw InputError("the editor's server stopped on its own (127.0.0.1:" + std::to_string(port) + ")");
    return 0;
}

} // namespace nightdust::app::editor
