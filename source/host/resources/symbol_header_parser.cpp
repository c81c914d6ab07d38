/*
 * Collects the enum names of an id header into one symbol table, walking the tokens until the end.
 * Preprocessor lines are checked for form but never evaluated, and several enums may add to the
 * same table.
 */
#include "host/resources/resource_lexer.h"
#include "host/resources/resource_parsers.h"

#include <limits>

namespace host::resfile {

namespace {

// Expects '#' to be consumed already. Line breaks produce no token, so line numbers decide where a
// directive ends.
void parseDirective(TokenCursor& cursor, const Token& hash) {
    const Token& directive = cursor.expectIdentifier("a directive");
    if (directive.line != hash.line)
        cursor.fail(directive, "a directive must follow '#' on the same line");
    if (directive.text == "ifndef") {
        cursor.expectIdentifier("a name");
    } else if (directive.text == "define") {
        const Token& name = cursor.expectIdentifier("a name");
        if (!cursor.atEnd() && cursor.peek().line == name.line)
            cursor.fail(cursor.peek(), "#define with a value is not supported; declare ids in the enum");
    } else if (directive.text != "endif") {
        cursor.fail(directive, "unsupported directive '#" + directive.text + "'");
    }
}

void parseEnum(TokenCursor& cursor, SymbolTable& symbols) {
    cursor.expectPunct('{');
    // Wider than the ids so that counting past the largest Int32 cannot overflow. A name at
    // 2147483647 is accepted, and only a following name without its own value fails. For example,
    // A, B = 5001, C yields 0, 5001, 5002.
    Int64 nextValue = 0;
    while (!cursor.acceptPunct('}')) {
        const Token& name = cursor.expectIdentifier("a name or '}'");
        Int64 value = nextValue;
        if (cursor.acceptPunct('='))
            value = cursor.expectInt32();
        else if (value > std::numeric_limits<Int32>::max())
            cursor.fail(name, "the value of '" + name.text + "' is out of range");
        if (!symbols.emplace(name.text, static_cast<Int32>(value)).second)
            cursor.fail(name, "'" + name.text + "' is declared twice");
        nextValue = value + 1;
        // Without a comma the enum must close here. After a comma the loop condition may still
        // meet '}', which is how a trailing comma is allowed.
        if (!cursor.acceptPunct(',')) {
            cursor.expectPunct('}');
            break;
        }
    }
    cursor.expectPunct(';');
}

} // namespace

SymbolTable parseSymbolHeader(const std::string& text, const std::string& fileName) {
    const std::vector<Token> tokens = tokenize(text, fileName);
    TokenCursor cursor(tokens, fileName);
    SymbolTable symbols;
    while (!cursor.atEnd()) {
        const Token& token = cursor.next();
        if (token.kind == TokenKind::Punct && token.text == "#")
            parseDirective(cursor, token);
        else if (token.kind == TokenKind::Identifier && token.text == "enum")
            parseEnum(cursor, symbols);
        else if (token.kind == TokenKind::Identifier)
            cursor.fail(token, "unknown keyword '" + token.text + "'");
        else
            cursor.fail(token, "unexpected " + describe(token));
    }
    return symbols;
}

} // namespace host::resfile
