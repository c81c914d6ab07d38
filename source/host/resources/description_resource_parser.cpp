/*
 * Turns the tokens of a description resource into a StaticDescription by recursive descent, ending
 * with a ParseError at the first mistake. The strings table is checked before any element is read.
 * A group calls the element parser again for its children, which land in the same flat list and
 * point to the group as their parent. An element starts from the defaults for its data type, its
 * properties override them, and labels and unit conversion follow once its closing brace has been
 * read.
 */
#include "host/resources/description.h"
#include "host/resources/resource_lexer.h"
#include "host/resources/resource_parsers.h"

#include <set>
#include <utility>

namespace host::resfile {

namespace {

// Groups inside groups deeper than this are refused, so a broken file cannot exhaust the stack.
constexpr Int32 MAX_GROUP_DEPTH = 16;

// Pi divided by 180, so 180 degrees come out as about 3.14159.
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

struct ElementKind {
    const char* keyword;
    Int32 dataType;
};
constexpr ElementKind ELEMENT_KINDS[] = {
    {"GROUP", datatype::GROUP},       {"REAL", datatype::REAL},     {"LONG", datatype::LONG},
    {"BOOL", datatype::BOOL},         {"COLOR", datatype::COLOR},   {"LINK", datatype::LINK},
    {"GRADIENT", datatype::GRADIENT}, {"BUTTON", datatype::BUTTON},
};

// The result points into the constant table and so stays valid through the recursion. Null means
// the token is no element keyword, which lets parseElement try it as a property.
const ElementKind* elementKind(const Token& token) {
    if (token.kind != TokenKind::Identifier)
        return nullptr;
    for (const ElementKind& kind : ELEMENT_KINDS)
        if (token.text == kind.keyword)
            return &kind;
    return nullptr;
}

// Which properties each element kind takes.
bool propertyAllowed(const std::string& property, Int32 dataType) {
    // The pair is the key because one word can suit several kinds: DEFAULT passes for REAL and
    // LONG but not for LINK. HIDDEN and SCALE_H are settled by the tests below instead.
    static const std::set<std::pair<std::string, Int32>> allowed = {
        {"DEFAULT", datatype::GROUP},      {"COLUMNS", datatype::GROUP},
        {"UNIT", datatype::REAL},          {"MIN", datatype::REAL},
        {"MAX", datatype::REAL},           {"MINSLIDER", datatype::REAL},
        {"MAXSLIDER", datatype::REAL},     {"STEP", datatype::REAL},
        {"DEFAULT", datatype::REAL},       {"CUSTOMGUI", datatype::REAL},
        {"CYCLE", datatype::LONG},         {"DEFAULT", datatype::LONG},
        {"CUSTOMGUI", datatype::LINK},     {"SHADERLINKFLAG", datatype::LINK},
        {"CUSTOMGUI", datatype::GRADIENT}, {"GRADIENTFLAG", datatype::GRADIENT},
    };
    if (property == "HIDDEN")
        return true;
    if (property == "SCALE_H")
        return dataType != datatype::GROUP;
    return allowed.count({property, dataType}) != 0;
}

// Tells a known property in the wrong element, reported as not allowed, from a word that is no
// property, reported as an unknown keyword. A new property must be listed here as well as in
// propertyAllowed, and needs its branch in parseProperty.
bool isProperty(const std::string& word) {
    static const std::set<std::string> properties = {
        "DEFAULT", "COLUMNS", "UNIT",   "MIN",     "MAX",       "MINSLIDER",    "MAXSLIDER",
        "STEP",    "CYCLE",   "HIDDEN", "SCALE_H", "CUSTOMGUI", "GRADIENTFLAG", "SHADERLINKFLAG",
    };
    return properties.count(word) != 0;
}

// Good for one parse: parse() moves the result out and the set of declared ids is not emptied, so
// another resource needs another parser.
class DescriptionParser {
public:
    DescriptionParser(TokenCursor& cursor, const SymbolTable& symbols, const StringTable& strings,
                      const std::string& stringsFileName)
        : cursor_(cursor), symbols_(symbols), strings_(strings), stringsFileName_(stringsFileName) {}

