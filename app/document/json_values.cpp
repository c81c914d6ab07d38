/*
 * Turns JSON text into values the program can use, and those values back into JSON.
 * parseJsonLimited() scans the text for deep nesting before the library builds a tree from it. The
 * read functions then check one value each and convert it, and readKnots() is put together from
 * the simpler ones. Each takes a ValuePlace, extended by key or index on the way down, so that a
 * refusal names the exact spot. Refusals are thrown, so a returned value has passed its checks.
 */
#include "app/document/json_values.h"

#include "app/system/app_errors.h"
#include "app/system/message_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace nightdust::app {

namespace {

// Worded to follow "found" in the messages below. The default covers the library's separate
// signed, unsigned and floating number types.
const char* typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "true or false";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

// The first byte (1-based) of text where lists and objects open deeper than `maxDepth`, or where a NUL
// stands, outside the strings; 0 when there is none. Strings are passed over as the library reads
// them, so that brackets inside them do not count. Text the library reads without error up to a byte
// nests as deep there as counted here; text it fails on earlier is its own error to report.
struct TextFault {
    std::size_t byte = 0;
    // Tells a NUL from too deep a nesting, as the two get different messages.
    bool nul = false;
};

// With maxDepth 1, the text [[1]] gives byte 2: the second bracket raises depth to 2. An unmatched
// closing bracket can take depth below zero, but the library fails at that bracket, so the count
// after it no longer matters.
TextFault firstTextFault(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the string state, so a raw NUL within a string is found too, unless a
        // backslash stands right before it.
        if (c == '\0')
            return {i + 1, true};
        if (inString) {
            if (c == '\\')
                ++i; // an escaped quote does not end the string (the library refuses a NUL escaped)
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return {i + 1, false};
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

// Reads as the library does without building anything, and stops where the nesting goes beyond the
// limit: tells whether the library's own error comes first, and where.
class NestingReader : public nlohmann::json_sax<Json> {
public:
    explicit NestingReader(int maxDepth) : maxDepth_(maxDepth) {}

    // Where the library's own error stands, past any text when it has none.
    std::size_t errorByte = std::numeric_limits<std::size_t>::max();

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false makes the library stop reading without calling parse_error(), so errorByte
    // keeps its initial value when the limit is what ended the reading.
    bool start_object(std::size_t) override { return ++depth_ <= maxDepth_; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return ++depth_ <= maxDepth_; }
    bool end_array() override { return close(); }
    // Keeps only the position. The exception itself is dropped, because parseJsonLimited() parses
    // again to have the library throw it.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        errorByte = position;
        return false;
    }

private:
    bool close() {
        --depth_;
        return true;
    }
    int maxDepth_;
    int depth_ = 0;
};

} // namespace

// The plain scan runs on all text, and the second reading only when it found a fault. If the
// library's own error comes earlier, say at byte 5 with the fault at byte 9, control falls through
// to the final parse, which throws that error. Otherwise JsonTextRefused is thrown and no tree is
// built.
Json parseJsonLimited(const std::string& text, int maxDepth) {
    const TextFault fault = firstTextFault(text, maxDepth);
    if (fault.byte != 0) {
        NestingReader reader(maxDepth);
        Json::sax_parse(text, &reader);
        // An error before the fault is the library's to report, and it reads only that far: no deeper
        // than the limit.
        if (reader.errorByte >= fault.byte)
            throw JsonTextRefused(fault.nul
                                      ? textPosition(text, fault.byte) +
                                            ": malformed JSON: a NUL character, which JSON text never holds"
                                      : "nested deeper than " + std::to_string(maxDepth) + " levels at " +
                                            textPosition(text, fault.byte));
    }
    return Json::parse(text);
}

std::string textPosition(const std::string& text, std::size_t byte) {
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1) + " (byte " +
           std::to_string(byte) + ")";
}

// The cast matters where char is signed: bytes of UTF-8 characters from 0x80 up would be negative
// there and pass for control characters.
void refuseControlCharacters(const std::string& text, const ValuePlace& place) {
    const bool control = std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (control)
        place.fail("\"" + printableText(text) + "\": no value holds a control character");
}

// Throws on every path, so the readers below go on without an else after calling it. An empty path
// stands for the document itself.
void ValuePlace::fail(const std::string& what) const {
    throw InputError(file + ": " + (path.empty() ? std::string("top level") : path) + ": " + what);
}

void ValuePlace::failForMemory(const std::string& what) const {
    throw OutOfMemoryError(file + ": " + (path.empty() ? std::string("top level") : path) + ": " + what);
}

const Json& expectObject(const Json& value, const ValuePlace& place) {
    if (!value.is_object())
        place.fail(std::string("expected an object, found ") + typeName(value));
    return value;
}

