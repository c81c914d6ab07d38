#include "app/batch/key_lines.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace nightdust::app {

namespace {

// An open list or object: the path it lives at and, inside, the key or the index of the value now read.
struct Open {
    bool isObject = false;
    std::string path;
    std::string key;
    int index = 0;
};

std::string childPath(const Open& open) {
    if (!open.isObject)
        return open.path + "[" + std::to_string(open.index) + "]";
    return open.path.empty() ? open.key : open.path + "." + open.key;
}

} // namespace

std::map<std::string, int> lineOfEachValue(const std::string& text) {
    std::map<std::string, int> lines;
    std::vector<Open> stack;
    int line = 1;
    bool expectKey = false; // inside an object, before its colon
    const auto valueStarts = [&] {
        if (!stack.empty())
            lines.emplace(childPath(stack.back()), line);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            std::string word;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i; // an escape: the key path keeps the character as written, enough to find it
                word += text[i];
            }
            if (expectKey && !stack.empty()) {
                stack.back().key = word;
                expectKey = false;
            } else {
                valueStarts();
            }
        } else if (c == '{' || c == '[') {
            valueStarts();
            Open open;
            open.isObject = c == '{';
            open.path = stack.empty() ? std::string() : childPath(stack.back());
            stack.push_back(open);
            expectKey = open.isObject;
        } else if (c == '}' || c == ']') {
            if (!stack.empty())
                stack.pop_back();
            expectKey = false;
        } else if (c == ',') {
            if (!stack.empty()) {
                ++stack.back().index;
                expectKey = stack.back().isObject;
            }
        } else if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') {
            // A number, true, false or null: its first character.
            valueStarts();
            while (i + 1 < text.size() &&
                   std::string_view(",]}\n \t\r").find(text[i + 1]) == std::string::npos)
                ++i;
        }
    }
    return lines;
}

} // namespace nightdust::app
