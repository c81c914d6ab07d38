#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nightdust::app::editor::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A request as read off the connection: its path and query decoded, header names as sent (looked up
// without regard to case), the body whole.
struct HttpRequest {
    std::string method;
    std::string target; // as sent: the path and the query
    std::string path;   // decoded
    int minorVersion = 1;
    Fields headers;
    Fields params; // the query's, decoded, in order
    std::string body;
    std::vector<std::string> matches; // the route pattern's groups, [0] the whole path

    bool hasHeader(std::string_view name) const;
    // The first header of that name; empty when there is none.
    std::string header(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // The first parameter of that name; empty when there is none.
    std::string param(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    Fields headers;
    std::string contentType;
    std::string body;

    void setContent(std::string content, std::string type);
    void setHeader(std::string name, std::string value);
};

// The response's head as it goes on the wire, its body to follow: `defaults` first, then the
// response's own headers, its length, and whether the connection stays open.
std::string responseHead(const HttpResponse& response, const Fields& defaults, bool keepAlive);

// The standard reason phrase of a status ("Not Found"); "Unknown" for one this server never gives.
std::string_view reasonPhrase(int status);

bool equalIgnoringCase(std::string_view a, std::string_view b);

} // namespace nightdust::app::editor::http
