#pragma once

#include <host/core/types.h>
#include <host/nodes/gradient.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace nightdust::app {

using Json = nlohmann::ordered_json;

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

Json colorToJson(const host::Color& color);
Json knotsToJson(const std::vector<host::GradientKnot>& knots);

} // namespace nightdust::app
