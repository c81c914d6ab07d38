// The standalone host drives the module as the host application does: it may include the host layer
// and the module's public header, and nothing else of the plug-in's code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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

} // namespace
