/*
 * Loads a module's res folder into memory as one all-or-nothing step, then answers lookups from
 * the two maps it filled. The module's strings are read first, then each description together with
 * its id header and label table, since parsing a description needs both of those. The helpers
 * report trouble by throwing, and load turns the exceptions it catches into a false result and a
 * message.
 */
#include "host/resources/resources.h"

#include "host/resources/resource_lexer.h"
#include "host/resources/resource_parsers.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <vector>

namespace host {

namespace {

namespace fs = std::filesystem;

// Gives forward slashes on every platform, so error texts name files the same way everywhere.
std::string display(const fs::path& path) {
    return path.generic_string();
}

std::map<Int32, std::string> readModuleStrings(const fs::path& file) {
    const std::string name = display(file);
    const resfile::StringTable table =
        resfile::parseStringTable(resfile::readFile(file, name), name, resfile::StringKeys::Integers);
    std::map<Int32, std::string> strings;
    for (const auto& [key, entry] : table.entries)
        strings.emplace(*resfile::parseInt32(key), entry.text); // keys were read as integers
    return strings;
}

StaticDescription readDescription(const fs::path& resFolder, const fs::path& resFile) {
    // The stem ties three files together: description/Foo.res needs description/Foo.h beside it
    // and strings_en-US/description/Foo.str. If either companion cannot be opened, readFile throws
    // and the whole load fails.
    const std::string stem = resFile.stem().string();
    const fs::path headerFile = resFile.parent_path() / (stem + ".h");
    const fs::path stringsFile = resFolder / "strings_en-US" / "description" / (stem + ".str");
    const std::string headerName = display(headerFile);
    const std::string stringsName = display(stringsFile);
    const std::string resName = display(resFile);

    const resfile::SymbolTable symbols =
        resfile::parseSymbolHeader(resfile::readFile(headerFile, headerName), headerName);
    const resfile::StringTable strings = resfile::parseStringTable(
        resfile::readFile(stringsFile, stringsName), stringsName, resfile::StringKeys::Identifiers);
    return resfile::parseDescriptionResource(resfile::readFile(resFile, resName), resName, symbols, strings,
                                             stringsName);
}

// The description files in a stable order, so that errors and results never depend on the directory.
std::vector<fs::path> descriptionFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing description folder is no error: the list stays empty and the module loads with
    // strings alone.
    if (!fs::is_directory(folder, ec))
        return files;
    // Stepping with increment(ec) records a failure in ec instead of throwing. The check after the
    // loop then tells a broken listing from a finished one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".res")
            files.push_back(it->path());
    if (ec)
        throw resfile::ParseError(display(folder) + ": cannot be read");
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

bool Resources::load(const std::filesystem::path& moduleFolder, std::string* error) {
    if (loaded_)
        return true;
    const fs::path resFolder = moduleFolder / "res";
    try {
        std::error_code ec;
        if (!fs::is_directory(resFolder, ec))
            throw resfile::ParseError(display(resFolder) + ": no resource folder");
        std::map<Int32, std::string> strings =
            readModuleStrings(resFolder / "strings_en-US" / "c4d_strings.str");
        std::map<std::string, StaticDescription> descriptions;
        for (const fs::path& file : descriptionFiles(resFolder / "description")) {
            StaticDescription description = readDescription(resFolder, file);
            // Copied before the move below, because the map key and the error message both need
            // the name. It is the container name from inside the file, so two differently named
            // files can still collide.
            const std::string name = description.name;
            if (!descriptions.emplace(name, std::move(description)).second)
                throw resfile::ParseError(display(file) + ":1: a second description named '" + name + "'");
        }
        // Both members are replaced only here, after everything has parsed, so an earlier failure
        // leaves them untouched and load can be called again.
        strings_ = std::move(strings);
        descriptions_ = std::move(descriptions);
        loaded_ = true;
        return true;
    } catch (const resfile::ParseError& e) {
        if (error)
            *error = e.what();
    } catch (const std::bad_alloc&) {
        if (error)
            *error = display(resFolder) + ": out of memory";
    } catch (const fs::filesystem_error& e) {
        if (error)
            *error = display(resFolder) + ": " + e.what();
    }
    return false;
}

// An unknown id and a stored empty text give the same answer.
std::string Resources::string(Int32 id) const {
    auto it = strings_.find(id);
    return it == strings_.end() ? std::string() : it->second;
}

// The pointer refers into the map, so it must not be used after release() or once this object is
// gone.
const StaticDescription* Resources::description(const std::string& name) const {
    auto it = descriptions_.find(name);
    return it == descriptions_.end() ? nullptr : &it->second;
}

void Resources::release() {
    strings_.clear();
    descriptions_.clear();
    loaded_ = false;
}

} // namespace host
