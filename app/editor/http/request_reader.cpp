/*
 * Turns the bytes of one connection into HTTP requests, however they are split between calls.
 * Bytes gather in pending_, and take() picks the reader by stage_: readHead() goes line by line to
 * the blank line, where headEnd() settles how the body is framed, and readBody() then moves
 * through the body stages to Done. Between the two take() stops with HeadRead, so it has to be
 * called again, with no bytes if need be, to reach Whole. Malformed or oversized input goes
 * through refuse(), after which take() only repeats Refused. After Whole, next() clears the
 * request but leaves pending_, where the following one may already lie.
 */
#include "app/editor/http/request_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace nightdust::app::editor::http {

namespace {

// The longest line a chunk's size may take, extensions included.
constexpr std::size_t MAX_CHUNK_LINE_BYTES = 1024;

// The characters of a method-like word or header name; a space is not one, so headLine() refuses
// "Host : x".
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there, less than
// 0x20, and pass for a control character.
bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank text ends here, since substr() throws when it is given npos as its start.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX decoded (and '+' as a space in a query); nothing when an escape is malformed or the text holds a
// control character, which no path or parameter of this server has.
std::optional<std::string> decoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie within the text: in "%4" i + 2 equals the size and the escape
            // is refused, while "%41" goes on to give 0x41, 'A'.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so that %00 or %0A is refused just as the raw byte is.
        if (isControl(c))
            return std::nullopt;
        out += c;
    }
    return out;
}