    StaticDescription parse() {
        cursor_.expectKeyword("CONTAINER");
        result_.name = cursor_.expectIdentifier("the container's name").text;
        // Has to follow the container's name, which it compares with the name of the strings
        // table.
        checkStrings();
        cursor_.expectPunct('{');
        for (;;) {
            if (cursor_.acceptPunct('}'))
                break;
            const Token& token = cursor_.next();
            if (token.kind == TokenKind::Identifier && token.text == "NAME")
                parseName();
            else if (const ElementKind* kind = elementKind(token))
                parseElement(*kind, DescID(), 1);
            else
                failKeyword(token, "the container");
        }
        // A second container or stray text after the closing brace is an error rather than being
        // ignored.
        if (!cursor_.atEnd())
            cursor_.fail(cursor_.peek(), "unexpected " + describe(cursor_.peek()) + " after the container");
        // A member is not moved implicitly on return; without the move the whole entry list would
        // be copied.
        return std::move(result_);
    }

private:
    // The end of the file is tested first because running out of tokens inside a body means that
    // its brace is missing, and the message can say so.
    [[noreturn]] void failKeyword(const Token& token, const std::string& where) {
        if (token.kind == TokenKind::End)
            cursor_.fail(token, "unexpected end of file: '}' missing in " + where);
        if (token.kind == TokenKind::Identifier)
            cursor_.fail(token, "unknown keyword '" + token.text + "' in " + where);
        cursor_.fail(token, "unexpected " + describe(token) + " in " + where);
    }

    // Checks the name and stores nothing, since labels are looked up later by element id. The
    // container's own name is accepted even though it need not be a declared symbol.
    void parseName() {
        const Token& name = cursor_.expectIdentifier("a name");
        if (name.text != result_.name && symbols_.count(name.text) == 0)
            cursor_.fail(name, "unknown id '" + name.text + "'");
        if (strings_.entries.count(name.text) == 0)
            cursor_.fail(name, "'" + name.text + "' has no string in " + stringsFileName_);
        cursor_.expectPunct(';');
    }

    Int32 symbolValue(const Token& token) {
        auto it = symbols_.find(token.text);
        if (it == symbols_.end())
            cursor_.fail(token, "unknown id '" + token.text + "'");
        return it->second;
    }

    const std::string* label(const std::string& name) const {
        auto it = strings_.entries.find(name);
        return it == strings_.entries.end() ? nullptr : &it->second.text;
    }

    // Reads one element from its id to its closing brace; the caller has consumed the keyword.
    // Elements of the container have depth 1 and a child has its group's depth plus one, so
    // anything inside a sixteenth nested group would have depth 17 and is refused.
    void parseElement(const ElementKind& kind, const DescID& parent, Int32 depth) {
        if (depth > MAX_GROUP_DEPTH)
            cursor_.fail(cursor_.peek(), "groups are nested too deeply");
        const Token& idToken = cursor_.expectIdentifier("an id");
        const Int32 idValue = symbolValue(idToken);
        const DescID id = DescID::oneLevel(idValue, kind.dataType, 0);
        // Compares numbers across the whole container, not words within one group. Two names with
        // the same value clash, even if their elements have different data types.
        if (!declared_.insert(idValue).second)
            cursor_.fail(idToken, "'" + idToken.text + "' is declared twice");
        cursor_.expectPunct('{');

        // The entry goes in before its children, so a group precedes what it holds.
        const std::size_t index = result_.entries.size();
        result_.entries.push_back(DescriptionEntry{id, {}, parent});
        // Defaults go in ahead of the properties so the file can override them: a REAL without
        // STEP keeps 1.0, while one with STEP 0.5 gets 0.5.
        SettingsContainer attributes = attributesForDataType(kind.dataType);
        const std::string where = "'" + idToken.text + "'";

        for (;;) {
            if (cursor_.acceptPunct('}'))
                break;
            const Token& token = cursor_.next();
            const ElementKind* child = elementKind(token);
            // An element keyword inside anything but a group matches no property either, so it
            // ends in failKeyword.
            if (child && kind.dataType == datatype::GROUP) {
                parseElement(*child, DescID::oneLevel(idValue), depth + 1);
            } else if (token.kind == TokenKind::Identifier && isProperty(token.text)) {
                if (!propertyAllowed(token.text, kind.dataType))
                    cursor_.fail(token, "'" + token.text + "' is not allowed in " + kind.keyword);
                parseProperty(token, kind.dataType, attributes);
            } else {
                failKeyword(token, where);
            }
        }

        // One string serves as both the long and the short name. A group may go without a label
        // and then gets neither attribute; other kinds must have one.
        if (const std::string* text = label(idToken.text)) {
            attributes.setString(descattr::NAME, *text);
            attributes.setString(descattr::SHORT_NAME, *text);
        } else if (kind.dataType != datatype::GROUP) {
            cursor_.fail(idToken, where + " has no label in " + stringsFileName_);
        }
        // Must wait until the whole body is read, because UNIT may stand after the values it
        // applies to.
        if (kind.dataType == datatype::REAL)
            toStoredUnits(attributes);
        // Uses the index because children appended in the meantime may have reallocated the
        // vector, which would leave a reference to this entry dangling.
        result_.entries[index].attributes = std::move(attributes);
    }

