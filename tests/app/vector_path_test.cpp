// NIGHTDUST_SIMD end to end: each way of working out the stars renders the same file, byte for byte,
// and a name the program does not know is refused before anything is read or written.

#include "app_test_support.h"

#include <scoped_environment.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;

namespace {

constexpr const char* VARIABLE = "NIGHTDUST_SIMD";

// Sets the variable for the programs started while it lives.
class ScopedVariable : ScopedEnvironmentVariable {
public:
    explicit ScopedVariable(const char* value) : ScopedEnvironmentVariable(VARIABLE, value) {}
};

// Whether this processor runs the path (one it lacks would quietly give way to a slower one, and the
// comparison would prove nothing about it).
bool processorHas(const std::string& path) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (path == "avx2")
        return __builtin_cpu_supports("avx2");
    if (path == "avx512")
        return __builtin_cpu_supports("avx512f");
#endif
    return path == "scalar" || path == "auto";
}

// The milky way example (glowing star fields, flares, masks) small, its values as computed.
apptest::RunResult renderMilkyWay(const TempFolder& folder, const std::string& output) {
    const std::filesystem::path scene =
        std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "examples" / "milky_way.json";
    return runProgram({"render", scene.string(), "-o", output, "--width", "96", "--height", "48", "--samples",
                       "4", "--raw", "--quiet", "--plugins", apptest::pluginFolder().string()},
                      folder.path());
}

// The offset of the first byte in which the two differ, or -1.
long firstDifference(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

} // namespace

class VectorPathRenderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VectorPathRenderTest, WritesTheScalarPathsBytes) {
    const std::string path = GetParam();
    if (!processorHas(path))
        GTEST_SKIP() << "this processor has no " << path << " path";
    TempFolder folder;
    {
        const ScopedVariable scalar("scalar");
        const auto r = renderMilkyWay(folder, "scalar.pfm");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    {
        const ScopedVariable vector(path.c_str());
        const auto r = renderMilkyWay(folder, path + ".pfm");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string expected = readFile(folder / "scalar.pfm");
    const std::string actual = readFile(folder / (path + ".pfm"));
    ASSERT_GT(expected.size(), 96u * 48u * 12u);
    EXPECT_EQ(firstDifference(expected, actual), -1) << path << " against scalar: first differing byte";
}

INSTANTIATE_TEST_SUITE_P(, VectorPathRenderTest, ::testing::Values("avx2", "avx512", "auto"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(VectorPathVariableTest, AnUnknownNameIsRefusedAndNothingIsWritten) {
    TempFolder folder;
    writeFile(folder / "old.pfm", "kept as it was");
    for (const char* value : {"avx3", "AVX2", "sse", "scalar "}) {
        const ScopedVariable unknown(value);
        for (const char* output : {"new.pfm", "old.pfm"}) {
            const auto r = renderMilkyWay(folder, output);
            EXPECT_EQ(r.status, 2) << value << ", " << output;
            EXPECT_THAT(r.err, HasSubstr(std::string("NIGHTDUST_SIMD '") + value +
                                         "': expected auto, scalar, avx2 or avx512"))
                << value;
        }
        EXPECT_EQ(folder.files(), std::vector<std::string>{"old.pfm"}) << value;
        EXPECT_EQ(readFile(folder / "old.pfm"), "kept as it was") << value;
    }
    // What the variable holds is shown, never obeyed by the terminal.
    const ScopedVariable escape("avx\x1b[2J");
    const auto r = renderMilkyWay(folder, "new.pfm");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("NIGHTDUST_SIMD 'avx\\x1b[2J'"));
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}
