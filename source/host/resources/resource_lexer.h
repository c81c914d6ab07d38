#pragma once

#include "host/core/types.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The tokens of the host's resource files (descriptions, their id headers, string tables) and a cursor
// over them. Every error is reported as "file:line: what is wrong".
namespace host::resfile {

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // a string's contents without quotes; a punctuation character
    Int32 line = 0;
};

// A resource file that cannot be read; what() is the full "file:line: what is wrong" text.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file as text; throws ParseError "file: cannot be read" when it cannot be opened.
std::string readFile(const std::filesystem::path& path, const std::string& displayName);

// Splits a file into tokens, ending with one End token on the last line. Comments run from // to the
// end of the line. Throws ParseError on a character that starts no token or an unterminated string.
std::vector<Token> tokenize(const std::string& text, const std::string& fileName);

std::optional<double> parseReal(const std::string& text);
std::optional<Int32> parseInt32(const std::string& text);

// How a token is named in an error message.
std::string describe(const Token& token);

class TokenCursor {
public:
    TokenCursor(const std::vector<Token>& tokens, std::string fileName);

    const Token& peek() const { return tokens_[pos_]; }
    const Token& next();
    bool atEnd() const { return peek().kind == TokenKind::End; }

    bool acceptPunct(char c);
    void expectPunct(char c);
    void expectKeyword(const char* keyword);
    const Token& expectIdentifier(const char* what);
    std::string expectString(const char* what);
    double expectReal();
    Int32 expectInt32();

    [[noreturn]] void fail(const Token& at, const std::string& what) const;
    [[noreturn]] void failExpected(const std::string& expected) const;
    const std::string& fileName() const { return fileName_; }

private:
    const std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    std::string fileName_;
};

} // namespace host::resfile
