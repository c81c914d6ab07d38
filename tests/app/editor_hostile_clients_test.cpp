// The editor against clients that try to hold it: floods of headers and heads that drip in without a
// token, bodies beyond the limit in chunks with one, and memory running out while it answers.

#include "app_test_support.h"
#include "editor_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

using apptest::answerOn;
using apptest::connectedSocket;
using apptest::EditorProcess;
using apptest::TempFolder;
using nlohmann::json;
using ::testing::HasSubstr;

namespace {

using namespace std::chrono_literals;

// Sends what it can of `bytes`; false once the server stopped taking them (or `limit` passed while it
// would not read).
bool sendSome(int fd, std::string_view bytes, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!bytes.empty()) {
        pollfd poller{fd, POLLOUT, 0};
        if (::poll(&poller, 1, 50) <= 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            continue;
        }
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Whether the server has closed the connection (after any answer), waiting at most `limit`.
bool closedByServer(int fd, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, 50) <= 0)
            continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

// A field of /proc/PID/status in kB ("VmHWM", "VmSize").
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

std::string headStart(const EditorProcess& editor, const std::string& method, const std::string& path) {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(editor.port()) + "\r\n";
}

std::string withToken(const EditorProcess& editor) {
    return "X-Nightdust-Token: " + editor.token() + "\r\n";
}

bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// Headers without end from connections without a token: each is cut off after a few kilobytes, and the
// editor's memory does not grow by what they send.
TEST(EditorHostileClients, AHeaderFloodIsCutOffWithoutHoldingMemory) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    ASSERT_EQ(editor.get("/api/state")->status, 200);
    const long peakBefore = statusKb(editor.pid(), "VmHWM");

    constexpr std::size_t FLOOD_BYTES = 64 << 20;
    std::vector<std::size_t> taken(4, 0);
    std::vector<std::thread> flooders;
    for (std::size_t& sent : taken)
        flooders.emplace_back([&editor, &sent] {
            const int fd = connectedSocket(editor.port());
            if (fd < 0)
                return;
            const std::string line = "X-Flood: " + std::string(1000, 'a') + "\r\n";
            std::string block;
            while (block.size() < 64 * 1024)
                block += line;
            sendSome(fd, headStart(editor, "GET", "/api/state"));
            while (sent < FLOOD_BYTES && sendSome(fd, block, 2s))
                sent += block.size();
            ::close(fd);
        });
    for (std::thread& flooder : flooders)
        flooder.join();

    for (const std::size_t sent : taken)
        EXPECT_LT(sent, FLOOD_BYTES / 4) << "the editor went on reading a head without end";
    // A sanitizer's allocator holds freed memory back and adds its own: resident memory says nothing there.
    const long grown = statusKb(editor.pid(), "VmHWM") - peakBefore;
    if (!sanitizedBuild()) {
        EXPECT_LT(grown, 32 * 1024) << "kB of peak memory for " << taken.size() << " floods";
    }
    const httplib::Result state = editor.get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

// Requests beyond a limit, with the token or without, are answered with what they passed, in JSON.
TEST(EditorHostileClients, RequestsBeyondTheLimitsAreToldWhichTheyPassed) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());

    std::string manyLines;
    for (int i = 0; i < 101; ++i)
        manyLines += "X-Line-" + std::to_string(i) + ": 1\r\n";
    std::string chunked = headStart(editor, "POST", "/api/set") + withToken(editor) +
                          "Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n";
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    while (chunked.size() < (2u << 20))
        chunked += chunk;
    const std::string deep = "{\"key\": \"layers.0.mask\", \"value\": " + std::string(100000, '[') +
                             std::string(100000, ']') + "}";
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"101 header lines", headStart(editor, "GET", "/api/state") + manyLines + "\r\n", 431,
         "too many header lines (at most 100)"},
        {"a head of 17 KB",
         headStart(editor, "GET", "/api/state") + "X-Big: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431,
         "request head too large (at most 16 KB of request line and headers)"},
        {"2 MB in chunks, with the token", chunked, 413, "request too large (at most 1 MB)"},
        {"a value nested 100000 deep, with the token",
         headStart(editor, "POST", "/api/set") + withToken(editor) +
             "Content-Length: " + std::to_string(deep.size()) + "\r\n\r\n" + deep,
         400, "the request body is refused: nested deeper than 208 levels at line 1, column 242 (byte 242)"},
        {"2 MB by its length, with the token",
         headStart(editor, "POST", "/api/set") + withToken(editor) + "Content-Length: 2097152\r\n\r\n", 413,
         "request too large (at most 1 MB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectedSocket(editor.port());
        ASSERT_GE(fd, 0);
        sendSome(fd, c.request);
        const std::string answer = answerOn(fd);
        ::close(fd);
        EXPECT_THAT(answer, HasSubstr("HTTP/1.1 " + std::to_string(c.status) + " "));
        EXPECT_THAT(answer, HasSubstr("Content-Type: application/json"));
        EXPECT_THAT(answer, HasSubstr("{\"error\":\"" + c.message));
    }
}

