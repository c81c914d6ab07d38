#pragma once

#include <chrono>
#include <cstddef>

namespace nightdust::app::editor::http {

// What one connection may hold of the server before it has shown it is allowed to (a request whose head
// passes the admission check) and after: every byte and second a client can make the server spend is
// bounded here. docs/editor.md lists them.
struct HttpLimits {
    // The request line and the headers together; a browser's head is well under 2 KB.
    std::size_t headBytes = 16 * 1024;
    std::size_t headerLines = 100;
    // A body, given by its length or in chunks (after decoding); a chunk's size line within the head's
    // bytes.
    std::size_t bodyBytes = 1 << 20;
    // The whole head must come within `headTime` of the connection's opening or of its last answer (a
    // header line now and then does not buy more), the body within `bodyTime` of its head, and the
    // client must take the answer within `answerTime`.
    std::chrono::milliseconds headTime{5000};
    std::chrono::milliseconds bodyTime{10000};
    std::chrono::milliseconds answerTime{60000};
    // After a refusal the rest of what the client sends is read and dropped for a moment, so that it gets
    // the answer instead of a reset connection.
    std::chrono::milliseconds lingerTime{2000};
    std::size_t lingerBytes = 4 << 20;
    // Connections open at once. A new one beyond this closes the connection that has waited longest for
    // its next request's head: one that holds no work, and may never have shown a token.
    std::size_t connections = 1000;
    // Threads that answer admitted requests, made when the server starts (none has to be made under
    // memory pressure); requests that may take long (previews) never hold the last `quickWorkers`.
    std::size_t workers = 8;
    std::size_t quickWorkers = 3;
};

} // namespace nightdust::app::editor::http
