/*
 * Looks up fields in a parsed request and builds the head of an answer. Headers and query
 * parameters share one linear search in which the first match wins; header names ignore ASCII
 * case, parameter names do not.
 */
#include "app/editor/http/http_message.h"

#include <algorithm>

namespace nightdust::app::editor::http {

namespace {

// The pointer leads into `fields` and holds only while that vector is unchanged. Null tells an
// absent field from one with an empty value, a difference that header() and param() drop and
// hasHeader() and hasParam() keep.
const std::string* findField(const Fields& fields, std::string_view name, bool ignoreCase) {
    for (const auto& [key, value] : fields)
        if (ignoreCase ? equalIgnoringCase(key, name) : key == name)
            return &value;
    return nullptr;
}

// Changes A to Z only, whatever the locale, and takes negative chars, which std::tolower does not.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal gets no end for `b` and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool HttpRequest::hasHeader(std::string_view name) const {
    return findField(headers, name, true) != nullptr;
}

std::string HttpRequest::header(std::string_view name) const {
    const std::string* value = findField(headers, name, true);
    return value ? *value : std::string();
}

bool HttpRequest::hasParam(std::string_view name) const {
    return findField(params, name, false) != nullptr;
}

std::string HttpRequest::param(std::string_view name) const {
    const std::string* value = findField(params, name, false);
    return value ? *value : std::string();
}

void HttpResponse::setContent(std::string content, std::string type) {
    body = std::move(content);
    contentType = std::move(type);
}

void HttpResponse::setHeader(std::string name, std::string value) {
    // Appends without looking for the name, so a header set twice is sent twice.
    headers.emplace_back(std::move(name), std::move(value));
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

std::string responseHead(const HttpResponse& response, const Fields& defaults, bool keepAlive) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head += reasonPhrase(response.status);
    head += "\r\n";
    const auto field = [&head](std::string_view name, std::string_view value) {
        head.append(name).append(": ").append(value).append("\r\n");
    };
    for (const auto& [name, value] : defaults)
        field(name, value);
    for (const auto& [name, value] : response.headers)
        field(name, value);
    if (!response.contentType.empty())
        field("Content-Type", response.contentType);
    // Counts the body as it is now, so it must be final and still in place. On a kept connection
    // this length tells the client where the next answer begins.
    field("Content-Length", std::to_string(response.body.size()));
    field("Connection", keepAlive ? "keep-alive" : "close");
    // The empty line ends the head; the body's bytes follow directly.
    head += "\r\n";
    return head;
}

} // namespace nightdust::app::editor::http
