/*
 * Reads one string table in a single pass, with the caller choosing between the named,
 * identifier-keyed form and the unnamed, integer-keyed one. Either way the keys end up as text in
 * one map.
 */
#include "host/resources/resource_lexer.h"
#include "host/resources/resource_parsers.h"

namespace host::resfile {

StringTable parseStringTable(const std::string& text, const std::string& fileName, StringKeys keys) {
    const std::vector<Token> tokens = tokenize(text, fileName);
    TokenCursor cursor(tokens, fileName);
    StringTable table;
    cursor.expectKeyword("STRINGTABLE");
    if (keys == StringKeys::Identifiers)
        table.name = cursor.expectIdentifier("the table's name").text;
    cursor.expectPunct('{');
    while (!cursor.acceptPunct('}')) {
        // Refers into the token vector, so it stays valid as the cursor advances and can still
        // supply the entry's line.
        const Token& keyToken = cursor.peek();
        std::string key;
        // Integers are stored in normalised form, so two spellings of the same number count as
        // duplicates.
        if (keys == StringKeys::Identifiers)
            key = cursor.expectIdentifier("an id or '}'").text;
        else
            key = std::to_string(cursor.expectInt32());
        std::string value = cursor.expectString("a string");
        cursor.expectPunct(';');
        if (!table.entries.emplace(key, StringEntry{std::move(value), keyToken.line}).second)
            cursor.fail(keyToken, "'" + keyToken.text + "' has two strings");
    }
    if (!cursor.atEnd())
        cursor.fail(cursor.peek(), "unexpected " + describe(cursor.peek()) + " after the table");
    return table;
}

} // namespace host::resfile
