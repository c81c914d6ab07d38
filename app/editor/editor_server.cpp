#include "app/editor/editor_server.h"

#include "app/editor/access_token.h"
#include "app/editor/connection_threads.h"
#include "app/editor/folder_paths.h"
#include "app/editor/message_box_text.h"
#include "app/editor/web_files.h"
#include "app/export/export_options.h"
#include "app/render/band_renderer.h"
#include "app/render/render_limits.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/message_text.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <new>
#include <optional>
#include <vector>

namespace nightdust::app::editor {

namespace {

// Request bodies are small JSON objects; a document's worth of values fits many times over.
constexpr std::size_t MAX_BODY_BYTES = 1 << 20;
constexpr int MAX_PREVIEW_SIDE = 4096;
constexpr int MAX_PREVIEW_SAMPLES = 64;
constexpr int MAX_RENDER_SAMPLES = 1024;
// Requests wait for each other (a preview for the one it cancels); a browser keeps a few connections.
// Threads are made as connections need them, up to this many (see ConnectionThreads), and an idle
// connection is dropped after a few seconds.
constexpr std::size_t MAX_CONNECTION_THREADS = 256;
constexpr time_t READ_TIMEOUT_SECONDS = 5;

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Text from the module or a document that is not UTF-8 is replaced, never an exception.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, Json{{"error", printableText(message)}});
}

