/*
 * Connects the HTTP server to the editor's routes and owns the preview and file render jobs they
 * use. Each request passes admit(), which judges it by its head alone, and then answer(), which
 * finds the first matching route, parses the body and runs the handler. Whatever a handler throws
 * becomes an error answer there. bind() must come before run(), because the Host check needs the
 * port actually bound.
 */
#include "app/editor/editor_server.h"

#include "app/editor/access_token.h"
#include "app/editor/editor_routes.h"
#include "app/editor/error_answer.h"
#include "app/editor/json_answers.h"
#include "app/editor/request_parsing.h"
#include "app/system/app_errors.h"
#include "app/system/memory_reserve.h"

namespace nightdust::app::editor {

namespace {

// The requests that may take long: a preview or a view waits for the one it cancels and renders on every
// core.
constexpr std::string_view PREVIEW_PATH = "/api/preview.png";
constexpr std::string_view VIEW_PATH = "/api/view.png";

http::Fields defaultHeaders() {
    // The token travels in the URL: no page this one links to may see it, and nothing is cached.
    // The page runs only its own files, shows previews from blob: URLs, and may not be framed by another
    // page (which could trick a click on it).
    return {{"Cache-Control", "no-store"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:; object-src 'none'; "
                                        "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"}};
}

// Serves refusals made before a route is chosen, both in admit() and by the HTTP server itself, so
// that they look like the routes' own errors.
http::HttpResponse errorResponse(int status, const std::string& message) {
    http::HttpResponse response;
    sendError(response, status, message);
    return response;
}

} // namespace

EditorServer::EditorServer(EditorDocument& document, ConsoleLog& log, std::string token)
    : document_(document), log_(log), token_(std::move(token)), preview_(document) {
    // Compiled once, in table order: routePatterns_[i] belongs to editorRoutes()[i], and answer()
    // depends on that.
    for (const Route& route : editorRoutes())
        routePatterns_.emplace_back(route.path);
    http::HttpHandlers handlers;
    // The handlers capture `this`, so this object must stay at its address for as long as the
    // server may call them.
    handlers.admit = [this](const http::HttpRequest& head) { return admit(head); };
    handlers.answer = [this](http::HttpRequest& request) { return answer(request); };
    handlers.mayTakeLong = [](const http::HttpRequest& request) {
        return request.path == PREVIEW_PATH || request.path == VIEW_PATH;
    };
    handlers.refusal = errorResponse;
    handlers.defaultHeaders = defaultHeaders();
    server_ = std::make_unique<http::HttpServer>(http::HttpLimits{}, std::move(handlers));
}

EditorServer::~EditorServer() {
    stop();
}

int EditorServer::bind(int port) {
    const int bound = server_->bind(port);
    if (bound <= 0)
        throw InputError("cannot listen on 127.0.0.1:" + std::to_string(port) +
                         (port == 0 ? std::string() : std::string(" (in use? --port 0 takes a free one)")));
    // With port 0 the system picks the port, so the bound number is kept, not the one asked for;
    // admit() compares the Host header with it.
    port_ = bound;
    return bound;
}

void EditorServer::run() {
    server_->run();
}

void EditorServer::stop() {
    // The jobs are cancelled before the server is stopped, so that a request waiting for a render
    // can end instead of holding up the shutdown.
    preview_.cancel();
    fileRender_.cancel();
    server_->stop();
}

std::optional<http::HttpResponse> EditorServer::admit(const http::HttpRequest& head) const {
    if (!hostHeaderAllowed(head.header("Host"), port_))
        return errorResponse(403, "refused: the Host header must be 127.0.0.1:" + std::to_string(port_) +
                                      " or localhost:" + std::to_string(port_));
    // When the header is present it decides alone, even if the query also carries a token.
    const std::string given =
        head.hasHeader("X-Nightdust-Token") ? head.header("X-Nightdust-Token") : head.param("token");
    if (!tokenMatches(given, token_))
        return errorResponse(
            403, given.empty() ? "refused: no token (the query's token= or the X-Nightdust-Token header)"
                               : "refused: wrong token");
    if (head.method != "GET" && head.method != "POST")
        return errorResponse(405, "method " + head.method + " is not served (GET or POST)");
    if (head.method == "POST" && !head.hasHeader("Content-Length") && !head.hasHeader("Transfer-Encoding"))
        return errorResponse(400, "a POST needs a body with its Content-Length: a JSON object, {} when there "
                                  "is nothing to send");
    return std::nullopt;
}

http::HttpResponse EditorServer::answer(http::HttpRequest& request) {
    // The reserve that lets a failed allocation be answered, taken again after one was.
    (void)keepMemoryForFailures();
    http::HttpResponse response;
    const std::span<const Route> routes = editorRoutes();
    // admit() lets only GET and POST through, so whatever is not a POST is a GET here.
    const Method method = request.method == "POST" ? Method::Post : Method::Get;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        std::smatch groups;
        if (routes[i].method != method || !std::regex_match(request.path, groups, routePatterns_[i]))
            continue;
        // The groups are copied as strings, the whole path first, which is why handlers find their
        // first group at matches[1].
        for (const auto& group : groups)
            request.matches.push_back(group.str());
        const Route& route = routes[i];
        try {
            // Parsed inside the try, so a malformed body or an unknown key is answered with this
            // route's inputFault. The context only refers to `body`, so a handler must not keep it
            // past its return.
            const Json body = requestObject(request, route);
            RouteContext context{document_, log_, preview_, fileRender_, token_, body};
            route.handle(context, request, response);
        } catch (...) {
            // Discards headers or content the handler had set before it threw, so that none of
            // them mix with the error answer.
            response = http::HttpResponse();
            sendError(response, errorAnswerFor(std::current_exception(), route.inputFault));
        }
        return response;
    }
    // A known path asked for with the wrong method ends here too: GET /api/undo matches no GET
    // route and gets 404.
    sendError(response, 404, "not found");
    return response;
}

} // namespace nightdust::app::editor
