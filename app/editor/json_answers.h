#pragma once

#include "app/document/json_values.h"
#include "app/editor/error_answer.h"

#include <string>

namespace nightdust::app::editor::http {
struct HttpResponse;
}

// The API answers in JSON, failures as {"error": "message"}.
namespace nightdust::app::editor {

void sendJson(http::HttpResponse& res, int status, const Json& body);
void sendError(http::HttpResponse& res, int status, const std::string& message);
void sendError(http::HttpResponse& res, const ErrorAnswer& answer);

} // namespace nightdust::app::editor
