#include "app/editor/editor_command.h"

#include "app/editor/access_token.h"
#include "app/editor/console_log.h"
#include "app/editor/editor_document.h"
#include "app/editor/editor_server.h"
#include "app/editor/message_box_text.h"
#include "app/system/app_errors.h"
#include "app/system/host_session.h"
#include "app/system/interrupt.h"
#include "app/system/message_text.h"
#include "app/system/output_stream.h"

#include <host/core/console.h>
#include <host/images/readers/file_bytes.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace nightdust::app::editor {

namespace {

// Console lines go to the page's log in its words (readableLogLine) and, as the module wrote them, to
// stderr with --verbose; the About box's text to the page.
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

// The page that hands the URL to the browser. The URL carries the token, and a program's arguments are
// readable by every user of the machine (/proc/PID/cmdline), so the browser is given only the name of
// this file, which forwards to the URL: a file in a fresh folder only the user may enter (mode 0700),
// itself 0600, removed when the editor ends.
class BrowserLaunchPage {
public:
    explicit BrowserLaunchPage(const std::string& url) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* temporary = std::getenv("TMPDIR");
        std::string base = runtime && *runtime == '/'       ? runtime
                           : temporary && *temporary == '/' ? temporary
                                                            : "/tmp";
        std::string pattern = base + "/nightdust-edit-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        folder_ = pattern;
        file_ = folder_ + "/open.html";
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            file_.clear();
            return;
        }
        // The URL holds only digits, letters, ':', '/', '.', '?' and '=': nothing to escape.
        const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                 "<meta http-equiv=\"refresh\" content=\"0;url=" +
                                 url + "\"><title>Nightdust</title></head>\n<body><a href=\"" + url +
                                 "\">Open the Nightdust editor</a></body></html>\n";
        const bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
        ::close(fd);
        if (!written) {
            ::unlink(file_.c_str());
            file_.clear();
        }
    }
    ~BrowserLaunchPage() {
        if (!file_.empty())
            ::unlink(file_.c_str());
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    BrowserLaunchPage(const BrowserLaunchPage&) = delete;
    BrowserLaunchPage& operator=(const BrowserLaunchPage&) = delete;

    // Empty when the page could not be made.
    std::string address() const { return file_.empty() ? std::string() : "file://" + file_; }

private:
    std::string folder_;
    std::string file_;
};

// Asks the desktop to open `address`: xdg-open with a fixed argument list (no shell reads it), its
// output dropped. Nothing happens when there is no xdg-open or it fails: the URL is printed anyway.
void openInBrowser(const std::string& address) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = address;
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
    // Every mask image a render reads is opened from the document's folder at that moment, no link
    // followed: one put in place after the mask was set leads nowhere.
    host::imagereaders::confineImageFiles(document.folder().string());
    for (const std::string& warning : document.loadWarnings())
        std::fprintf(stderr, "warning: %s\n", printableText(warning).c_str());
    EditorServer server(document, log, newAccessToken());
    const int port = server.bind(options.port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + server.token();
    writeOutput(url + "\n");
    flushOutput();
    // The URL carries the token: without it nobody can use the editor, so it does not serve.
    if (outputError() != 0)
        throw InputError(std::string("cannot write the page's URL to stdout (") +
                         std::strerror(outputError()) + "); the editor is not served");
    std::optional<BrowserLaunchPage> launchPage;
    if (options.openBrowser) {
        launchPage.emplace(url);
        if (!launchPage->address().empty())
            openInBrowser(launchPage->address());
        else
            std::fprintf(stderr, "warning: no private file to hand the page to the browser; open the URL "
                                 "above yourself\n");
    }

    std::atomic<bool> served{false};
    // Whatever ends the server's thread is reported here, never an abort that loses the edits.
    std::exception_ptr failure;
    std::thread serving([&server, &served, &failure] {
        try {
            server.run();
        } catch (...) {
            failure = std::current_exception();
        }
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
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            throw InputError(std::string("the editor's server could not go on: ") + e.what());
        }
    }
    if (!stoppedBySignal)
        throw InputError("the editor's server stopped on its own (127.0.0.1:" + std::to_string(port) + ")");
    return 0;
}

} // namespace nightdust::app::editor
