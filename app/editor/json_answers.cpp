#include "app/editor/json_answers.h"

#include "app/system/message_text.h"

#include <httplib.h>

namespace nightdust::app::editor {

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Text from the module or a document that is not UTF-8 is replaced, never an exception.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, Json{{"error", printableText(message)}});
}

void sendError(httplib::Response& res, const ErrorAnswer& answer) {
    sendError(res, answer.status, answer.message);
}

} // namespace nightdust::app::editor