    // Values are written as the panel shows them: percentages in percent, angles in degrees. They are
    // stored as fractions and radians, the units the parameters hold.
    static void toStoredUnits(SettingsContainer& attributes) {
        const Int32 code = attributes.getInt32(descattr::UNIT);
        if (code != unit::PERCENT && code != unit::DEGREE)
            return;
        for (Int32 key : {descattr::MIN, descattr::MAX, descattr::MIN_SLIDER, descattr::MAX_SLIDER,
                          descattr::STEP, descattr::DEFAULT}) {
            // A bound the file leaves out stays absent instead of being stored as a number.
            if (!attributes.contains(key))
                continue;
            // With PERCENT, a MAX of 150 is stored as 1.5; with DEGREE, 90 becomes about 1.5708.
            // The default step is converted too, so a percentage without STEP moves by 0.01.
            // Running this twice on the same attributes would scale them twice.
            const double shown = attributes.getReal(key);
            attributes.setReal(key, code == unit::PERCENT ? shown / 100.0 : shown * RADIANS_PER_DEGREE);
        }
    }

    // Expects the property's word to be consumed already and cleared by propertyAllowed for this
    // data type. It reads the value, if the property takes one, and the closing ';'.
    void parseProperty(const Token& property, Int32 dataType, SettingsContainer& attributes) {
        const std::string& p = property.text;
        if (p == "UNIT") {
            const Token& name = cursor_.expectIdentifier("a unit");
            if (name.text == "PERCENT")
                attributes.setInt32(descattr::UNIT, unit::PERCENT);
            else if (name.text == "REAL")
                attributes.setInt32(descattr::UNIT, unit::REAL);
            else if (name.text == "DEGREE")
                attributes.setInt32(descattr::UNIT, unit::DEGREE);
            else
                cursor_.fail(name, "unknown unit '" + name.text + "'");
        } else if (p == "MIN") {
            attributes.setReal(descattr::MIN, cursor_.expectReal());
        } else if (p == "MAX") {
            attributes.setReal(descattr::MAX, cursor_.expectReal());
        } else if (p == "MINSLIDER") {
            attributes.setReal(descattr::MIN_SLIDER, cursor_.expectReal());
        } else if (p == "MAXSLIDER") {
            attributes.setReal(descattr::MAX_SLIDER, cursor_.expectReal());
        } else if (p == "STEP") {
            attributes.setReal(descattr::STEP, cursor_.expectReal());
        } else if (p == "DEFAULT") {
            // A REAL reads its default as a real so that toStoredUnits can convert it along with
            // the bounds. For a group or a LONG the number must be whole, and 1.5 is refused.
            if (dataType == datatype::REAL)
                attributes.setReal(descattr::DEFAULT, cursor_.expectReal());
            else
                attributes.setInt32(descattr::DEFAULT, cursor_.expectInt32());
        } else if (p == "COLUMNS") {
            // Taken before expectInt32 moves the cursor on, so that the error carries the line of
            // the number itself.
            const Token& at = cursor_.peek();
            const Int32 columns = cursor_.expectInt32();
            if (columns < 1)
                cursor_.fail(at, "COLUMNS must be at least 1");
            attributes.setInt32(descattr::COLUMNS, columns);
        } else if (p == "CYCLE") {
            parseCycle(attributes);
            return; // a cycle ends with its brace, not with ';'
        } else if (p == "CUSTOMGUI") {
            parseCustomGui(dataType, attributes);
        } else if (p == "HIDDEN") {
            attributes.setBool(descattr::HIDE, true);
        } else if (p == "SCALE_H") {
            attributes.setBool(descattr::SCALE_H, true);
        } else if (p == "GRADIENTFLAG") {
            attributes.setBool(descattr::GRADIENT_FLAG, true);
        } else if (p == "SHADERLINKFLAG") {
            attributes.setBool(descattr::SHADER_LINK_FLAG, true);
        }
        cursor_.expectPunct(';');
    }

