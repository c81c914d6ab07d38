#pragma once

#include "app/document/json_values.h"
#include "app/export/export_options.h"

#include <filesystem>
#include <optional>
#include <string>

namespace nightdust::app::editor {
struct Route;
namespace http {
struct HttpRequest;
}
} // namespace nightdust::app::editor

// What the API's requests carry, read and checked; a request that is not well formed is refused with
// RequestRefused (400).
namespace nightdust::app::editor {

// The body a route takes, as a JSON object: an empty body is {}, a GET's is {}. A key the route does not
// take, of the body or the query, is refused with its name.
Json requestObject(const http::HttpRequest& req, const Route& route);

// A whole number in [low, high], from a query parameter's text or a JSON value; nothing when it is
// not one.
std::optional<int> wholeNumber(const std::string& text, int low, int high);
std::optional<int> wholeNumber(const Json& value, int low, int high);

// The export choices of a render request, by the names `render` gives its options (face_size for
// --face-size); anything of the wrong type is refused with UsageError, as `render` would refuse it.
ExportOptions exportOptionsFrom(const Json& body, const std::filesystem::path& output);

} // namespace nightdust::app::editor
