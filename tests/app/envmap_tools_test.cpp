// The panorama frame as programs nobody here wrote read it: OpenEXR's exrenvmap turns our panorama into
// its cube and our faces into its panorama, and OpenImageIO's environment lookups look along the axes.
// Each must find the labelled pattern's stars where our frame puts them.

#include "app_test_support.h"

#include <program_launcher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using apptest::FloatImage;
using apptest::TempFolder;

namespace {

// Red -Z (the default view), green +X, yellow -X, white +Z, on a sky sphere over a blue zenith and a
// brown nadir.
const std::filesystem::path PATTERN = std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "docs" / "sky_frame.json";

std::string colourName(float r, float g, float b) {
    const float top = std::max({r, g, b});
    if (top < 0.2f)
        return b > r ? "night" : "ground";
    const bool hasR = r > 0.5f * top, hasG = g > 0.5f * top, hasB = b > 0.5f * top;
    if (hasR && hasG && hasB)
        return "white";
    if (hasR && hasG)
        return "yellow";
    if (hasR)
        return hasB ? "magenta" : "red";
    return hasG ? "green" : "blue";
}

// exrenvmap writes half floats.
FloatImage readExr(const std::filesystem::path& file) {
    return apptest::readExrAsFloats(file);
}

std::string at(const FloatImage& image, int x, int y) {
    return colourName(image.at(x, y, 0), image.at(x, y, 1), image.at(x, y, 2));
}

testsupport::ProgramRun tool(const std::string& program, std::vector<std::string> args,
                             const TempFolder& folder) {
    testsupport::Launch launch;
    launch.program = program;
    launch.args = std::move(args);
    launch.folder = folder.path();
    return testsupport::launch(launch);
}

void render(std::vector<std::string> args, const TempFolder& folder) {
    args.insert(args.begin(), {"render", PATTERN.string()});
    args.insert(args.end(), {"-q", "--plugins", apptest::pluginFolder().string()});
    const apptest::RunResult r = apptest::runProgram(args, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
}

const char* const FACE_SUFFIXES[6] = {"px", "nx", "py", "ny", "pz", "nz"};
const char* const EXR_FACE_NAMES[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
const char* const FACE_CENTRES[6] = {"green", "yellow", "blue", "ground", "white", "red"};

TEST(EnvmapTools, ExrenvmapTurnsOurPanoramaIntoOurFacesAndBack) {
    TempFolder folder;
    render({"-o", "pano.exr", "--width", "256", "--height", "128"}, folder);
    render({"-o", "f.exr", "--projection", "cube", "--face-size", "32"}, folder);

    // Our panorama as OpenEXR's cube: +X, -X, +Y, -Y, +Z, -Z from the top, each face as ours.
    const testsupport::ProgramRun toCube =
        tool("exrenvmap", {"-c", "-w", "32", "pano.exr", "cube.exr"}, folder);
    ASSERT_EQ(toCube.status, 0) << toCube.err;
    const FloatImage cube = readExr(folder / "cube.exr");
    ASSERT_EQ(cube.width, 32);
    ASSERT_EQ(cube.height, 192);
    for (int k = 0; k < 6; ++k) {
        const FloatImage face = readExr(folder / ("f_" + std::string(FACE_SUFFIXES[k]) + ".exr"));
        EXPECT_EQ(at(cube, 16, 32 * k + 16), FACE_CENTRES[k]) << EXR_FACE_NAMES[k];
        // Marker by marker: the centre, and points towards each edge.
        for (const auto& [x, y] : {std::pair{16, 16}, {16, 3}, {16, 28}, {3, 16}, {28, 16}})
            EXPECT_EQ(at(cube, x, 32 * k + y), at(face, x, y))
                << EXR_FACE_NAMES[k] << " at " << x << "," << y;
    }
    // The magenta star above -Z shows on +Y near its edge with -Z, in both.
    EXPECT_EQ(at(cube, 16, 2 * 32 + 27), "magenta");
    EXPECT_EQ(at(readExr(folder / "f_py.exr"), 16, 27), "magenta");

    // Our six faces, named as exrenvmap wants them, as OpenEXR's panorama: the stars where ours are.
    for (int k = 0; k < 6; ++k)
        std::filesystem::copy_file(folder / ("f_" + std::string(FACE_SUFFIXES[k]) + ".exr"),
                                   folder / ("face" + std::string(EXR_FACE_NAMES[k]) + ".exr"));
    const testsupport::ProgramRun toPanorama =
        tool("exrenvmap", {"-l", "-w", "128", "face%.exr", "back.exr"}, folder);
    ASSERT_EQ(toPanorama.status, 0) << toPanorama.err;
    const FloatImage back = readExr(folder / "back.exr");
    const FloatImage ours = readExr(folder / "pano.exr");
    ASSERT_EQ(back.width, 128);
    for (const auto& [u, name] : {std::pair{0.0, "red"}, {0.25, "green"}, {0.5, "white"}, {0.75, "yellow"}}) {
        EXPECT_EQ(at(back, static_cast<int>(u * 128), 32), name) << "u = " << u;
        EXPECT_EQ(at(ours, static_cast<int>(u * 256), 64), name) << "u = " << u;
    }
}

// OpenImageIO's texture system looks a direction up in a lat-long EXR by the format's convention.
TEST(EnvmapTools, OpenImageIOsEnvironmentLookupsSeeTheStarsOnTheAxes) {
    TempFolder folder;
    render({"-o", "pano.exr", "--width", "256", "--height", "128"}, folder);
    const char* const script = R"(
import sys
import OpenImageIO as oiio
ts = oiio.TextureSystem()
opt = oiio.TextureOpt()
for d in [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]:
    print(*ts.environment("pano.exr", opt, d, (0, 0, 0), (0, 0, 0), 3))
)";
    // Debian's own Python, which has Debian's OpenImageIO module.
    const testsupport::ProgramRun lookup = tool("/usr/bin/python3", {"-c", script}, folder);
    ASSERT_EQ(lookup.status, 0) << lookup.err;
    std::istringstream lines(lookup.out);
    for (int k = 0; k < 6; ++k) {
        float r = 0, g = 0, b = 0;
        ASSERT_TRUE(lines >> r >> g >> b) << lookup.out;
        EXPECT_EQ(colourName(r, g, b), FACE_CENTRES[k]) << "looking along " << EXR_FACE_NAMES[k];
    }
}

} // namespace
