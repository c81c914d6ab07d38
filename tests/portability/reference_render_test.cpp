// The same scenes render the same bits on every machine: a fixed set of scenes, rendered through the
// loaded module, against the hashes the native Linux x86-64 build made (reference_hashes.txt).
//
// To make the file again after a change that is meant to change renders:
//   NIGHTDUST_WRITE_REFERENCE_HASHES=1 build/portability_tests --gtest_filter='ReferenceRender*'
#include "loaded_plugins.h"
#include "reference_scenes.h"

#include <test_names.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace portability;

namespace {

std::filesystem::path referenceFile() {
    return std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "tests" / "portability" / "reference_hashes.txt";
}

// The file's lines: a scene name, a space, its hash as 16 hexadecimal digits. Empty lines and lines
// starting with # are left out.
std::map<std::string, std::string> readReferenceHashes() {
    std::map<std::string, std::string> hashes;
    std::ifstream in(referenceFile());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, hash;
        fields >> name >> hash;
        hashes[name] = hash;
    }
    return hashes;
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool writingReferences() {
    const char* value = std::getenv("NIGHTDUST_WRITE_REFERENCE_HASHES");
    return value && *value && std::string(value) != "0";
}

class ReferenceRender : public ::testing::TestWithParam<ReferenceScene> {};

} // namespace

TEST_P(ReferenceRender, GivesTheReferenceBits) {
    ASSERT_EQ(loadedPlugins().modules.size(), 1u) << "the module did not load";
    const ReferenceScene& scene = GetParam();
    const RenderedScene rendered = renderScene(scene);
    ASSERT_TRUE(rendered.error.empty()) << scene.name << ": " << rendered.error;
    const std::string hash = hex(rendered.hash);
    if (writingReferences()) {
        std::map<std::string, std::string> hashes = readReferenceHashes();
        hashes[scene.name] = hash;
        std::ofstream out(referenceFile(), std::ios::trunc);
        out << "# Hashes of the reference scenes' pixels made by the native build "
               "(reference_render_test.cpp)\n";
        for (const auto& [name, value] : hashes)
            out << name << " " << value << "\n";
        ASSERT_TRUE(out.flush()) << referenceFile();
        return;
    }
    const std::map<std::string, std::string> hashes = readReferenceHashes();
    const auto found = hashes.find(scene.name);
    ASSERT_NE(found, hashes.end()) << "scene " << scene.name << " has no reference hash in "
                                   << referenceFile();
    EXPECT_EQ(hash, found->second) << "scene " << scene.name << " renders other bits than the reference";
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceRender, ::testing::ValuesIn(referenceScenes()),
                         [](const ::testing::TestParamInfo<ReferenceScene>& info) {
                             return testsupport::testName(info.index, info.param.name);
                         });

// Each scene draws something of its own, and not just black sky: a scene that lost its stars or its
// mask would still hash the same on every machine.
TEST(ReferenceRender, TheScenesDrawSomethingOfTheirOwn) {
    ASSERT_EQ(loadedPlugins().modules.size(), 1u) << "the module did not load";
    std::map<std::uint64_t, std::string> seen;
    for (const ReferenceScene& scene : referenceScenes()) {
        const RenderedScene rendered = renderScene(scene);
        ASSERT_TRUE(rendered.error.empty()) << scene.name << ": " << rendered.error;
        EXPECT_GE(rendered.litPixels, 32) << scene.name; // a few stars at the least
        const auto [previous, added] = seen.emplace(rendered.hash, scene.name);
        EXPECT_TRUE(added) << scene.name << " renders as " << previous->second;
    }
}
