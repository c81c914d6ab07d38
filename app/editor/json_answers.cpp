#include "app/editor/json_answers.h"

#include "app/system/message_text.h"

#include "app/editor/http/http_message.h"

namespace nightdust::app::editor {

void sendJson(http::HttpResponse& res, int status, const Json& body) {
    res.status = status;
    // Text from the module or a document that is not UTF-8 is replaced, never an exception.
    res.setContent(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendError(http::HttpResponse& res, int status, const std::string& message) {
    sendJson(res, status, Json{{"error", printableText(message)}});
}

void sendError(http::HttpResponse& res, const ErrorAnswer& answer) {
    sendError(res, answer.status, answer.message);
}

} // namespace nightdust::app::editor
