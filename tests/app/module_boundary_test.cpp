// The standalone host drives the module as the host application does: it may include the host layer
// and the module's public header, and nothing else of the plug-in's code. Within it, each room includes
// only the rooms below it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE_DIR = NIGHTDUST_SOURCE_DIR;

// The path a line includes, or "" when it is no include line. Read by hand rather than with
// std::regex, whose code draws a false maybe-uninitialized warning from GCC under sanitizers.
std::string includedPath(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<'))
        return "";
    const std::size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

bool allowedFromApp(const std::string& included) {
    if (included.rfind("host/", 0) == 0 || included == "nightdust/parameters.h")
        return true;
    // Anything else that names a file of the plug-in is reaching past the boundary.
    return !fs::exists(SOURCE_DIR / "source" / included) &&
           !fs::exists(SOURCE_DIR / "source/include" / included);
}

TEST(ModuleBoundary, TheStandaloneHostIncludesOnlyTheHostLayerAndThePublicHeader) {
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SOURCE_DIR / "app")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string included = includedPath(line);
            if (!included.empty()) {
                EXPECT_TRUE(allowedFromApp(included))
                    << entry.path().string() << ":" << number << ": includes " << included;
            }
        }
    }
    EXPECT_GT(files, 0);
}

// The rooms of app/ and which others each may include: nothing includes upward. "" is app/ itself
// (main, the commands, the host session), which may include every room.
const std::map<std::string, std::set<std::string>> ROOM_MAY_INCLUDE = {
    {"system", {}},
    {"document", {"system"}},
    {"render", {"system"}},
    {"export", {"system", "document", "render"}},
    {"editor", {"system", "document", "render", "export"}},
    {"batch", {"system", "document", "render", "export"}},
    {"", {"", "system", "document", "render", "export", "editor", "batch"}},
};

// The room of a path below app/: its first folder, or "" for a file at the top.
std::string roomOf(const fs::path& relative) {
    return std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : std::string();
}

// The layered rooms of the host layer, alike: the basic types, then maths, images and nodes, the
// resource files' descriptions, the plug-ins (registry, shader base, module loading), and on top the
// built-in mask shaders.
const std::map<std::string, std::set<std::string>> HOST_ROOM_MAY_INCLUDE = {
    {"core", {}},
    {"maths", {"core"}},
    {"images", {"core"}},
    {"nodes", {"core", "maths"}},
    {"resources", {"core", "nodes"}},
    {"plugins", {"core", "nodes", "resources"}},
    {"masks", {"core", "maths", "images", "nodes", "plugins"}},
};

// Every include of "FOLDER/..." by a file below FOLDER stays within its room or goes to one the table
// allows it.
void expectRoomsIncludeOnlyBelow(const std::string& folder, const fs::path& path,
                                 const std::map<std::string, std::set<std::string>>& table) {
    const std::string prefix = folder + "/";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        const std::string room = roomOf(entry.path().lexically_relative(path));
        ASSERT_TRUE(table.count(room)) << entry.path().string() << ": a room the table does not know";
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string included = includedPath(line);
            if (included.rfind(prefix, 0) != 0)
                continue;
            const std::string below = included.substr(prefix.size());
            const std::string target = roomOf(fs::path(below));
            if (target == room)
                continue;
            EXPECT_TRUE(table.at(room).count(target))
                << entry.path().string() << ":" << number << ": " << folder << "/"
                << (room.empty() ? "" : room + "/") << " includes " << included;
        }
    }
}

TEST(ModuleBoundary, EachRoomOfTheStandaloneHostIncludesOnlyTheRoomsBelowIt) {
    expectRoomsIncludeOnlyBelow("app", SOURCE_DIR / "app", ROOM_MAY_INCLUDE);
}

TEST(ModuleBoundary, EachRoomOfTheHostLayerIncludesOnlyTheRoomsBelowIt) {
    expectRoomsIncludeOnlyBelow("host", SOURCE_DIR / "source/host", HOST_ROOM_MAY_INCLUDE);
}

} // namespace
