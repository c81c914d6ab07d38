#pragma once

#include "app/document/json_values.h"
#include "app/editor/console_log.h"
#include "app/editor/editor_document.h"
#include "app/editor/error_answer.h"
#include "app/editor/file_render_job.h"
#include "app/editor/preview_renderer.h"

#include "app/editor/http/http_message.h"

#include <span>
#include <string>
#include <string_view>

namespace nightdust::app::editor {

// What the routes work on: the editor's document, its log and jobs, and the session's token.
struct RouteContext {
    EditorDocument& document;
    ConsoleLog& log;
    PreviewRenderer& preview;
    FileRenderJob& fileRender;
    const std::string& token;
    // The request's body as a JSON object ({} for a GET), its keys among the route's.
    const Json& body;
};

enum class Method { Get, Post };

// One path of the page or the API (see docs/editor.md). A route answers on `res`, or throws: whatever
// it throws is answered through errorAnswerFor with the route's `inputFault`.
struct Route {
    Method method;
    const char* path; // a regular expression for the whole path, whose groups are req.matches
    InputFault inputFault;
    void (*handle)(RouteContext& context, const http::HttpRequest& req, http::HttpResponse& res);
    // The keys the route takes: of the body for a POST, of the query for a GET (where token= is taken
    // too); any other is refused with its name.
    std::span<const std::string_view> keys = {};
};

// Every route of the editor, in the order the server tries them.
std::span<const Route> editorRoutes();

} // namespace nightdust::app::editor
