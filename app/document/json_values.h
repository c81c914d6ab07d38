#pragma once

#include <host/core/types.h>
#include <host/nodes/gradient.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace nightdust::app {

using Json = nlohmann::ordered_json;

// Masks may hold Nightdust instances with masks of their own, down to this depth.
inline constexpr int MAX_MASK_DEPTH = 64;

// How deep the lists and objects of JSON the program is given may nest. Each nested Nightdust mask
// takes three levels (the mask, its "layers", a layer); below the deepest, a document's own deepest
// value takes seven (the document, "layers", a layer, its mask, a gradient, a knot, its colour). No
// document needs more, and a few levels are spare.
inline constexpr int MAX_JSON_DEPTH = 3 * MAX_MASK_DEPTH + 7 + 8;

// JSON text refused before it is read into values; what() tells what and where, as "nested deeper
// than 207 levels at line 1, column 208 (byte 208)".
class JsonTextRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Json::parse(text) for text from outside: documents, assigned values, request bodies. The library
// builds every level of nesting it reads (a file of 60 MB of "[" takes gigabytes before it fails), and
// stops at a NUL as at the end of the text, so that "2\0garbage" reads as 2. Both are refused with
// JsonTextRefused before any value is built, unless the library meets an error of its own first; the
// library's errors come as Json::parse throws them (nlohmann::json::parse_error, out_of_range).
Json parseJsonLimited(const std::string& text, int maxDepth = MAX_JSON_DEPTH);

// "line 3, column 14 (byte 40)" for the 1-based byte `byte` of `text`, as the library counts bytes.
std::string textPosition(const std::string& text, std::size_t byte);

// Where a value sits: the file as the user named it and the key path inside it ("layers[1].density").
struct ValuePlace {
    std::string file;
    std::string path;

    ValuePlace key(const std::string& name) const { return {file, path.empty() ? name : path + "." + name}; }
    ValuePlace index(std::size_t i) const { return {file, path + "[" + std::to_string(i) + "]"}; }
    // Throws InputError "file: path: what".
    [[noreturn]] void fail(const std::string& what) const;
    // The same as OutOfMemoryError: the machine, not the document, is short.
    [[noreturn]] void failForMemory(const std::string& what) const;
};

// Typed readers: each throws InputError naming the place when the value has the wrong type or is not
// finite.
bool readBool(const Json& value, const ValuePlace& place);
double readReal(const Json& value, const ValuePlace& place);
host::Int32 readInt32(const Json& value, const ValuePlace& place);
host::Color readColor(const Json& value, const ValuePlace& place);
// A gradient: a list of knots {"position", "color", "brightness" = 1, "bias" = 0.5, "interpolation" = 2}.
std::vector<host::GradientKnot> readKnots(const Json& value, const ValuePlace& place);
const Json& expectObject(const Json& value, const ValuePlace& place);
// Throws for text that holds a control character (below 0x20, or 0x7f), showing it escaped: no value
// holds one (a choice name, a shader name, a file name), a NUL would cut the text short where it is
// used, and the others are never meant.
void refuseControlCharacters(const std::string& text, const ValuePlace& place);

Json colorToJson(const host::Color& color);
Json knotsToJson(const std::vector<host::GradientKnot>& knots);

} // namespace nightdust::app
