// The JSON reader for text from outside: nesting beyond its limit and NUL characters are refused with
// where they stand; brackets inside strings do not count, and an error of the JSON that comes first is
// the library's to report.

#include <app/document/json_values.h>

#include <gtest/gtest.h>

#include <string>

using nightdust::app::Json;
using nightdust::app::JsonTextRefused;
using nightdust::app::MAX_JSON_DEPTH;
using nightdust::app::parseJsonLimited;

namespace {

std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

enum class Outcome { Read, Refused, LibraryError };

TEST(JsonReadingTest, RefusesWhatTheLibraryWouldMisreadAndNamesWhere) {
    const struct {
        const char* name;
        std::string text;
        int maxDepth;
        Outcome outcome;
        std::string message; // the refusal's, exactly
    } cases[] = {
        {"at the limit", "[[1]]", 2, Outcome::Read, ""},
        {"a level deeper", "[[[1]]]", 2, Outcome::Refused,
         "nested deeper than 2 levels at line 1, column 3 (byte 3)"},
        {"objects count as lists do", R"({"a": {"b": {}}})", 2, Outcome::Refused,
         "nested deeper than 2 levels at line 1, column 13 (byte 13)"},
        {"on a later line", "{\n  \"a\":\n  [[", 2, Outcome::Refused,
         "nested deeper than 2 levels at line 3, column 4 (byte 13)"},
        // An escaped quote does not end a string, an escaped backslash does not escape the quote after it.
        {"brackets inside strings", R"(["\"[[", "\\", "[[[{"])", 1, Outcome::Read, ""},
        {"the program's limit", nested(MAX_JSON_DEPTH), MAX_JSON_DEPTH, Outcome::Read, ""},
        {"past the program's limit", nested(MAX_JSON_DEPTH + 1), MAX_JSON_DEPTH, Outcome::Refused,
         "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels at line 1, column " +
             std::to_string(MAX_JSON_DEPTH + 1) + " (byte " + std::to_string(MAX_JSON_DEPTH + 1) + ")"},
        {"an error of the JSON before", "x[[[[", 2, Outcome::LibraryError, ""},
        {"a NUL after the value", std::string("{\"a\": 1}\0[]", 11), 8, Outcome::Refused,
         "line 1, column 9 (byte 9): malformed JSON: a NUL character, which JSON text never holds"},
        {"a NUL inside a number", std::string("[2\0garbage]", 11), 8, Outcome::Refused,
         "line 1, column 3 (byte 3): malformed JSON: a NUL character, which JSON text never holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.outcome) {
        case Outcome::Read:
            EXPECT_EQ(parseJsonLimited(c.text, c.maxDepth), Json::parse(c.text));
            break;
        case Outcome::Refused:
            try {
                parseJsonLimited(c.text, c.maxDepth);
                ADD_FAILURE() << "read";
            } catch (const JsonTextRefused& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            break;
        case Outcome::LibraryError:
            EXPECT_THROW(parseJsonLimited(c.text, c.maxDepth), nlohmann::json::parse_error);
            break;
        }
    }
}

} // namespace
