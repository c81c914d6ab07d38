#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/resources/description_entry.h"

#include <map>
#include <string>

// Readers of the resource files a module ships in its res folder. Each throws resfile::ParseError with
// "file:line: what is wrong" for anything outside the subset they read.
namespace host::resfile {

// Names declared by a description's id header: "enum { NAME = 5001, NEXT, ... };" between include
// guards. A name without a value takes the previous value plus one.
using SymbolTable = std::map<std::string, Int32>;
HOST_API SymbolTable parseSymbolHeader(const std::string& text, const std::string& fileName);

// A string table: "STRINGTABLE [Name] { KEY "text"; ... }". Description tables are named and keyed by
// identifiers; the module's table is unnamed and keyed by integers (stored as their decimal text).
struct StringEntry {
    std::string text;
    Int32 line = 0;
};
struct StringTable {
    std::string name;
    std::map<std::string, StringEntry> entries;
};
enum class StringKeys { Identifiers, Integers };
StringTable parseStringTable(const std::string& text, const std::string& fileName, StringKeys keys);

// A description resource: "CONTAINER Name { NAME Name; elements }". Its ids come from the header's
// symbols and its labels from the named string table, whose keys must all be symbols or the
// container's name.
StaticDescription parseDescriptionResource(const std::string& text, const std::string& fileName,
                                           const SymbolTable& symbols, const StringTable& strings,
                                           const std::string& stringsFileName);

} // namespace host::resfile