    // Builds a container keyed by the numeric value of each entry. With A = 0 and B = 1, "{ A; B;
    // }" gives 0 the label of A and 1 the label of B. Two names with one value would share a key,
    // so the second is refused. An empty pair of braces gives an empty cycle.
    void parseCycle(SettingsContainer& attributes) {
        cursor_.expectPunct('{');
        SettingsContainer cycle;
        while (!cursor_.acceptPunct('}')) {
            const Token& entry = cursor_.expectIdentifier("a cycle entry or '}'");
            const Int32 value = symbolValue(entry);
            const std::string* text = label(entry.text);
            if (!text)
                cursor_.fail(entry, "'" + entry.text + "' has no label in " + stringsFileName_);
            if (cycle.contains(value))
                cursor_.fail(entry, "the cycle holds the value of '" + entry.text + "' twice");
            cycle.setString(value, *text);
            cursor_.expectPunct(';');
        }
        attributes.setContainer(descattr::CYCLE, cycle);
    }

    // The controls our element kinds can take.
    void parseCustomGui(Int32 dataType, SettingsContainer& attributes) {
        // The word and the data type are tested together, so REALSLIDER passes on a REAL but on a
        // LINK fails with the same message as an unknown word.
        const Token& name = cursor_.expectIdentifier("a control");
        if (name.text == "REALSLIDER" && dataType == datatype::REAL)
            attributes.setInt32(descattr::CUSTOM_GUI, customgui::REAL_SLIDER);
        else if (name.text == "GRADIENT" && dataType == datatype::GRADIENT)
            attributes.setInt32(descattr::CUSTOM_GUI, customgui::GRADIENT);
        else if (name.text == "TEXBOX" && dataType == datatype::LINK)
            attributes.setInt32(descattr::CUSTOM_GUI, customgui::SHADER_LINK);
        else
            cursor_.fail(name, "unknown control '" + name.text + "' for this element");
    }

    // Every label must belong to something the header declares.
    void checkStrings() {
        // Thrown directly, because the cursor's fail would name the description file and not the
        // strings file.
        if (strings_.name != result_.name)
            throw ParseError(stringsFileName_ + ":1: the table is named '" + strings_.name + "', expected '" +
                             result_.name + "'");
        for (const auto& [key, entry] : strings_.entries)
            if (key != result_.name && symbols_.count(key) == 0)
                throw ParseError(stringsFileName_ + ":" + std::to_string(entry.line) + ": unknown id '" +
                                 key + "'");
    }

    // The parser holds references to its four inputs, so they must outlive it.
    TokenCursor& cursor_;
    const SymbolTable& symbols_;
    const StringTable& strings_;
    const std::string& stringsFileName_;
    StaticDescription result_;
    std::set<Int32> declared_;
};

} // namespace

StaticDescription parseDescriptionResource(const std::string& text, const std::string& fileName,
                                           const SymbolTable& symbols, const StringTable& strings,
                                           const std::string& stringsFileName) {
    // The whole text is tokenized before parsing starts, so a bad character near the end is
    // reported ahead of a grammar mistake near the top.
    const std::vector<Token> tokens = tokenize(text, fileName);
    TokenCursor cursor(tokens, fileName);
    return DescriptionParser(cursor, symbols, strings, stringsFileName).parse();
}

} // namespace host::resfile