// Three hundred connections without a token, each sending a header line every second: the page is
// answered beside them, and each is cut off once its head has taken longer than the editor allows.
TEST(EditorHostileClients, SlowHeadsDoNotStarveThePageAndAreCutOff) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    constexpr int SLOW_CLIENTS = 300;
    std::vector<int> sockets;
    for (int i = 0; i < SLOW_CLIENTS; ++i) {
        const int fd = connectedSocket(editor.port());
        ASSERT_GE(fd, 0);
        sendSome(fd, headStart(editor, "GET", "/api/state"));
        sockets.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread drip([&] {
        for (int line = 0; !done; ++line) {
            const std::string header = "X-Slow-" + std::to_string(line) + ": 1\r\n";
            for (const int fd : sockets)
                ::send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(1500ms);
    httplib::Client page("127.0.0.1", editor.port());
    page.set_default_headers(editor.tokenHeader());
    // Before, such clients left the page without an answer for half a minute.
    page.set_connection_timeout(3s);
    page.set_read_timeout(3s);
    for (int i = 0; i < 3; ++i) {
        const httplib::Result state = page.Get("/api/state");
        ASSERT_TRUE(state) << "the editor did not answer beside " << SLOW_CLIENTS << " slow clients";
        EXPECT_EQ(state->status, 200);
    }
    // The head must come whole within 5 s, however it drips: all are closed well before twice that.
    int cutOff = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (const int fd : sockets) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        cutOff += closedByServer(fd, std::max(left, 0ms)) ? 1 : 0;
    }
    done = true;
    drip.join();
    for (const int fd : sockets)
        ::close(fd);
    EXPECT_EQ(cutOff, SLOW_CLIENTS);
}

// With memory short, a set and a preview are answered 503 and the editor goes on: the document, its
// undo and saving are as they were.
TEST(EditorHostileClients, OutOfMemoryIsAnsweredAndLosesNoEdit) {
    if (sanitizedBuild())
        GTEST_SKIP() << "address-space limits do not work under a sanitizer";
    TempFolder folder;
    // One heap for all threads, so that the editor's address space does not shrink when a thread's heap
    // is given back between the measure below and the requests.
    ::setenv("MALLOC_ARENA_MAX", "1", 1);
    EditorProcess editor(folder.path(), "doc.json");
    ::unsetenv("MALLOC_ARENA_MAX");
    ASSERT_TRUE(editor.started());
    ASSERT_EQ(editor.set("layers.0.density", 2)->status, 200);
    const json before = editor.state();

    json knots = json::array();
    const std::size_t knotBytes = json{{"position", 0.5}, {"color", {0.25, 0.5, 0.75}}}.dump().size() + 1;
    while (knots.size() * knotBytes < 900 * 1024)
        knots.push_back({{"position", 0.5}, {"color", {0.25, 0.5, 0.75}}});
    const std::string body = json{{"key", "background_gradient"}, {"value", knots}}.dump();

    // A little room above what the editor has taken so far, once its 16 MB reserve for failures is
    // given back: enough for small answers, not for reading that gradient or rendering a large preview.
    rlimit limit{};
    ASSERT_EQ(::prlimit(editor.pid(), RLIMIT_AS, nullptr, &limit), 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(statusKb(editor.pid(), "VmSize") - 16384 + 4096) * 1024;
    ASSERT_EQ(::prlimit(editor.pid(), RLIMIT_AS, &limit, nullptr), 0);
    const httplib::Result set = editor.client().Post("/api/set", body, "application/json");
    const httplib::Result preview = editor.get("/api/preview.png?width=4096&height=4096&samples=64");
    const httplib::Result state = editor.get("/api/state");
    limit.rlim_cur = unlimited;
    ASSERT_EQ(::prlimit(editor.pid(), RLIMIT_AS, &limit, nullptr), 0);

    ASSERT_TRUE(set) << editor.errors();
    EXPECT_EQ(set->status, 503) << set->body;
    EXPECT_THAT(EditorProcess::json(set).value("error", ""), HasSubstr("memory"));
    ASSERT_TRUE(preview) << editor.errors();
    EXPECT_EQ(preview->status, 503) << preview->body;
    EXPECT_THAT(EditorProcess::json(preview).value("error", ""), HasSubstr("memory"));
    ASSERT_TRUE(state) << "state is answered under the limit";
    EXPECT_EQ(state->status, 200);

    EXPECT_EQ(editor.state(), before);
    ASSERT_EQ(editor.post("/api/undo", json::object())->status, 200);
    ASSERT_EQ(editor.post("/api/redo", json::object())->status, 200);
    ASSERT_EQ(editor.post("/api/save", json::object())->status, 200);
    EXPECT_EQ(json::parse(apptest::readFile(folder / "doc.json"))["layers"][0]["density"], 2);
    EXPECT_EQ(editor.stop(), 0) << editor.errors();
}

} // namespace
