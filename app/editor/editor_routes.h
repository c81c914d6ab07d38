#pragma once

#include "app/editor/console_log.h"
#include "app/editor/editor_document.h"
#include "app/editor/error_answer.h"
#include "app/editor/file_render_job.h"
#include "app/editor/preview_renderer.h"

#include <span>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace nightdust::app::editor {

// What the routes work on: the editor's document, its log and jobs, and the session's token.
struct RouteContext {
    EditorDocument& document;
    ConsoleLog& log;
    PreviewRenderer& preview;
    FileRenderJob& fileRender;
    const std::string& token;
};

enum class Method { Get, Post };

// One path of the page or the API (see docs/editor.md). A route answers on `res`, or throws: whatever
// it throws is answered through errorAnswerFor with the route's `inputFault`.
struct Route {
    Method method;
    const char* path; // httplib's pattern: a path, or a regular expression whose groups are req.matches
    InputFault inputFault;
    void (*handle)(RouteContext& context, const httplib::Request& req, httplib::Response& res);
};

// Every route of the editor, in the order the server tries them.
std::span<const Route> editorRoutes();

} // namespace nightdust::app::editor
