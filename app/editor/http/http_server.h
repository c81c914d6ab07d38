#pragma once

#include "app/editor/http/http_limits.h"
#include "app/editor/http/http_message.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nightdust::app::editor::http {

struct HttpHandlers {
    // On the server's thread, once a request's head is read and before its body: an answer refuses the
    // request (its body is not read, the connection closes), nothing lets it on to `answer`.
    std::function<std::optional<HttpResponse>(const HttpRequest& head)> admit;
    // On a worker, for each admitted request.
    std::function<HttpResponse(HttpRequest& request)> answer;
    // Whether an admitted request may take long (it then never holds the last quick workers).
    std::function<bool(const HttpRequest& request)> mayTakeLong;
    // The answer the server gives itself: a malformed, too large or too slow request, no memory.
    std::function<HttpResponse(int status, const std::string& message)> refusal;
    // Headers of every answer.
    Fields defaultHeaders;
};

// An HTTP/1.1 server on the loopback address: one thread waits on every connection at once (epoll) and
// reads each request within the limits, so a connection holds no thread and at most the limits' bytes
// until its request is whole and admitted; admitted requests go to a pool of workers made at the start.
class HttpServer {
public:
    HttpServer(HttpLimits limits, HttpHandlers handlers);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port); the port, or -1 when it cannot.
    int bind(int port);
    // Serves until stop(); returns at once when stop() came first.
    void run();
    // From any thread, at any time.
    void stop();

private:
    class Loop;
    HttpLimits limits_;
    HttpHandlers handlers_;
    int listener_ = -1;
    int wake_ = -1; // an eventfd: workers' answers and stop()
    std::atomic<bool> stopping_{false};
};

} // namespace nightdust::app::editor::http