bool readBool(const Json& value, const ValuePlace& place) {
    if (!value.is_boolean())
        place.fail(std::string("expected true or false, found ") + typeName(value));
    return value.get<bool>();
}

// Whole numbers are accepted as well; those too large for a double to hold exactly are rounded.
// The finite check covers values built in code, which can carry an infinity or NaN.
double readReal(const Json& value, const ValuePlace& place) {
    if (!value.is_number())
        place.fail(std::string("expected a number, found ") + typeName(value));
    const double real = value.get<double>();
    if (!std::isfinite(real))
        place.fail("expected a finite number");
    return real;
}

// Accepts a number written as a real if it is whole: 3.0 gives 3, while 2.5 is refused. Both
// limits are exact as doubles, so the comparisons lose nothing at the ends.
host::Int32 readInt32(const Json& value, const ValuePlace& place) {
    constexpr double low = std::numeric_limits<host::Int32>::min();
    constexpr double high = std::numeric_limits<host::Int32>::max();
    if (value.is_number_integer()) {
        // The library counts unsigned numbers as integers too. They are read as unsigned first,
        // since one above the signed 64-bit range would wrap to a negative number and get the
        // wrong treatment.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(high))
                place.fail("expected an integer from -2147483648 to 2147483647");
            return static_cast<host::Int32>(u);
        }
        const auto i = value.get<std::int64_t>();
        if (i < low || i > high)
            place.fail("expected an integer from -2147483648 to 2147483647");
        return static_cast<host::Int32>(i);
    }
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (!std::isfinite(real) || real != std::floor(real))
            place.fail("expected a whole number");
        // Must come before the cast: converting a double outside the target's range is undefined
        // behaviour. A value such as 1e10 is whole and gets this far.
        if (real < low || real > high)
            place.fail("expected an integer from -2147483648 to 2147483647");
        return static_cast<host::Int32>(real);
    }
    place.fail(std::string("expected a whole number, found ") + typeName(value));
}

// Needs exactly three numbers but sets no range for them. The braces evaluate from left to right,
// so the first bad component is the one reported.
host::Color readColor(const Json& value, const ValuePlace& place) {
    if (!value.is_array() || value.size() != 3)
        place.fail("expected a colour [r, g, b]");
    return host::Color{readReal(value[0], place.index(0)), readReal(value[1], place.index(1)),
                       readReal(value[2], place.index(2))};
}

// Keeps the knots in the order given, without sorting them or limiting positions. An empty list
// gives an empty vector.
std::vector<host::GradientKnot> readKnots(const Json& value, const ValuePlace& place) {
    if (!value.is_array())
        place.fail(std::string("expected a list of gradient knots, found ") + typeName(value));
    std::vector<host::GradientKnot> knots;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const ValuePlace knotPlace = place.index(i);
        const Json& knot = expectObject(value[i], knotPlace);
        host::GradientKnot k;
        // Position and colour are required, and a number alone could not show that its key was
        // absent, hence the flags. The other three fields may be left out and then stay as
        // host::GradientKnot sets them up.
        bool hasPosition = false;
        bool hasColor = false;
        for (const auto& [name, field] : knot.items()) {
            const ValuePlace fieldPlace = knotPlace.key(name);
            if (name == "position") {
                k.position = readReal(field, fieldPlace);
                hasPosition = true;
            } else if (name == "color") {
                k.color = readColor(field, fieldPlace);
                hasColor = true;
            } else if (name == "brightness") {
                k.brightness = readReal(field, fieldPlace);
            } else if (name == "bias") {
                k.bias = readReal(field, fieldPlace);
            } else if (name == "interpolation") {
                k.interpolation = readInt32(field, fieldPlace);
            } else {
                // An unknown key is refused rather than skipped, so a misspelt optional key such
                // as "bais" does not go unnoticed.
                fieldPlace.fail("unknown key (a knot has position, color, brightness, bias, interpolation)");
            }
        }
        if (!hasPosition)
            knotPlace.fail("a gradient knot needs a \"position\"");
        if (!hasColor)
            knotPlace.fail("a gradient knot needs a \"color\"");
        knots.push_back(k);
    }
    return knots;
}

Json colorToJson(const host::Color& color) {
    return Json::array({color.r, color.g, color.b});
}

// Writes all five keys under the names readKnots() accepts, the optional ones included, so a list
// with finite numbers can be read back. A key added here must be added there too, or it is refused
// as unknown.
Json knotsToJson(const std::vector<host::GradientKnot>& knots) {
    Json list = Json::array();
    for (const host::GradientKnot& k : knots) {
        Json knot = Json::object();
        knot["position"] = k.position;
        knot["color"] = colorToJson(k.color);
        knot["brightness"] = k.brightness;
        knot["bias"] = k.bias;
        knot["interpolation"] = k.interpolation;
        list.push_back(std::move(knot));
    }
    return list;
}

} // namespace nightdust::app
