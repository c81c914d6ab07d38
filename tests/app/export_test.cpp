// Exports as a user makes them: cube faces against single samples of their directions, the layouts,
// each engine's preset read back by the library that reads its format, the formats and their options,
// the colour each file holds, and the usage errors.

#include "app_test_support.h"
#include "export_files.h"

#include <app/export/row_writers.h>
#include <app/render/display_colour.h>
#include <app/render/sky_frame.h>
#include <app/render/tone_map.h>

#include <host/maths/portable_math.h>

#include <Imath/half.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

using apptest::FloatImage;
using apptest::TempFolder;
using exporttest::readExrFile;
using exporttest::readHdr;
using exporttest::readPngFile;
using nightdust::app::CubeFace;
using nightdust::app::faceDirection;
using nightdust::app::faceSuffix;
using nightdust::app::linearFromDisplay;
using ::testing::HasSubstr;

namespace {

// A labelled sky: on a sky sphere over a gradient (blue at the zenith, brown at the nadir), a red star
// forward (-Z, u = 0), green to the right (+X, u = 0.25), yellow to the left (-X, u = 0.75), white
// behind (+Z, the texture's centre) and a magenta one above the forward star, at latitude 54°.
const char* const PATTERN_SCENE = R"({
  "sky_sphere": true,
  "background_gradient": [
    {"position": 0.0, "color": [0.15, 0.25, 0.6]},
    {"position": 0.5, "color": [0.05, 0.05, 0.08]},
    {"position": 1.0, "color": [0.3, 0.18, 0.08]}
  ],
  "layers": [
    {"mode": "single_star", "star_size": 2.0, "star_x": 0.5, "color": [1, 0.1, 0.1], "glow": 0},
    {"mode": "single_star", "star_size": 2.0, "star_x": -0.25, "color": [0.1, 1, 0.1], "glow": 0},
    {"mode": "single_star", "star_size": 2.0, "star_x": 0.25, "color": [1, 1, 0.1], "glow": 0},
    {"mode": "single_star", "star_size": 2.0, "color": [1, 1, 1], "glow": 0},
    {"mode": "single_star", "star_size": 1.0, "star_x": 0.5, "star_y": -0.3, "color": [1, 0.1, 1], "glow": 0}
  ]
})";

// A scene with stars everywhere and glow, for comparing values.
const char* const FIELD_SCENE = R"({
  "sky_sphere": true,
  "background_gradient": [{"position": 0, "color": [0.02, 0.03, 0.1]}, {"position": 1, "color": [0.4, 0.2, 0.5]}],
  "layers": [{"density": 3.0, "scale": 2.0, "glow": 0.5}]
})";

apptest::RunResult run(std::vector<std::string> args, const TempFolder& folder) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return apptest::runProgram(args, folder.path());
}

