// The editor's request reader on any bytes, in any pieces: it must never crash or hold more than its
// limits, and what it calls whole must be within them. The first byte sets the size of the pieces.

#include <app/editor/http/request_reader.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using nightdust::app::editor::http::HttpLimits;
using nightdust::app::editor::http::RequestReader;

namespace {

HttpLimits limits() {
    HttpLimits small;
    small.headBytes = 512;
    small.headerLines = 8;
    small.bodyBytes = 256;
    return small;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    static const HttpLimits LIMITS = limits();
    RequestReader reader(LIMITS);
    while (true) {
        const std::string_view now = bytes.substr(0, piece);
        bytes.remove_prefix(now.size());
        RequestReader::Step step = reader.take(now);
        while (step == RequestReader::Step::HeadRead)
            step = reader.take({});
        if (step == RequestReader::Step::Refused)
            return 0;
        if (step == RequestReader::Step::Whole) {
            if (reader.request().body.size() > LIMITS.bodyBytes ||
                reader.request().headers.size() > LIMITS.headerLines)
                std::abort();
            reader.next();
            continue; // the bytes that came with it may hold the next request already
        }
        if (bytes.empty())
            return 0;
    }
}
