#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

// A parameterised test's name made from readable text: letters and digits kept, every other run of
// characters one underscore, at most `limit` characters, after the case's index (which keeps names
// unique).
inline std::string testName(std::size_t index, std::string_view text, std::size_t limit = 60) {
    std::string name = std::to_string(index) + "_";
    const std::size_t end = name.size() + limit;
    for (char c : text) {
        if (name.size() >= end)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    while (name.size() > 1 && name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace testsupport