std::string exact(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

host::Color sampleDirection(const TempFolder& folder, const std::string& scene,
                            const nightdust::app::Direction& d) {
    const auto r = run({"sample", scene, "--direction", exact(d.x), exact(d.y), exact(d.z)}, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    return apptest::parseSample(r.out);
}

host::Color sampleUv(const TempFolder& folder, const std::string& scene, double u, double v) {
    const auto r = run({"sample", scene, exact(u), exact(v)}, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    return apptest::parseSample(r.out);
}

struct Rgb {
    float r, g, b;
};
Rgb pixel(const FloatImage& image, int x, int y) {
    return {image.at(x, y, 0), image.at(x, y, 1), image.at(x, y, 2)};
}

// The pattern's colours, told apart by their channels (linear or not, the order stays).
std::string colourName(Rgb c) {
    const float top = std::max({c.r, c.g, c.b});
    if (top < 0.2f)
        return "background";
    const bool r = c.r > 0.5f * top, g = c.g > 0.5f * top, b = c.b > 0.5f * top;
    if (r && g && b)
        return "white";
    if (r && g)
        return "yellow";
    if (r && b)
        return "magenta";
    if (r)
        return "red";
    if (g)
        return "green";
    return "blue";
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::writeFile(folder / "pattern.json", PATTERN_SCENE);
        apptest::writeFile(folder / "field.json", FIELD_SCENE);
    }
    TempFolder folder;
};

// Every face's centre, corners and edge middles are the sample in the direction through that pixel's
// centre, bit for bit (one sample per pixel, float EXR of the values as computed).
TEST_F(ExportTest, EveryFacePixelIsTheSampleInItsDirection) {
    const int n = 16;
    const auto r = run({"render", "field.json", "--projection", "cube", "--face-size", std::to_string(n),
                        "-o", "cube.exr", "--samples", "1", "--raw", "-q"},
                       folder);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::pair<int, int> pixels[] = {{7, 7}, {8, 8}, {0, 0}, {15, 0}, {0, 15}, {15, 15}, {8, 0}, {0, 8}};
    for (CubeFace face : nightdust::app::CUBE_FACES) {
        const std::string name = "cube_" + std::string(faceSuffix(face)) + ".exr";
        const exporttest::ExrFile file = readExrFile(folder / name);
        ASSERT_EQ(file.image.width, n);
        ASSERT_EQ(file.image.height, n);
        EXPECT_FALSE(file.latLongMap) << name;
        for (auto [x, y] : pixels) {
            const host::Color c =
                sampleDirection(folder, "field.json", faceDirection(face, (x + 0.5) / n, (y + 0.5) / n));
            EXPECT_EQ(file.image.at(x, y, 0), static_cast<float>(c.r)) << name << " " << x << "," << y;
            EXPECT_EQ(file.image.at(x, y, 1), static_cast<float>(c.g)) << name << " " << x << "," << y;
            EXPECT_EQ(file.image.at(x, y, 2), static_cast<float>(c.b)) << name << " " << x << "," << y;
        }
    }
}

// The camera as docs/exports.md has it, written out here on its own: turned `yaw` degrees from -Z towards
// +X and raised `pitch`, +Y up, the field of view from the top edge to the bottom one; pixel (x, y)'s
// centre looks along forward + sx right + sy up.
nightdust::app::Direction cameraPixelDirection(double yaw, double pitch, double fov, int w, int h, int x,
                                               int y) {
    constexpr double PI = 3.141592653589793;
    const double a = yaw * (PI / 180.0), e = pitch * (PI / 180.0), half = fov * (PI / 360.0);
    const double f[3] = {host::math::sin(a) * host::math::cos(e), host::math::sin(e),
                         -host::math::cos(a) * host::math::cos(e)};
    const double r[3] = {host::math::cos(a), 0.0, host::math::sin(a)};
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const double hy = host::math::sin(half) / host::math::cos(half);
    const double hx = hy * (static_cast<double>(w) / static_cast<double>(h));
    const double sx = (2.0 * (x + 0.5) / w - 1.0) * hx;
    const double sy = (1.0 - 2.0 * (y + 0.5) / h) * hy;
    return {f[0] + sx * r[0] + sy * u[0], f[1] + sx * r[1] + sy * u[1], f[2] + sx * r[2] + sy * u[2]};
}

struct CameraCase {
    double yaw, pitch, fov;
    int width, height;
};

std::vector<std::string> cameraArgs(const std::string& scene, const CameraCase& c,
                                    const std::string& output) {
    return {"render",       scene,
            "--projection", "camera",
            "--yaw",        exact(c.yaw),
            "--pitch",      exact(c.pitch),
            "--fov",        exact(c.fov),
            "--width",      std::to_string(c.width),
            "--height",     std::to_string(c.height),
            "-o",           output,
            "--samples",    "1",
            "--raw",        "-q"};
}

// A camera image's centre and corners are the sample in the direction through that pixel's centre, bit
// for bit, whichever way it looks (straight up, behind, narrow and wide), with Sky Sphere on and off.
TEST_F(ExportTest, CameraPixelsAreTheSampleInTheirDirection) {
    apptest::writeFile(folder / "flat.json", R"({"layers": [{"density": 3.0, "scale": 2.0, "glow": 0.5}]})");
    const CameraCase cases[] = {{30, 20, 60, 9, 5}, {-135, 90, 120, 4, 6}, {200, -45, 10, 7, 7}};
    for (const char* scene : {"field.json", "flat.json"}) {
        for (const CameraCase& c : cases) {
            const auto r = run(cameraArgs(scene, c, "camera.pfm"), folder);
            ASSERT_EQ(r.status, 0) << r.err;
            const FloatImage image = apptest::readPfm(folder / "camera.pfm");
            ASSERT_EQ(image.width, c.width);
            ASSERT_EQ(image.height, c.height);
            const int w = c.width, h = c.height;
            for (auto [x, y] : {std::pair{w / 2, h / 2}, {0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
                const host::Color s =
                    sampleDirection(folder, scene, cameraPixelDirection(c.yaw, c.pitch, c.fov, w, h, x, y));
                const std::string at = std::string(scene) + " yaw " + exact(c.yaw) + " pixel " +
                                       std::to_string(x) + "," + std::to_string(y);
                EXPECT_EQ(image.at(x, y, 0), static_cast<float>(s.r)) << at;
                EXPECT_EQ(image.at(x, y, 1), static_cast<float>(s.g)) << at;
                EXPECT_EQ(image.at(x, y, 2), static_cast<float>(s.b)) << at;
            }
        }
    }
}

// The camera sees the pattern where the frame puts it: yaw turns from forward (-Z) towards +X, a camera
// between them has -Z on its left and +X on its right (45° off, where 2:1 at 90° puts a quarter of the
// width), and a raised camera has the stars above the horizon
// above the image's centre.
TEST_F(ExportTest, TheCameraSeesThePatternWhereTheFramePutsIt) {
    struct Seen {
        CameraCase camera;
        int x, y;
        const char* colour;
    };
    const Seen seen[] = {
        {{0, 0, 30, 21, 21}, 10, 10, "red"},      {{90, 0, 30, 21, 21}, 10, 10, "green"},
        {{-90, 0, 30, 21, 21}, 10, 10, "yellow"}, {{180, 0, 30, 21, 21}, 10, 10, "white"},
        {{45, 0, 90, 42, 21}, 31, 10, "green"},   {{45, 0, 90, 42, 21}, 10, 10, "red"},
        {{0, 27, 90, 21, 21}, 10, 5, "magenta"},  {{0, 27, 90, 21, 21}, 10, 15, "red"},
        {{0, 90, 30, 21, 21}, 10, 10, "blue"},
    };
    for (const Seen& s : seen) {
        const auto r = run(cameraArgs("pattern.json", s.camera, "seen.pfm"), folder);
        ASSERT_EQ(r.status, 0) << r.err;
        const FloatImage image = apptest::readPfm(folder / "seen.pfm");
        EXPECT_EQ(colourName(pixel(image, s.x, s.y)), s.colour)
            << "yaw " << s.camera.yaw << " pitch " << s.camera.pitch << " pixel " << s.x << "," << s.y;
    }
}

// The strip and the cross hold the same faces as the six files, bit for bit, where the layout puts them.
TEST_F(ExportTest, StripAndCrossHoldTheSameFaces) {
    const std::vector<std::string> common{
        "render", "pattern.json", "--projection", "cube", "--face-size", "12", "--samples", "4", "-q"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    ASSERT_EQ(run(with({"-o", "f.pfm"}), folder).status, 0);
    ASSERT_EQ(run(with({"--layout", "strip", "-o", "s.pfm"}), folder).status, 0);
    ASSERT_EQ(run(with({"--layout", "cross", "-o", "c.pfm"}), folder).status, 0);
    const FloatImage strip = apptest::readPfm(folder / "s.pfm");
    const FloatImage cross = apptest::readPfm(folder / "c.pfm");
    ASSERT_EQ(strip.width, 72);
    ASSERT_EQ(strip.height, 12);
    ASSERT_EQ(cross.width, 48);
    ASSERT_EQ(cross.height, 36);
    // Cells of the strip (engines' order, -Z before +Z) and of the cross, by face: px, nx, py, ny, pz, nz.
    const int stripCell[6] = {0, 1, 2, 3, 5, 4};
    const std::pair<int, int> crossCell[6] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {3, 1}, {1, 1}};
    for (CubeFace face : nightdust::app::CUBE_FACES) {
        const int k = static_cast<int>(face);
        const FloatImage file = apptest::readPfm(folder / ("f_" + std::string(faceSuffix(face)) + ".pfm"));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(strip.at(12 * stripCell[k] + x, y, c), file.at(x, y, c)) << faceSuffix(face);
                    ASSERT_EQ(cross.at(12 * crossCell[k].first + x, 12 * crossCell[k].second + y, c),
                              file.at(x, y, c))
                        << faceSuffix(face);
                }
    }
    // The cross's empty corners are black.
    EXPECT_EQ(cross.at(0, 0, 0), 0.0f);
    EXPECT_EQ(cross.at(47, 35, 2), 0.0f);
}

// The labelled pattern, as each engine's preset lays it out, read back by the library that reads the
// format: the stars land where that engine looks forward, right, left, behind and up.
TEST_F(ExportTest, PresetsPutThePatternWhereEachEngineLooks) {
    // Unity: a horizontal cross, half-float EXR. Its +Z (forward) face is the cross's centre cell, +X to
    // its right, -X to its left, -Z at the right end, +Y above.
    {
        const auto r =
            run({"render", "pattern.json", "--preset", "unity", "--face-size", "32", "-q"}, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        const exporttest::ExrFile unity = readExrFile(folder / "sky.exr");
        ASSERT_EQ(unity.image.width, 128);
        ASSERT_EQ(unity.image.height, 96);
        EXPECT_TRUE(unity.half);
        EXPECT_TRUE(unity.chromaticities);
        EXPECT_FALSE(unity.latLongMap);
        EXPECT_EQ(colourName(pixel(unity.image, 48, 48)), "red");              // +Z: forward
        EXPECT_EQ(colourName(pixel(unity.image, 80, 48)), "green");            // +X: right
        EXPECT_EQ(colourName(pixel(unity.image, 16, 48)), "yellow");           // -X: left
        EXPECT_EQ(colourName(pixel(unity.image, 112, 48)), "white");           // -Z: behind
        EXPECT_EQ(colourName(pixel(unity.image, 48, 27)), "magenta");          // +Y, near its edge with +Z
        EXPECT_GT(pixel(unity.image, 48, 16).b, pixel(unity.image, 48, 80).b); // sky above, ground below
    }
    // Godot (half EXR), Unreal (.hdr) and Blender (float EXR): equirectangular, zenith on top. Where the
    // forward, right, left and behind stars are across the image, in quarters of its width: Godot's
    // forward (-Z) at its image's left edge, Unreal's forward (+X) and Blender's (+Y) where they put it.
    struct Panorama {
        const char* preset;
        const char* file;
        double forward, right, left, behind;
    };
    for (const Panorama& p : {Panorama{"godot", "sky.exr", 0.0, 0.25, 0.75, 0.5},
                              Panorama{"unreal", "sky.hdr", 0.5, 0.75, 0.25, 0.0},
                              Panorama{"blender", "sky.exr", 0.25, 0.5, 0.0, 0.75}}) {
        std::filesystem::remove(folder / p.file);
        const auto r =
            run({"render", "pattern.json", "--preset", p.preset, "--width", "128", "--height", "64", "-q"},
                folder);
        ASSERT_EQ(r.status, 0) << p.preset << ": " << r.err;
        FloatImage image;
        if (std::string(p.file) == "sky.hdr") {
            image = readHdr(folder / p.file);
        } else {
            const exporttest::ExrFile exr = readExrFile(folder / p.file);
            EXPECT_TRUE(exr.latLongMap) << p.preset;
            EXPECT_TRUE(exr.chromaticities) << p.preset;
            EXPECT_EQ(exr.half, std::string(p.preset) == "godot") << p.preset;
            image = exr.image;
        }
        ASSERT_EQ(image.width, 128) << p.preset;
        auto at = [&](double u) { return colourName(pixel(image, static_cast<int>(u * 128) % 128, 32)); };
        EXPECT_EQ(at(p.forward), "red") << p.preset;
        EXPECT_EQ(at(p.right), "green") << p.preset;
        EXPECT_EQ(at(p.left), "yellow") << p.preset;
        EXPECT_EQ(at(p.behind), "white") << p.preset;
        EXPECT_GT(pixel(image, 5, 2).b, pixel(image, 5, 61).b) << p.preset;
    }
}

// The float files hold the linear light of the shader's display values by default (the sRGB decoding
// curve), and the values as computed with --raw; the PNG holds the display values either way, tagged
// sRGB, at 8 or 16 bits.
TEST_F(ExportTest, FilesHoldTheColourTheyAreTaggedWith) {
    const int w = 24, h = 12;
    const std::vector<std::string> size{"--width", "24", "--height", "12", "--samples", "1", "-q"};
    auto render = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"render", "field.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), size.begin(), size.end());
        const auto r = run(args, folder);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    render({"-o", "linear.exr"});
    render({"-o", "raw.exr", "--raw"});
    render({"-o", "half.exr", "--half"});
    render({"-o", "linear.pfm"});
    render({"-o", "linear.hdr"});
    render({"-o", "eight.png"});
    render({"-o", "sixteen.png", "--bit-depth", "16"});
    const exporttest::ExrFile linear = readExrFile(folder / "linear.exr");
    const exporttest::ExrFile raw = readExrFile(folder / "raw.exr");
    const exporttest::ExrFile half = readExrFile(folder / "half.exr");
    const FloatImage pfm = apptest::readPfm(folder / "linear.pfm");
    const FloatImage hdr = readHdr(folder / "linear.hdr");
    const exporttest::PngFile eight = readPngFile(folder / "eight.png");
    const exporttest::PngFile sixteen = readPngFile(folder / "sixteen.png");
    EXPECT_FALSE(linear.half);
    EXPECT_TRUE(half.half);
    EXPECT_EQ(linear.compression, Imf::ZIP_COMPRESSION);
    for (const exporttest::PngFile* png : {&eight, &sixteen}) {
        EXPECT_TRUE(png->srgb && png->gamma && png->chromaticities);
        ASSERT_EQ(png->width, w);
    }
    EXPECT_EQ(eight.bitDepth, 8);
    EXPECT_EQ(sixteen.bitDepth, 16);
    ASSERT_EQ(hdr.width, w);

    const std::pair<int, int> pixels[] = {{0, 0}, {23, 11}, {11, 5}, {17, 2}, {4, 9}};
    for (auto [x, y] : pixels) {
        const host::Color c = sampleUv(folder, "field.json", (x + 0.5) / w, (y + 0.5) / h);
        const double display[3] = {c.r, c.g, c.b};
        double brightest = 0;
        for (double d : display)
            brightest = std::max(brightest, linearFromDisplay(d));
        for (int k = 0; k < 3; ++k) {
            const std::string at =
                std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(k);
            const float light = static_cast<float>(linearFromDisplay(display[k]));
            EXPECT_EQ(linear.image.at(x, y, k), light) << at;
            EXPECT_EQ(pfm.at(x, y, k), light) << at;
            EXPECT_EQ(raw.image.at(x, y, k), static_cast<float>(display[k])) << at;
            EXPECT_EQ(half.image.at(x, y, k), static_cast<float>(Imath::half(light))) << at;
            // RGBE: an 8-bit mantissa shared by the three channels.
            EXPECT_NEAR(hdr.at(x, y, k), light, brightest / 128 + 1e-9) << at;
            EXPECT_EQ(eight.at(x, y, k), nightdust::app::pngChannel(display[k])) << at;
            EXPECT_EQ(sixteen.at(x, y, k), std::lround(std::clamp(display[k], 0.0, 1.0) * 65535)) << at;
        }
    }
}

// Every compression OpenEXR offers writes a file it reads back: the lossless ones the same values,
// the lossy ones close to them.
TEST_F(ExportTest, EveryExrCompressionReadsBack) {
    const std::vector<std::string> base{"render",   "field.json", "--width", "64",
                                        "--height", "32",         "-q",      "--half"};
    auto render = [&](const std::string& compression) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--compression", compression, "-o", compression + ".exr"});
        const auto r = run(args, folder);
        EXPECT_EQ(r.status, 0) << compression << ": " << r.err;
        return readExrFile(folder / (compression + ".exr"));
    };
    const exporttest::ExrFile reference = render("none");
    EXPECT_EQ(reference.compression, Imf::NO_COMPRESSION);
    for (const char* lossless : {"rle", "zips", "zip", "piz", "pxr24", "b44", "b44a"}) {
        const exporttest::ExrFile file = render(lossless);
        // pxr24 and b44 are exact on half channels flat enough, and close otherwise.
        const bool exact = std::string(lossless) != "b44" && std::string(lossless) != "b44a";
        for (std::size_t i = 0; i < reference.image.rgb.size(); ++i) {
            if (exact) {
                ASSERT_EQ(file.image.rgb[i], reference.image.rgb[i]) << lossless << " at " << i;
            } else {
                ASSERT_NEAR(file.image.rgb[i], reference.image.rgb[i], 0.05 + 0.05 * reference.image.rgb[i])
                    << lossless << " at " << i;
            }
        }
    }
    for (const char* lossy : {"dwaa", "dwab"}) {
        const exporttest::ExrFile file = render(lossy);
        double difference = 0, total = 0;
        for (std::size_t i = 0; i < reference.image.rgb.size(); ++i) {
            difference += std::fabs(file.image.rgb[i] - reference.image.rgb[i]);
            total += reference.image.rgb[i];
        }
        EXPECT_LT(difference, 0.05 * total) << lossy;
    }
}

struct UsageCase {
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const std::string& a : c.args)
        *os << a << ' ';
}

class ExportUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Wrong options are usage errors naming the option and what it takes, and nothing is written.
TEST_P(ExportUsageTest, IsRefusedByNameWithTheAllowedValues) {
    TempFolder folder;
    std::vector<std::string> args{"render"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto r = run(args, folder);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(GetParam().message));
    EXPECT_TRUE(folder.files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, ExportUsageTest,
    ::testing::Values(
        UsageCase{{"--projection", "sphere"},
                  "--projection 'sphere': unknown projection; use equirect, cube or camera"},
        UsageCase{{"--projection", "cube", "--layout", "vertical"},
                  "--layout 'vertical': unknown layout; use faces, strip or cross"},
        UsageCase{{"--preset", "unity3d"},
                  "--preset 'unity3d': unknown preset; use unity, godot, unreal or blender"},
        UsageCase{{"--projection", "cube", "--face-size", "0"},
                  "--face-size 0: must be a whole number from 1 to 16384"},
        UsageCase{{"--projection", "cube", "--face-size", "-4"},
                  "--face-size -4: must be a whole number from 1"},
        UsageCase{{"--projection", "cube", "--face-size", "2.5"}, "--face-size"},
        UsageCase{{"--projection", "cube", "--face-size", "20000"},
                  "--face-size 20000: must be a whole number"},
        UsageCase{{"--face-size", "64"}, "--face-size applies to --projection cube only"},
        UsageCase{{"--layout", "cross"}, "--layout applies to --projection cube only"},
        UsageCase{{"--yaw", "10"}, "--yaw, --pitch and --fov apply to --projection camera only"},
        UsageCase{{"--projection", "camera", "--pitch", "91"}, "--pitch: degrees from -90 to 90"},
        UsageCase{{"--projection", "camera", "--fov", "180"}, "--fov: degrees above 0 and below 180"},
        UsageCase{{"--projection", "cube", "--width", "100"}, "cube faces take --face-size"},
        UsageCase{{"--half", "-o", "sky.png"}, "--half applies to .exr only"},
        UsageCase{{"--bit-depth", "16", "-o", "sky.exr"}, "--bit-depth applies to .png only (8 or 16)"},
        UsageCase{{"--bit-depth", "12"}, "--bit-depth 12: use 8 or 16"},
        UsageCase{{"--compression", "zip", "-o", "sky.pfm"}, "--compression applies to .exr only (none, rle"},
        UsageCase{
            {"--compression", "lzma", "-o", "sky.exr"},
            "--compression 'lzma': unknown EXR compression; use none, rle, zips, zip, piz, pxr24, b44, b44a, "
            "dwaa, dwab"},
        UsageCase{{"--preset", "unreal", "-o", "sky.exr"},
                  "--preset unreal writes .hdr files: name the output so"},
        UsageCase{{"--preset", "unity", "--projection", "equirect"}, "--preset unity chooses the projection"},
        UsageCase{{"-o", "sky.tiff"}, "unknown image format '.tiff' (use .png, .exr, .pfm or .hdr)"},
        UsageCase{{"--tone-map", "aces", "-o", "sky.exr"},
                  "--tone-map aces applies to .png only; .exr holds the light itself"},
        UsageCase{{"--tone-map", "reinhard", "-o", "sky.hdr", "--raw"},
                  "--tone-map reinhard applies to .png only"},
        UsageCase{{"--tone-map", "filmic"}, "--tone-map 'filmic': unknown curve; use none, reinhard or aces"},
        UsageCase{{"--average", "mean"}, "--average 'mean': unknown averaging; use linear or display"},
        UsageCase{{"-o", "sky.hdr", "--width", "65536", "--height", "65536"}, "too large for .hdr"}));

// sample --direction: any length, and the usage errors.
TEST_F(ExportTest, SampleDirectionTakesAnyLengthAndRefusesNoDirection) {
    const host::Color forward = sampleDirection(folder, "pattern.json", {0, 0, -1});
    const host::Color longer = sampleDirection(folder, "pattern.json", {0, 0, -40});
    const host::Color uv = sampleUv(folder, "pattern.json", 0.0, 0.5);
    EXPECT_EQ(forward.r, longer.r);
    EXPECT_EQ(forward.r, uv.r);
    EXPECT_EQ(forward.g, uv.g);
    EXPECT_GT(forward.r, 0.5); // the red star
    const auto zero = run({"sample", "pattern.json", "--direction", "0", "0", "0"}, folder);
    EXPECT_EQ(zero.status, 2);
    EXPECT_THAT(zero.err, HasSubstr("--direction: expected three finite numbers X Y Z, not all 0"));
    const auto two = run({"sample", "pattern.json", "--direction", "0", "1"}, folder);
    EXPECT_EQ(two.status, 2);
    EXPECT_THAT(two.err, HasSubstr("--direction"));
}

// Faces are written all or none: a face whose name is taken by a folder stops the set before anything is
// rendered, and the other faces' old files stay as they were.
TEST_F(ExportTest, AFaceThatCannotBeWrittenLeavesTheWholeSetAsItWas) {
    for (const char* face : {"px", "nx", "py", "ny", "pz"})
        apptest::writeFile(folder / ("sky_" + std::string(face) + ".png"), "old face");
    std::filesystem::create_directory(folder / "sky_nz.png");
    const auto r = run({"render", "--projection", "cube", "--face-size", "8", "-o", "sky.png", "-q"}, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("sky_nz.png"));
    for (const char* face : {"px", "nx", "py", "ny", "pz"})
        EXPECT_EQ(apptest::readFile(folder / ("sky_" + std::string(face) + ".png")), "old face") << face;
    EXPECT_EQ(folder.files().size(), 8u); // the two scenes and the six names: no temporary file left
}

TEST(DisplayColour, DecodesTheSrgbCurveUpToOneAndIsTheLightAbove) {
    const struct {
        double display, linear;
    } cases[] = {{0.0, 0.0},
                 {0.04045, 0.04045 / 12.92},
                 {0.02, 0.02 / 12.92},
                 {0.5, 0.21404114048223255},
                 {1.0, 1.0},
                 {1.5, 1.5},
                 {2.0, 2.0},
                 {20.0, 20.0},
                 {-0.5, -0.21404114048223255},
                 {-3.0, -3.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(linearFromDisplay(c.display), c.linear, 1e-15 * std::max(1.0, c.linear)) << c.display;
    EXPECT_TRUE(std::isnan(linearFromDisplay(std::nan(""))));
    // Where the pieces meet the curve jumps by a few billionths at 0.04045 and not at all at 1; it rises
    // everywhere, and above 1 twice the value is twice the light.
    EXPECT_NEAR(linearFromDisplay(0.04045 + 1e-12), linearFromDisplay(0.04045), 1e-8);
    EXPECT_NEAR(linearFromDisplay(1.0 + 1e-12), linearFromDisplay(1.0), 1e-11);
    EXPECT_NEAR(linearFromDisplay(1.0 - 1e-12), linearFromDisplay(1.0), 1e-11);
    EXPECT_EQ(linearFromDisplay(8.0), 2.0 * linearFromDisplay(4.0));
    double previous = linearFromDisplay(-3.0);
    for (double c = -3.0; c <= 3.0; c += 0.001) {
        ASSERT_GE(linearFromDisplay(c), previous) << c;
        previous = linearFromDisplay(c);
    }
}

// A bright sun in a float file is the light a renderer should use: its value, not the sRGB curve's
// power of it; --exposure scales every float value by 2^EV; a half float holds at most 65504, never +Inf.
TEST_F(ExportTest, BrightStarsAreLightInLinearUnitsAndHalvesStayFinite) {
    apptest::writeFile(folder / "sun.json",
                       R"({"layers": [{"mode": "single_star", "star_size": 4.0, "brightness": 20,
        "glow": 0, "color": [1, 1, 1]}, {"mode": "single_star", "star_size": 1.0, "star_x": 0.3,
        "brightness": 1000, "glow": 0, "color": [1, 1, 1]}]})");
    const std::vector<std::string> common{"render", "sun.json",  "--width", "64", "--height",
                                          "32",     "--samples", "1",       "-q"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, folder);
    };
    ASSERT_EQ(with({"-o", "raw.pfm", "--raw"}).status, 0);
    ASSERT_EQ(with({"-o", "light.pfm"}).status, 0);
    ASSERT_EQ(with({"-o", "bright.pfm", "--exposure", "1"}).status, 0);
    const FloatImage raw = apptest::readPfm(folder / "raw.pfm");
    const FloatImage light = apptest::readPfm(folder / "light.pfm");
    const FloatImage bright = apptest::readPfm(folder / "bright.pfm");
    float brightest = 0.0f;
    for (std::size_t i = 0; i < raw.rgb.size(); ++i) {
        // Above 1 the stored light is the shader's value; below, the sRGB decoding of it.
        const double expected = linearFromDisplay(raw.rgb[i]);
        EXPECT_EQ(light.rgb[i], static_cast<float>(expected)) << i;
        if (raw.rgb[i] > 1.0f) {
            EXPECT_EQ(light.rgb[i], raw.rgb[i]) << i;
        }
        EXPECT_EQ(bright.rgb[i], 2.0f * light.rgb[i]) << i;
        brightest = std::max(brightest, light.rgb[i]);
    }
    EXPECT_GT(brightest, 100.0f); // the brightness-1000 star's core

    const auto half = with({"-o", "sun.exr", "--half", "--exposure", "8"});
    ASSERT_EQ(half.status, 0);
    EXPECT_THAT(half.err, HasSubstr("warning: sun.exr: "));
    EXPECT_THAT(half.err, HasSubstr("were stored as +-65504; leave out --half to keep them"));
    const exporttest::ExrFile exr = readExrFile(folder / "sun.exr");
    float largest = 0.0f;
    for (const float v : exr.image.rgb) {
        ASSERT_TRUE(std::isfinite(v));
        largest = std::max(largest, v);
    }
    EXPECT_EQ(largest, 65504.0f);
    EXPECT_EQ(with({"-o", "sun.png", "--exposure", "1"}).status, 2);
}

// A tone curve maps a PNG's light pixel by pixel, above white included (Reinhard's keeps a brightness-20
// star below white, ACES's fit saturates before 20 but darkens the dusk); without one, or with none, the
// PNG is as ever.
TEST_F(ExportTest, ToneCurvesMapThePngsLight) {
    apptest::writeFile(folder / "dusk.json",
                       R"({"background_gradient": [{"position": 0, "color": [0.1, 0.1, 0.2]},
          {"position": 1, "color": [0.6, 0.5, 0.4]}],
        "layers": [{"mode": "single_star", "star_size": 4.0, "brightness": 20, "glow": 0.3,
          "color": [1, 0.9, 0.8]}]})");
    const std::vector<std::string> common{"render", "dusk.json", "--width", "64", "--height",
                                          "32",     "--samples", "4",       "-q"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, folder);
    };
    ASSERT_EQ(with({"-o", "light.exr"}).status, 0);
    ASSERT_EQ(with({"-o", "clipped.png"}).status, 0);
    ASSERT_EQ(with({"-o", "none.png", "--tone-map", "none"}).status, 0);
    EXPECT_EQ(apptest::readFile(folder / "clipped.png"), apptest::readFile(folder / "none.png"));
    const FloatImage light = apptest::readExr(folder / "light.exr");
    const apptest::ByteImage clipped = apptest::readPng8(folder / "clipped.png");
    for (const auto& [name, curve] : {std::pair{"reinhard", nightdust::app::ToneMap::Reinhard},
                                      std::pair{"aces", nightdust::app::ToneMap::Aces}}) {
        const std::string file = std::string(name) + ".png";
        ASSERT_EQ(with({"-o", file, "--tone-map", name}).status, 0);
        const apptest::ByteImage mapped = apptest::readPng8(folder / file);
        int changed = 0;
        for (std::size_t i = 0; i < light.rgb.size(); ++i) {
            const int expected = nightdust::app::pngChannel(
                nightdust::app::displayFromLinear(nightdust::app::toneMapped(curve, light.rgb[i])));
            // The EXR holds the light as float: a rounding apart at most.
            EXPECT_NEAR(mapped.rgb[i], expected, 1) << name << " " << i;
            changed += mapped.rgb[i] != clipped.rgb[i];
        }
        EXPECT_GT(changed, static_cast<int>(light.rgb.size()) / 2) << name;
    }
    // The brightness-20 star's core: white when clipped, below white through Reinhard's curve.
    const apptest::ByteImage reinhard = apptest::readPng8(folder / "reinhard.png");
    const auto brightest = std::max_element(light.rgb.begin(), light.rgb.end()) - light.rgb.begin();
    EXPECT_GT(light.rgb[static_cast<std::size_t>(brightest)], 10.0f);
    EXPECT_EQ(clipped.rgb[static_cast<std::size_t>(brightest)], 255);
    EXPECT_LT(reinhard.rgb[static_cast<std::size_t>(brightest)], 255);
}

} // namespace
