#pragma once

#include "app/document/json_values.h"
#include "app/export/export_options.h"

#include <filesystem>
#include <optional>
#include <string>

namespace httplib {
struct Request;
}

// What the API's requests carry, read and checked; a request that is not well formed is refused with
// RequestRefused (400).
namespace nightdust::app::editor {

// The request's body as a JSON object (an empty body is {}).
Json requestObject(const httplib::Request& req);

// A whole number in [low, high], from a query parameter's text or a JSON value; nothing when it is
// not one.
std::optional<int> wholeNumber(const std::string& text, int low, int high);
std::optional<int> wholeNumber(const Json& value, int low, int high);

// The export choices of a render request, by the names `render` gives its options (face_size for
// --face-size); anything of the wrong type is refused with UsageError, as `render` would refuse it.
ExportOptions exportOptionsFrom(const Json& body, const std::filesystem::path& output);

} // namespace nightdust::app::editor