// Whether a comma-separated header value lists `token`.
bool listsToken(std::string_view value, std::string_view token) {
    // Whole items are compared, without their blanks: "keep-alive, Close" lists close, "closed"
    // does not.
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (equalIgnoringCase(trimmed(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

// A larger unit is used only when it divides evenly, so no limit is shown rounded: 16384 gives "16
// KB", 1536 gives "1536 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

RequestReader::Step RequestReader::take(std::string_view bytes) {
    // Bytes that come after a refusal are not stored, so pending_ stops growing.
    if (stage_ == Stage::Failed)
        return Step::Refused;
    pending_.append(bytes);
    Step step = Step::More;
    if (stage_ == Stage::Head)
        step = readHead();
    else if (stage_ == Stage::Done)
        step = Step::Whole;
    else
        step = readBody();
    // What was read goes; what is left is a partial line or the next request's start.
    pending_.erase(0, consumed_);
    // scanned_ counts from the start of pending_ and moves back with the erased bytes. Body bytes
    // may have been consumed past it, and the minimum then keeps it from wrapping: 40 with 100
    // consumed becomes 0.
    scanned_ -= std::min(scanned_, consumed_);
    consumed_ = 0;
    return step;
}

// Belongs after Whole: with body bytes still due, the rest of the body would be read as a request
// line. scanned_ stays as it is because it describes pending_, which is kept.
void RequestReader::next() {
    stage_ = Stage::Head;
    headBytes_ = 0;
    headerLines_ = 0;
    requestLineRead_ = false;
    bodyLeft_ = 0;
    trailerBytes_ = 0;
    request_ = HttpRequest();
    keepAlive_ = true;
    expectsContinue_ = false;
}

RequestReader::Step RequestReader::refuse(int status, std::string message) {
    // Failed makes later calls of take() return at once. The connection cannot be kept, as nothing
    // tells where another request would start.
    stage_ = Stage::Failed;
    keepAlive_ = false;
    refusal_ = {status, std::move(message)};
    return Step::Refused;
}

bool RequestReader::nextLine(std::string_view& line) {
    // The search goes on where the last one gave up, so a long line coming in small pieces is not
    // searched from its start each time.
    const std::size_t end = pending_.find('\n', std::max(scanned_, consumed_));
    if (end == std::string::npos) {
        scanned_ = pending_.size();
        return false;
    }
    // The line is a view into pending_, good only until take() erases what was consumed; whatever
    // must last is copied into request_.
    line = std::string_view(pending_).substr(consumed_, end - consumed_);
    // The line feed ends the line and one carriage return before it is dropped, so a bare line
    // feed ends a line too.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    consumed_ = end + 1;
    scanned_ = consumed_;
    return true;
}

RequestReader::Step RequestReader::readHead() {
    const std::string headTooLarge =
        "request head too large (at most " + sizeText(limits_.headBytes) + " of request line and headers)";
    for (;;) {
        const std::size_t before = consumed_;
        std::string_view line;
        if (!nextLine(line)) {
            // The unfinished line counts as well, or a line that never ends would let pending_
            // grow without bound.
            if (headBytes_ + (pending_.size() - consumed_) > limits_.headBytes)
                return refuse(431, headTooLarge);
            return Step::More;
        }
        // Line ends are counted, "GET / HTTP/1.1" with its two making 16 bytes. Blank lines
        // skipped before the request line are counted too, so they cannot go on for ever.
        headBytes_ += consumed_ - before;
        if (headBytes_ > limits_.headBytes)
            return refuse(431, headTooLarge);
        if (!requestLineRead_ && line.empty())
            continue; // a line end left after the last request's body
        if (line.empty())
            return headEnd();
        const Step step = headLine(line);
        if (step != Step::More)
            return step;
    }
}

RequestReader::Step RequestReader::headLine(std::string_view line) {
    if (!requestLineRead_) {
        requestLineRead_ = true;
        return requestLine(line);
    }
    if (++headerLines_ > limits_.headerLines)
        return refuse(431, "too many header lines (at most " + std::to_string(limits_.headerLines) + ")");
    // readHead() has dealt with empty lines, so front() has a character to look at.
    if (line.front() == ' ' || line.front() == '\t')
        return refuse(400, "malformed header: a line folded onto the one before");
    const std::size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    if (colon == std::string_view::npos || name.empty() ||
        !std::all_of(name.begin(), name.end(), isTokenChar))
        return refuse(400, "malformed header line (NAME: value)");
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) { return isControl(c) && c != '\t'; }))
        return refuse(400, "header " + std::string(name) + ": holds a control character");
    request_.headers.emplace_back(name, value);
    return Step::More;
}

RequestReader::Step RequestReader::requestLine(std::string_view line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are allowed, so the three parts can be cut in one way only; a space in
    // the path has to come as %20.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return refuse(400, "malformed request line (METHOD /path HTTP/1.1)");
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (method.empty() ||
        !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return refuse(400, "malformed request line: the method must be a word in capitals (GET, POST)");
    if (version == "HTTP/1.1")
        request_.minorVersion = 1;
    else if (version == "HTTP/1.0")
        request_.minorVersion = 0;
    else if (version.starts_with("HTTP/"))
        return refuse(505, "only HTTP/1.1 and HTTP/1.0 are served");
    else
        return refuse(400, "malformed request line (METHOD /path HTTP/1.1)");
    if (target.empty() || target.front() != '/' ||
        std::any_of(target.begin(), target.end(), [](char c) { return isControl(c); }))
        return refuse(400, "malformed request line: the target must be a path from /");
    request_.method = method;
    request_.target = target;
    // Cut at the first '?' before decoding, so an escaped one stays in the path, and '+' is no
    // space there: "/a+b%3Fc?x=1" has the path "/a+b?c".
    const std::size_t question = target.find('?');
    const std::optional<std::string> path = decoded(target.substr(0, question), false);
    if (!path)
        return refuse(400, "malformed path: a bad %-escape or a control character");
    request_.path = *path;
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // Pairs are split before they are decoded, so an escaped '&' or '=' belongs to its name or
    // value. "a=1%262&b&=3" gives a as "1&2" and b as empty, and drops the pair without a name. A
    // repeated name is kept each time, in order.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        const std::optional<std::string> name = decoded(pair.substr(0, equals), true);
        const std::optional<std::string> value =
            decoded(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!name || !value)
            return refuse(400, "malformed query: a bad %-escape or a control character");
        if (!name->empty())
            request_.params.emplace_back(*name, *value);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return Step::More;
}

RequestReader::Step RequestReader::headEnd() {
    std::size_t hosts = 0;
    std::size_t lengths = 0;
    std::size_t encodings = 0;
    std::string length;
    std::string encoding;
    // The version sets the default and Connection may change it: HTTP/1.0 closes unless keep-alive
    // is listed, and close wins where one header lists both.
    keepAlive_ = request_.minorVersion == 1;
    // Headers that may come once are counted, not just kept, so a second one is refused below even
    // when both values agree.
    for (const auto& [name, value] : request_.headers) {
        if (equalIgnoringCase(name, "Host"))
            ++hosts;
        else if (equalIgnoringCase(name, "Content-Length"))
            ++lengths, length = value;
        else if (equalIgnoringCase(name, "Transfer-Encoding"))
            ++encodings, encoding = value;
        else if (equalIgnoringCase(name, "Connection")) {
            if (listsToken(value, "close"))
                keepAlive_ = false;
            else if (listsToken(value, "keep-alive"))
                keepAlive_ = true;
        } else if (equalIgnoringCase(name, "Expect") && equalIgnoringCase(value, "100-continue"))
            expectsContinue_ = request_.minorVersion == 1;
    }
    // Two readings of where a request ends or whom it is for are how requests are smuggled past a check.
    if (hosts > 1)
        return refuse(400, "more than one Host header");
    if (lengths > 1 || encodings > 1)
        return refuse(400, "more than one Content-Length or Transfer-Encoding header");
    if (lengths && encodings)
        return refuse(400, "both Content-Length and Transfer-Encoding: the body's end is not clear");
    const std::string tooLarge = "request too large (at most " + sizeText(limits_.bodyBytes) + ")";
    if (encodings) {
        if (!equalIgnoringCase(encoding, "chunked"))
            return refuse(501, "Transfer-Encoding " + encoding + " is not served (only chunked)");
        if (request_.minorVersion == 0)
            return refuse(400, "Transfer-Encoding in an HTTP/1.0 request");
        // The whole size is not known yet, so the body limit is checked chunk by chunk in
        // readBody().
        stage_ = Stage::ChunkSize;
        return Step::HeadRead;
    }
    if (lengths) {
        std::size_t bytes = 0;
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
        // The number must fill the whole value: "12x", "+12" and "5, 5" are malformed. One too big
        // for size_t still has its end after the last digit, so it passes here and gets 413
        // instead of 400.
        if (length.empty() || end != length.data() + length.size() ||
            (error != std::errc() && error != std::errc::result_out_of_range))
            return refuse(400, "Content-Length must be a whole number of bytes");
        if (error == std::errc::result_out_of_range || bytes > limits_.bodyBytes)
            return refuse(413, tooLarge);
        bodyLeft_ = bytes;
        stage_ = bytes > 0 ? Stage::SizedBody : Stage::Done;
        return Step::HeadRead;
    }
    // With neither header there is no body, and bytes that follow belong to the next request.
    stage_ = Stage::Done;
    return Step::HeadRead;
}

RequestReader::Step RequestReader::readBody() {
    const std::string tooLarge = "request too large (at most " + sizeText(limits_.bodyBytes) + ")";
    for (;;) {
        switch (stage_) {
        case Stage::SizedBody:
        case Stage::ChunkData: {
            // Takes no more than is due, since what follows is a chunk's line end or the next
            // request. With 10 bytes due and 4 waiting, it takes 4 and asks for more with 6 left.
            const std::size_t n = std::min(bodyLeft_, pending_.size() - consumed_);
            request_.body.append(pending_, consumed_, n);
            consumed_ += n;
            bodyLeft_ -= n;
            if (bodyLeft_ > 0)
                return Step::More;
            stage_ = stage_ == Stage::SizedBody ? Stage::Done : Stage::ChunkEnd;
            break;
        }
        case Stage::ChunkSize: {
            std::string_view line;
            if (!nextLine(line)) {
                // Bounds what is held while the size line has no end yet.
                if (pending_.size() - consumed_ > MAX_CHUNK_LINE_BYTES)
                    return refuse(400, "malformed chunk: its size line is too long");
                return Step::More;
            }
            // An extension after ';' is ignored: "1A;name=x" is a chunk of 26 bytes.
            const std::string_view digits = trimmed(line.substr(0, line.find(';')));
            std::size_t size = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
            if (digits.empty() || end != digits.data() + digits.size() ||
                (error != std::errc() && error != std::errc::result_out_of_range))
                return refuse(400, "malformed chunk: its size must be a hexadecimal number");
            // Compared with the room left, because adding a huge size to the body's could wrap.
            // The room is never negative, as each earlier chunk passed this check. With a limit of
            // 1000 and 900 read, 100 passes and 101 is refused, before any of its data is taken.
            if (error == std::errc::result_out_of_range || size > limits_.bodyBytes - request_.body.size())
                return refuse(413, tooLarge);
            bodyLeft_ = size;
            // A chunk of size 0 is the last one and carries no data.
            stage_ = size == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        }
        case Stage::ChunkEnd: {
            std::string_view line;
            if (!nextLine(line)) {
                // A single byte may be the carriage return of a line end still on its way; two
                // bytes without a line feed cannot be one.
                if (pending_.size() - consumed_ > 1)
                    return refuse(400, "malformed chunk: its data is longer than its size says");
                return Step::More;
            }
            if (!line.empty())
                return refuse(400, "malformed chunk: its data is longer than its size says");
            stage_ = Stage::ChunkSize;
            break;
        }
        case Stage::Trailers: {
            const std::size_t before = consumed_;
            std::string_view line;
            const bool whole = nextLine(line);
            trailerBytes_ += whole ? consumed_ - before : 0;
            // Trailers have the head's byte limit for themselves, the unfinished line included, so
            // they cannot go on without end.
            if (trailerBytes_ + (whole ? 0 : pending_.size() - consumed_) > limits_.headBytes)
                return refuse(431,
                              "request trailers too large (at most " + sizeText(limits_.headBytes) + ")");
            if (!whole)
                return Step::More;
            // Trailer fields are read past, never taken as headers: the head has been checked already.
            if (line.empty())
                stage_ = Stage::Done;
            break;
        }
        case Stage::Done:
            return Step::Whole;
        // take() does not call this in either stage; the cases complete the switch.
        case Stage::Head:
        case Stage::Failed:
            return Step::Refused;
        }
    }
}

} // namespace nightdust::app::editor::http
