#pragma once

#include "app/editor/console_log.h"
#include "app/editor/editor_document.h"
#include "app/editor/file_render_job.h"
#include "app/editor/http/http_server.h"
#include "app/editor/preview_renderer.h"

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace nightdust::app::editor {

// The editor's HTTP server: the page, compiled in, and the API it and scripts use (see
// docs/editor.md). It listens on 127.0.0.1 only and answers only requests that carry the session's
// token and name this server in their Host header; those that do not are refused from their head,
// before their body is read or any worker takes them.
class EditorServer {
public:
    EditorServer(EditorDocument& document, ConsoleLog& log, std::string token);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // Binds 127.0.0.1:`port` (0: a free port) and returns the port. Throws InputError when it cannot.
    int bind(int port);
    // Answers requests until stop(); call after bind(). Throws when the server cannot start.
    void run();
    // From any thread, also before run().
    void stop();

    const std::string& token() const { return token_; }

private:
    std::optional<http::HttpResponse> admit(const http::HttpRequest& head) const;
    http::HttpResponse answer(http::HttpRequest& request);

    EditorDocument& document_;
    ConsoleLog& log_;
    std::string token_;
    int port_ = 0;
    PreviewRenderer preview_;
    FileRenderJob fileRender_;
    std::vector<std::regex> routePatterns_; // editorRoutes()' paths, in their order
    std::unique_ptr<http::HttpServer> server_;
};

} // namespace nightdust::app::editor
