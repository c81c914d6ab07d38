#pragma once

#include "app/document/json_values.h"
#include "app/editor/error_answer.h"

#include <string>

namespace httplib {
struct Response;
}

// The API answers in JSON, failures as {"error": "message"}.
namespace nightdust::app::editor {

void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, int status, const std::string& message);
void sendError(httplib::Response& res, const ErrorAnswer& answer);

} // namespace nightdust::app::editor
