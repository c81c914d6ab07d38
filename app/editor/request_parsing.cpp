/*
 * Turns a request's query and body into checked values. requestObject refuses unknown keys and
 * bodies that are not JSON objects; the object it returns can then be read value by value with
 * wholeNumber, or whole by exportOptionsFrom. A malformed request ends in RequestRefused and a
 * wrong option in UsageError, while wholeNumber returns nothing and leaves the message to its
 * caller.
 */
#include "app/editor/request_parsing.h"

#include "app/document/suggestions.h"
#include "app/editor/editor_routes.h"
#include "app/editor/error_answer.h"
#include "app/editor/http/http_message.h"
#include "app/render/render_limits.h"
#include "app/system/app_errors.h"
#include "app/system/memory_reserve.h"
#include "app/system/message_text.h"

#include <algorithm>
#include <charconv>

namespace nightdust::app::editor {

namespace {

// A key the route does not take, refused by its name, with the nearest it does take.
void checkKey(const std::string& key, std::span<const std::string_view> keys, const char* where) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
        return;
    // With the keys width and height the message says "only width, height"; with no keys it says
    // "none is".
    std::string taken;
    for (const std::string_view name : keys)
        taken.append(taken.empty() ? "" : ", ").append(name);
    throw RequestRefused(400, std::string(where) + " \"" + printableText(key) + "\" is not taken here (" +
                                  (taken.empty() ? std::string("none is") : "only " + taken) + ")" +
                                  didYouMean(key, keys));
}

} // namespace

Json requestObject(const http::HttpRequest& req, const Route& route) {
    const bool get = route.method == Method::Get;
    // The query may carry token whatever the method. Beyond that, a GET takes the route's keys
    // here; other methods take them in the body, so the empty list refuses any further parameter.
    for (const auto& [name, value] : req.params)
        if (name != "token")
            checkKey(name, get ? route.keys : std::span<const std::string_view>(), "query parameter");
    if (get)
        return Json::object();
    // The JSON library takes some tens of bytes of memory for each byte of text.
    constexpr std::size_t MEMORY_PER_BODY_BYTE = 32;
    // Asked before parsing, because the parsed values are what takes the room: a 1 MB body needs
    // 32 MB.
    if (!memoryAvailable(req.body.size() * MEMORY_PER_BODY_BYTE))
        throw OutOfMemoryError("not enough memory to read the request's " +
                               std::to_string(req.body.size() / 1024 + 1) + " KB; try again");
    Json body = Json::object();
    try {
        // A body holds one value a document may hold, one level down.
        if (!req.body.empty())
            body = parseJsonLimited(req.body, MAX_JSON_DEPTH + 1);
    } catch (const JsonTextRefused& e) {
        throw RequestRefused(400, std::string("the request body is refused: ") + e.what());
    } catch (const nlohmann::json::exception&) {
        throw RequestRefused(400, "the request body must be a JSON object");
    }
    // JSON such as [1] or null parses without an exception but has no keys to check; an empty body
    // is still the {} from above.
    if (!body.is_object())
        throw RequestRefused(400, "the request body must be a JSON object");
    for (const auto& [name, value] : body.items())
        checkKey(name, route.keys, "key");
    return body;
}

std::optional<int> wholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so ptr != end turns away "12px". A
    // leading space or plus sign, or a number too large for int, is reported in ec.
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumber(const Json& value, int low, int high) {
    if (!value.is_number_integer())
        return std::nullopt;
    const long long n = value.get<long long>();
    // Compared while still a long long: 4294967297 cast to int first would become 1 and could
    // pass.
    if (n < low || n > high)
        return std::nullopt;
    return static_cast<int>(n);
}

ExportOptions exportOptionsFrom(const Json& body, const std::filesystem::path& output) {
    ExportOptions o;
    o.output = output.string();
    o.outputGiven = true;
    // This and the two helpers below leave an option at its default when its key is absent. A key
    // given as null counts as present and fails the type check.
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

} // namespace nightdust::app::editor