// The request's JSON object, or an answer of 400.
std::optional<Json> requestObject(const httplib::Request& req, httplib::Response& res) {
    Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        sendError(res, 400, "the request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// A whole number parameter in [low, high]; the default when absent.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumber(const Json& value, int low, int high) {
    if (!value.is_number_integer())
        return std::nullopt;
    const long long n = value.get<long long>();
    if (n < low || n > high)
        return std::nullopt;
    return static_cast<int>(n);
}

// The export choices of a render request, by the names `render` gives its options (face_size for
// --face-size); anything of the wrong type is refused as `render` would refuse it.
ExportOptions exportOptionsFrom(const Json& body, const std::filesystem::path& output) {
    ExportOptions o;
    o.output = output.string();
    o.outputGiven = true;
    const auto whole = [&](const char* key, std::optional<int>& into) {
        if (!body.contains(key))
            return;
        const std::optional<int> value = wholeNumber(body[key], 1, MAX_SIDE);
        if (!value)
            throw UsageError(std::string(key) + ": a whole number from 1 to " + std::to_string(MAX_SIDE));
        into = value;
    };
    const auto name = [&](const char* key, std::optional<std::string>& into) {
        if (!body.contains(key))
            return;
        if (!body[key].is_string())
            throw UsageError(std::string(key) + ": a name in quotes");
        into = body[key].get<std::string>();
    };
    const auto flag = [&](const char* key, bool& into) {
        if (!body.contains(key))
            return;
        if (!body[key].is_boolean())
            throw UsageError(std::string(key) + ": true or false");
        into = body[key].get<bool>();
    };
    whole("width", o.width);
    whole("height", o.height);
    whole("face_size", o.faceSize);
    whole("bit_depth", o.bitDepth);
    name("projection", o.projection);
    name("layout", o.layout);
    name("preset", o.preset);
    name("compression", o.compression);
    flag("half", o.half);
    flag("raw", o.raw);
    return o;
}

Json stateJson(const EditorDocument& document) {
    const EditorDocument::State state = document.state();
    return {{"scene", document.file().string()},
            {"exists", state.exists},
            {"dirty", state.dirty},
            {"changed_on_disk", state.changedOnDisk},
            {"can_undo", state.canUndo},
            {"can_redo", state.canRedo},
            {"version", state.version}};
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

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
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            const std::string message = res.status == 404 ? "not found"
                                        : res.status == 413
                                            ? "request too large (at most 1 MB)"
                                            : "request refused (HTTP " + std::to_string(res.status) + ")";
            sendError(res, res.status, message);
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
                // The server is fine; the machine is short of memory for now.
                sendError(res, 503, "out of memory; try again, or a smaller preview or render");
            } catch (const std::exception& e) {
                sendError(res, 500, e.what());
            } catch (...) {
                sendError(res, 500, "internal error");
            }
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
    httplib::Server& s = *server_;

    // The page. HTML files get the session's token so that they can load their scripts and styles.
    auto serveFile = [this](const std::string& name, httplib::Response& res) {
        for (const WebFile& file : webFiles()) {
            if (file.name != name)
                continue;
            const std::string type(contentTypeFor(name));
            std::string content(file.content);
            if (name.ends_with(".html"))
                content = replaceAll(std::move(content), "{{token}}", token_);
            res.set_content(content, type);
            return;
        }
        sendError(res, 404, "not found: /" + name);
    };
    s.Get("/",
          [serveFile](const httplib::Request&, httplib::Response& res) { serveFile("index.html", res); });
    s.Get(
        R"(/([A-Za-z0-9_][A-Za-z0-9_.\-]*))",
        [serveFile](const httplib::Request& req, httplib::Response& res) { serveFile(req.matches[1], res); });

    s.Get("/api/panel", [this](const httplib::Request&, httplib::Response& res) {
        try {
            sendJson(res, 200, document_.panel());
        } catch (const InputError& e) {
            sendError(res, 500, e.what());
        }
    });
    s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, stateJson(document_));
    });

    s.Post("/api/set", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<Json> body = requestObject(req, res);
        if (!body)
            return;
        if (!body->contains("key") || !(*body)["key"].is_string() || !body->contains("value")) {
            sendError(res, 400, "expected {\"key\": \"layers.0.density\", \"value\": ...}");
            return;
        }
        try {
            const std::vector<std::string> warnings = document_.set((*body)["key"], (*body)["value"]);
            preview_.documentChanged();
            Json shown = Json::array();
            for (const std::string& warning : warnings)
                shown.push_back(printableText(warning));
            sendJson(res, 200, {{"ok", true}, {"warnings", shown}, {"version", document_.version()}});
        } catch (const InputError& e) {
            sendError(res, 400, e.what());
        } catch (const UsageError& e) {
            sendError(res, 400, e.what());
        }
    });

    s.Post("/api/press", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<Json> body = requestObject(req, res);
        if (!body)
            return;
        if (!body->contains("button") || !(*body)["button"].is_string()) {
            sendError(res, 400, "expected {\"button\": \"about\" | \"add-layer\" | \"remove-layer\"}");
            return;
        }
        const std::string button = (*body)["button"];
        try {
            takeMessageBoxText();
            document_.press(button);
            const std::string message = takeMessageBoxText();
            if (button != "about")
                preview_.documentChanged();
            sendJson(res, 200, {{"ok", true}, {"message", message}, {"version", document_.version()}});
        } catch (const InputError& e) {
            sendError(res, 400, e.what());
        }
    });

    auto historyStep = [this](bool undo) {
        return [this, undo](const httplib::Request&, httplib::Response& res) {
            try {
                if (undo)
                    document_.undo();
                else
                    document_.redo();
                preview_.documentChanged();
                sendJson(res, 200, {{"ok", true}, {"version", document_.version()}});
            } catch (const NoHistoryStep& e) {
                sendError(res, 409, e.what());
            } catch (const InputError& e) {
                sendError(res, 500, e.what());
            }
        };
    };
    s.Post("/api/undo", historyStep(true));
    s.Post("/api/redo", historyStep(false));

    s.Post("/api/save", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<Json> body = requestObject(req, res);
        if (!body)
            return;
        const bool force = body->value("force", false) == true;
        try {
            document_.save(force);
            sendJson(res, 200, {{"ok", true}});
        } catch (const ChangedOnDisk& e) {
            sendError(res, 409, e.what());
        } catch (const InputError& e) {
            sendError(res, 500, e.what());
        }
    });

    s.Post("/api/reload", [this](const httplib::Request&, httplib::Response& res) {
        try {
            document_.reload();
            preview_.documentChanged();
            sendJson(res, 200, {{"ok", true}, {"version", document_.version()}});
        } catch (const InputError& e) {
            sendError(res, 400, e.what());
        }
    });

    s.Get("/api/preview.png", [this](const httplib::Request& req, httplib::Response& res) {
        const auto param = [&req](const char* name, const char* fallback) {
            return req.has_param(name) ? req.get_param_value(name) : std::string(fallback);
        };
        const std::optional<int> width = wholeNumber(param("width", "512"), 1, MAX_PREVIEW_SIDE);
        const std::optional<int> height = wholeNumber(param("height", "256"), 1, MAX_PREVIEW_SIDE);
        const std::optional<int> samples = wholeNumber(param("samples", "1"), 1, MAX_PREVIEW_SAMPLES);
        if (!width || !height) {
            sendError(res, 400, "width and height must be whole numbers from 1 to 4096");
            return;
        }
        if (!samples || strataPerSide(*samples) == 0) {
            sendError(res, 400, "samples must be a square number from 1 to 64 (1, 4, 9, 16, ...)");
            return;
        }
        try {
            const std::optional<PreviewRenderer::Image> image = preview_.render(*width, *height, *samples);
            if (!image) {
                sendError(res, 409, "cancelled");
                return;
            }
            char milliseconds[32];
            std::snprintf(milliseconds, sizeof milliseconds, "%.1f", image->milliseconds);
            res.set_header("X-Render-Milliseconds", milliseconds);
            res.set_header("X-Document-Version", std::to_string(image->version));
            res.set_content(image->png, "image/png");
        } catch (const InputError& e) {
            sendError(res, 400, e.what());
        }
    });

    s.Get("/api/log", [this](const httplib::Request& req, httplib::Response& res) {
        std::size_t since = 0;
        if (req.has_param("since")) {
            const std::string text = req.get_param_value("since");
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), since);
            if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
                sendError(res, 400, "since must be a line number (0 or more)");
                return;
            }
        }
        const ConsoleLog::Lines lines = log_.since(since);
        Json shown = Json::array();
        for (const std::string& line : lines.lines)
            shown.push_back(printableText(line));
        sendJson(res, 200, {{"lines", shown}, {"next", lines.next}});
    });

    s.Get("/api/files", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, {{"files", imageFilesBelow(document_.folder())}});
    });

    s.Post("/api/render", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<Json> body = requestObject(req, res);
        if (!body)
            return;
        const Json output = body->value("output", Json());
        if (!output.is_string() || !isBelowFolder(document_.folder(), output.get<std::string>())) {
            sendError(res, 400,
                      "output: a file name below the document's folder, relative, without .. (out.png, "
                      "renders/sky.exr)");
            return;
        }
        const std::optional<int> samples =
            wholeNumber(body->value("samples", Json(4)), 1, MAX_RENDER_SAMPLES);
        if (!samples || strataPerSide(*samples) == 0) {
            sendError(res, 400, "samples must be a square number (1, 4, 9, 16, ...) up to 1024");
            return;
        }
        FileRenderJob::Request job;
        job.outputShown = output.get<std::string>();
        try {
            ExportRequest request =
                exportRequestFor(exportOptionsFrom(*body, document_.folder() / job.outputShown));
            const Sheet sheet(request.projection);
            if (static_cast<long long>(sheet.width()) * sheet.height() > MAX_PIXELS)
                throw UsageError("at most " + std::to_string(MAX_PIXELS) + " pixels in all");
            // Checked now to answer at once, and again as each file is opened, where it counts.
            request.confinedTo = document_.folder();
            for (const std::filesystem::path& file : outputFiles(request.projection, request.output))
                checkWritableTarget(file, ExistingTarget::Replace, request.confinedTo);
            request.samples = *samples;
            job.request = std::move(request);
        } catch (const std::runtime_error& e) {
            sendError(res, 400, e.what());
            return;
        }
        const EditorDocument::Snapshot snapshot = document_.snapshot();
        job.documentText = snapshot.text;
        job.shownName = document_.file().string();
        job.folder = document_.folder();
        if (!fileRender_.start(std::move(job))) {
            sendError(res, 409, "a render is running already");
            return;
        }
        sendJson(res, 202, {{"ok", true}});
    });
    s.Get("/api/render", [this](const httplib::Request&, httplib::Response& res) {
        const FileRenderJob::Status status = fileRender_.status();
        sendJson(res, 200,
                 {{"running", status.running},
                  {"progress", status.progress},
                  {"done", status.done},
                  {"error", status.error ? Json(printableText(*status.error)) : Json(nullptr)},
                  {"output", status.output}});
    });
    s.Post("/api/render/cancel", [this](const httplib::Request&, httplib::Response& res) {
        fileRender_.cancel();
        sendJson(res, 200, {{"ok", true}});
    });
}

} // namespace nightdust::app::editor
