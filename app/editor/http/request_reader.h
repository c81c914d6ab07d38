#pragma once

#include "app/editor/http/http_limits.h"
#include "app/editor/http/http_message.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace nightdust::app::editor::http {

struct Refusal {
    int status = 400;
    std::string message;
};

// Reads the requests of one connection from its bytes as they come, never holding more than the limits
// allow: the head line by line up to its bytes and lines, the body by its length or chunk by chunk,
// refused as soon as it would go beyond them. Bytes that come after a request are kept for the next.
class RequestReader {
public:
    enum class Step {
        More,     // the request is not whole yet
        HeadRead, // the head is read and checked: take() again (with no bytes) for the body
        Whole,    // request() is the whole request
        Refused,  // refusal() says why; nothing more is read
    };

    explicit RequestReader(const HttpLimits& limits) : limits_(limits) {}

    Step take(std::string_view bytes);

    HttpRequest& request() { return request_; }
    const Refusal& refusal() const { return refusal_; }
    // Whether the client keeps the connection for another request (HTTP/1.1 unless it says close).
    bool keepAlive() const { return keepAlive_; }
    // Whether the client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const { return expectsContinue_; }
    // Whether any byte of the next request has come.
    bool started() const { return stage_ != Stage::Head || !pending_.empty(); }
    // Goes on to the next request, keeping the bytes that came after this one.
    void next();

private:
    enum class Stage { Head, SizedBody, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    Step refuse(int status, std::string message);
    Step readHead();
    Step headLine(std::string_view line);
    Step requestLine(std::string_view line);
    Step headEnd();
    Step readBody();
    // The next line of pending_ from consumed_, without its line end; false when it has not come whole.
    bool nextLine(std::string_view& line);

    HttpLimits limits_;
    Stage stage_ = Stage::Head;
    std::string pending_;
    std::size_t consumed_ = 0; // bytes of pending_ already read
    std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line end after consumed_
    std::size_t headBytes_ = 0;
    std::size_t headerLines_ = 0;
    bool requestLineRead_ = false;
    std::size_t bodyLeft_ = 0; // of a sized body, or of the chunk being read
    std::size_t trailerBytes_ = 0;
    HttpRequest request_;
    Refusal refusal_;
    bool keepAlive_ = true;
    bool expectsContinue_ = false;
};

// "1 MB", "16 KB" or "100 bytes": a limit as a message shows it.
std::string sizeText(std::size_t bytes);

} // namespace nightdust::app::editor::http
