#include "app/editor/editor_server.h"

#include "app/editor/access_token.h"
#include "app/editor/connection_threads.h"
#include "app/editor/editor_routes.h"
#include "app/editor/error_answer.h"
#include "app/editor/json_answers.h"
#include "app/system/app_errors.h"

#include <httplib.h>
#include <sys/socket.h>

namespace nightdust::app::editor {

namespace {

// Request bodies are small JSON objects; a document's worth of values fits many times over.
constexpr std::size_t MAX_BODY_BYTES = 1 << 20;
// Requests wait for each other (a preview for the one it cancels); a browser keeps a few connections.
// Threads are made as connections need them, up to this many (see ConnectionThreads), and an idle
// connection is dropped after a few seconds.
constexpr std::size_t MAX_CONNECTION_THREADS = 256;
constexpr time_t READ_TIMEOUT_SECONDS = 5;

} // namespace

EditorServer::EditorServer(EditorDocument& document, ConsoleLog& log, std::string token)
    : document_(document), log_(log), token_(std::move(token)), preview_(document),
      server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new ConnectionThreads(MAX_CONNECTION_THREADS); };
    server_->set_read_timeout(READ_TIMEOUT_SECONDS, 0);
    // The library's default also shares the port with any other listener of this user (SO_REUSEPORT),
    // which would split the page's requests between two editors: a port in use is refused instead.
    server_->set_socket_options([](auto sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->set_payload_max_length(MAX_BODY_BYTES);
    // An answer goes out as its head and then its body: without this the body waits for the page's
    // delayed acknowledgement of the head, 40 ms on every request.
    server_->set_tcp_nodelay(true);
    // Idle connections end soon, so that the editor stops soon after Ctrl-C.
    server_->set_keep_alive_timeout(2);
    // The token travels in the URL: no page this one links to may see it, and nothing is cached.
    // The page runs only its own files, shows previews from blob: URLs, and may not be framed by another
    // page (which could trick a click on it).
    server_->set_default_headers(
        {{"Cache-Control", "no-store"},
         {"Referrer-Policy", "no-referrer"},
         {"X-Content-Type-Options", "nosniff"},
         {"X-Frame-Options", "DENY"},
         {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:; object-src 'none'; "
                                     "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"}});
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!hostHeaderAllowed(req.get_header_value("Host"), port_)) {
            sendError(res, 403,
                      "refused: the Host header must be 127.0.0.1:" + std::to_string(port_) +
                          " or localhost:" + std::to_string(port_));
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string given = req.has_header("X-Nightdust-Token")
                                      ? req.get_header_value("X-Nightdust-Token")
                                      : req.get_param_value("token");
        if (!tokenMatches(given, token_)) {
            sendError(res, 403,
                      given.empty() ? "refused: no token (the query's token= or the X-Nightdust-Token header)"
                                    : "refused: wrong token");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Answers httplib makes itself (unknown path 404, body too large 413) are JSON too.
    server_->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            // A POST whose length is not given is refused before any route sees it: say what it lacks.
            const bool bodyless = req.method == "POST" && !req.has_header("Content-Length") &&
                                  !req.has_header("Transfer-Encoding");
            const std::string message = res.status == 404   ? "not found"
                                        : res.status == 413 ? "request too large (at most 1 MB)"
                                        : res.status == 400 && bodyless
                                            ? "a POST needs a body with its Content-Length: a JSON object, "
                                              "{} when there is nothing to send"
                                            : "request refused (HTTP " + std::to_string(res.status) + ")";
            sendError(res, res.status, message);
            return httplib::Server::HandlerResponse::Handled;
        }));
    // The routes answer their own failures; this catches what the checks above might throw.
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            sendError(res, errorAnswerFor(error, InputFault::Server));
        });
    addRoutes();
}

EditorServer::~EditorServer() {
    stop();
}

int EditorServer::bind(int port) {
    const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                                : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        throw InputError("cannot listen on 127.0.0.1:" + std::to_string(port) +
                         (port == 0 ? std::string() : std::string(" (in use? --port 0 takes a free one)")));
    port_ = bound;
    return bound;
}

void EditorServer::run() {
    server_->listen_after_bind();
}

void EditorServer::stop() {
    preview_.cancel();
    fileRender_.cancel();
    if (server_)
        server_->stop();
}

void EditorServer::addRoutes() {
    for (const Route& route : editorRoutes()) {
        const httplib::Server::Handler handler = [this, route](const httplib::Request& req,
                                                               httplib::Response& res) {
            RouteContext context{document_, log_, preview_, fileRender_, token_};
            try {
                route.handle(context, req, res);
            } catch (...) {
                sendError(res, errorAnswerFor(std::current_exception(), route.inputFault));
            }
        };
        if (route.method == Method::Get)
            server_->Get(route.path, handler);
        else
            server_->Post(route.path, handler);
    }
}

} // namespace nightdust::app::editor
