#include "app/system/message_text.h"

#include <cstdint>
#include <cstdio>

namespace nightdust::app {

namespace {

// The length of the UTF-8 sequence at `at` and its code point, or 0 when the bytes are not UTF-8.
std::size_t decodeUtf8(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// C1 controls, line and paragraph separators, and the marks that embed, override or isolate a
// direction of text.
bool escapedCodePoint(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char code[16];
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == '\n' || c == '\t' || c == '\r') {
            out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = c >= 0x80 ? decodeUtf8(text, i, codePoint) : 0;
        if (length == 0) {
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
            ++i;
        } else if (escapedCodePoint(codePoint)) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(codePoint));
            out += code;
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// The nearest place at or before `at` where a UTF-8 sequence starts.
std::size_t sequenceStart(const std::string& text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

} // namespace

bool isUtf8(std::string_view text) {
    std::uint32_t codePoint = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = decodeUtf8(text, i, codePoint);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string printableText(std::string_view text, std::size_t limit) {
    // Only the ends of a long text are shown, so only they are escaped.
    const std::size_t window = limit * 4 + 16;
    std::string head;
    std::string tail;
    std::size_t middle = 0;
    if (text.size() > 2 * window) {
        head = escaped(text.substr(0, window));
        tail = escaped(text.substr(text.size() - window));
        middle = text.size() - 2 * window;
    } else {
        head = escaped(text);
    }
    if (middle == 0 && head.size() <= limit)
        return head;
    if (middle == 0) {
        tail = head;
        head.clear();
    }
    // Keep the first and the last half of the limit, each cut where a character starts.
    const std::size_t half = limit / 2;
    const std::string all = head + tail;
    const std::size_t headEnd = sequenceStart(all, half);
    const std::size_t tailStart = sequenceStart(all, all.size() - half);
    const std::size_t leftOut = (tailStart - headEnd) + middle;
    return all.substr(0, headEnd) + " [... " + std::to_string(leftOut) + " bytes left out ...] " +
           all.substr(tailStart);
}

} // namespace nightdust::app
