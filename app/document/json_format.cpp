/*
 * Writes JSON with two spaces per level, keeping lists of plain values on one line so that colours
 * and the like stay compact. The recursive write appends everything to one string, and formatJson
 * ends it with a newline.
 */
#include "app/document/json_format.h"

namespace nightdust::app {

namespace {

// True for an empty list too; a nested list or object, even an empty one, makes it false.
bool isFlatList(const Json& value) {
    for (const Json& item : value)
        if (item.is_structured())
            return false;
    return true;
}

void write(const Json& value, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string closing(static_cast<std::size_t>(depth) * 2, ' ');
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            // Dumping the key as a JSON string adds the quotes and escapes.
            out += Json(key).dump();
            out += ": ";
            write(item, depth + 1, out);
        }
        out += "\n" + closing + "}";
    } else if (value.is_array() && !value.empty() && !isFlatList(value)) {
        out += "[\n";
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            write(item, depth + 1, out);
        }
        // Empty lists also land here and give "[]"; empty objects go to the last branch.
        out += "\n" + closing + "]";
    } else if (value.is_array()) {
        out += "[";
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += ", ";
            first = false;
            out += item.dump();
        }
        out += "]";
    } else {
        out += value.dump();
    }
}

} // namespace

std::string formatJson(const Json& value) {
    std::string out;
    write(value, 0, out);
    out += "\n";
    return out;
}

} // namespace nightdust::app
