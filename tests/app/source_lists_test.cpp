// A source file no target lists is silently left out of the build: every .cpp of the plug-in, the host
// layer, the program, the tests and (where this build has them) the benchmarks must be compiled. The
// fuzzers have a build of their own.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Whether this build configured the benchmarks (the sanitizer builds leave them out).
bool benchmarksBuilt() {
    std::ifstream cache(fs::path(NIGHTDUST_BINARY_DIR) / "CMakeCache.txt");
    std::string line;
    while (std::getline(cache, line))
        if (line.rfind("NIGHTDUST_BUILD_BENCH:", 0) == 0)
            return line.substr(line.find('=') + 1) == "ON";
    return false;
}

TEST(SourceLists, EveryCppFileIsCompiledByATarget) {
    std::ifstream in(fs::path(NIGHTDUST_BINARY_DIR) / "compile_commands.json");
    ASSERT_TRUE(in) << "the build writes compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS)";
    const nlohmann::json commands = nlohmann::json::parse(in);
    std::set<fs::path> compiled;
    for (const nlohmann::json& command : commands)
        compiled.insert(fs::weakly_canonical(command.at("file").get<std::string>()));
    const fs::path top = NIGHTDUST_SOURCE_DIR;
    std::vector<std::string> folders{"source", "app", "tests"};
    if (benchmarksBuilt())
        folders.push_back("bench");
    for (const std::string& folder : folders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / folder)) {
            if (entry.path().string().find("node_modules") != std::string::npos ||
                entry.path().extension() != ".cpp")
                continue;
            EXPECT_TRUE(compiled.count(fs::weakly_canonical(entry.path())))
                << entry.path().lexically_relative(top).string() << " is in no target's source list";
        }
    }
}

} // namespace
