/*
 * Loads a resource file as text, splits it into tokens that carry their line numbers and hands
 * these to a parser one by one. The token list ends in an End token, which the cursor relies on to
 * stay inside the list. Numbers are kept as text until the parser asks for a real or an integer,
 * so their form is checked at that point. Failures are thrown as ParseError with the file's name
 * in front.
 */
#include "host/resources/resource_lexer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace host::resfile {

namespace {

// Plain ASCII ranges give the same answer in every locale and, unlike the <cctype> functions,
// accept a negative char.
bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || isDigit(c);
}
// Characters a number token runs on; whether they form a number is checked when it is read.
bool isNumberChar(char c) {
    return isIdentifierChar(c) || c == '.' || c == '+' || c == '-';
}

[[noreturn]] void failAt(const std::string& fileName, Int32 line, const std::string& what) {
    throw ParseError(fileName + ":" + std::to_string(line) + ": " + what);
}

// Without the cast, a byte such as 0xe9 would be negative where char is signed and print as
// 0xffffffe9. Control characters and bytes outside ASCII are shown in hexadecimal.
std::string printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f)
        return std::string("'") + c + "'";
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02x", u);
    return buffer;
}

} // namespace

std::string readFile(const std::filesystem::path& path, const std::string& displayName) {
    // Binary mode leaves line ends untouched; tokenize skips '\r' as a blank.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ParseError(displayName + ": cannot be read");
    std::ostringstream text;
    // For an empty file this sets the fail bit on the string stream, not on the input, and the
    // result is an empty string.
    text << in.rdbuf();
    if (in.bad())
        throw ParseError(displayName + ": cannot be read");
    return text.str();
}

std::vector<Token> tokenize(const std::string& text, const std::string& fileName) {
    std::vector<Token> tokens;
    Int32 line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // Stops in front of the newline, so the branch above still counts the line.
            while (i < n && text[i] != '\n')
                ++i;
        } else if (isIdentifierStart(c)) {
            const std::size_t start = i;
            while (i < n && isIdentifierChar(text[i]))
                ++i;
            tokens.push_back({TokenKind::Identifier, text.substr(start, i - start), line});
        } else if (isDigit(c) || ((c == '-' || c == '+' || c == '.') && i + 1 < n &&
                                  (isDigit(text[i + 1]) || text[i + 1] == '.'))) {
            // A sign or point starts a number if a digit or a point follows, as in -5 or -.5. The
            // run is greedy: 12abc stays one token, so the later error shows it whole instead of
            // splitting off an identifier.
            const std::size_t start = i;
            ++i;
            while (i < n && isNumberChar(text[i]))
                ++i;
            tokens.push_back({TokenKind::Number, text.substr(start, i - start), line});
        } else if (c == '"') {
            std::string value;
            ++i;
            for (;;) {
                // The end is tested before the character is read. Strings cannot span lines, so
                // the current line is also the one where the string began.
                if (i >= n || text[i] == '\n')
                    failAt(fileName, line, "unterminated string");
                if (text[i] == '"')
                    break;
                // After the backslash is skipped, the next character is appended below without a
                // further test, so an escaped quote does not close the string.
                if (text[i] == '\\') {
                    if (i + 1 >= n || (text[i + 1] != '"' && text[i + 1] != '\\'))
                        failAt(fileName, line, "unknown escape in string (only \\\" and \\\\)");
                    ++i;
                }
                value += text[i++];
            }
            ++i;
            tokens.push_back({TokenKind::String, std::move(value), line});
        } else if (c == '{' || c == '}' || c == ';' || c == '=' || c == ',' || c == '#') {
            tokens.push_back({TokenKind::Punct, std::string(1, c), line});
            ++i;
        } else {
            failAt(fileName, line, "unexpected character " + printable(c));
        }
    }
    // Carries the last line number, which is where a missing '}' gets reported.
    tokens.push_back({TokenKind::End, {}, line});
    return tokens;
}

std::optional<double> parseReal(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a leading '-' but no '+', so the plus is skipped: +2.5 gives 2.5.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be used up: 1.5x stops at the x and is refused, and 1e999 is refused as
    // out of range.
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<Int32> parseInt32(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    // Read in 64 bits so the limits can be compared before narrowing: 2147483648 parses but is one
    // above the maximum. For 1.5 parsing stops at the point, so it is refused too.
    Int64 value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < std::numeric_limits<Int32>::min() ||
        value > std::numeric_limits<Int32>::max())
        return std::nullopt;
    return static_cast<Int32>(value);
}

// The end token has empty text, so it needs wording of its own; quoting it would show just a pair
// of quotes.
std::string describe(const Token& token) {
    switch (token.kind) {
    case TokenKind::End:
        return "the end of the file";
    case TokenKind::String:
        return "the string \"" + token.text + "\"";
    default:
        return "'" + token.text + "'";
    }
}

// The message uses the member because the parameter has already been moved from.
TokenCursor::TokenCursor(const std::vector<Token>& tokens, std::string fileName)
    : tokens_(tokens), fileName_(std::move(fileName)) {
    if (tokens_.empty() || tokens_.back().kind != TokenKind::End)
        throw ParseError(fileName_ + ": internal error: token list without an end");
}

// Does not step past the End token, so further calls return that token again.
const Token& TokenCursor::next() {
    const Token& token = tokens_[pos_];
    if (token.kind != TokenKind::End)
        ++pos_;
    return token;
}

bool TokenCursor::acceptPunct(char c) {
    const Token& token = peek();
    // The kind is tested as well as the character, so a quoted ";" does not pass as punctuation.
    if (token.kind == TokenKind::Punct && token.text[0] == c) {
        ++pos_;
        return true;
    }
    return false;
}

void TokenCursor::expectPunct(char c) {
    if (!acceptPunct(c))
        failExpected(std::string("'") + c + "'");
}

void TokenCursor::expectKeyword(const char* keyword) {
    const Token& token = peek();
    if (token.kind != TokenKind::Identifier || token.text != keyword)
        failExpected(keyword);
    ++pos_;
}

const Token& TokenCursor::expectIdentifier(const char* what) {
    if (peek().kind != TokenKind::Identifier)
        failExpected(what);
    return next();
}

std::string TokenCursor::expectString(const char* what) {
    if (peek().kind != TokenKind::String)
        failExpected(what);
    return next().text;
}

// Whole numbers are accepted too, so MIN 0 reads as 0.0. The cursor moves on after the conversion
// has succeeded.
double TokenCursor::expectReal() {
    const Token& token = peek();
    if (token.kind != TokenKind::Number)
        failExpected("a number");
    const std::optional<double> value = parseReal(token.text);
    if (!value)
        fail(token, "bad number '" + token.text + "'");
    ++pos_;
    return *value;
}

Int32 TokenCursor::expectInt32() {
    const Token& token = peek();
    if (token.kind != TokenKind::Number)
        failExpected("an integer");
    const std::optional<Int32> value = parseInt32(token.text);
    if (!value)
        fail(token, "bad number '" + token.text + "' (expected an integer)");
    ++pos_;
    return *value;
}

// Reports the line of the token passed in, which may lie before the cursor, as with an id found to
// be a duplicate after it was consumed.
void TokenCursor::fail(const Token& at, const std::string& what) const {
    failAt(fileName_, at.line, what);
}

void TokenCursor::failExpected(const std::string& expected) const {
    fail(peek(), "expected " + expected + ", found " + describe(peek()));
}

} // namespace host::resfile
