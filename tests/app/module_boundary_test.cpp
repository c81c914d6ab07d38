// The standalone host drives the module as the host application does: it may include the host layer
// and the module's public header, and nothing else of the plug-in's code. Within it, each room includes
// only the rooms below it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE_DIR = NIGHTDUST_SOURCE_DIR;

bool allowedFromApp(const std::string& included) {
    if (included.rfind("host/", 0) == 0 || included == "nightdust/parameters.h")
        return true;
    // Anything else that names a file of the plug-in is reaching past the boundary.
    return !fs::exists(SOURCE_DIR / "source" / included) &&
           !fs::exists(SOURCE_DIR / "source/include" / included);
}

TEST(ModuleBoundary, TheStandaloneHostIncludesOnlyTheHostLayerAndThePublicHeader) {
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SOURCE_DIR / "app")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (std::regex_search(line, match, include)) {
                EXPECT_TRUE(allowedFromApp(match[1].str()))
                    << entry.path().string() << ":" << number << ": includes " << match[1].str();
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
    {"", {"", "system", "document", "render", "export", "editor"}},
};

// The room of a path below app/: its first folder, or "" for a file at the top.
std::string roomOf(const fs::path& relative) {
    return std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : std::string();
}

TEST(ModuleBoundary, EachRoomOfTheStandaloneHostIncludesOnlyTheRoomsBelowIt) {
    const std::regex include(R"re(^\s*#\s*include\s*"app/([^"]+)")re");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SOURCE_DIR / "app")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        const std::string room = roomOf(entry.path().lexically_relative(SOURCE_DIR / "app"));
        ASSERT_TRUE(ROOM_MAY_INCLUDE.count(room))
            << entry.path().string() << ": a room the table does not know";
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const std::string target = roomOf(fs::path(match[1].str()));
            if (target == room)
                continue;
            EXPECT_TRUE(ROOM_MAY_INCLUDE.at(room).count(target))
                << entry.path().string() << ":" << number << ": app/" << (room.empty() ? "" : room + "/")
                << " includes app/" << match[1].str();
        }
    }
}

} // namespace
