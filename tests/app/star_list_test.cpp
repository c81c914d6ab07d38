// render --star-list as an engine meets it: the listed stars splatted as points into the image rendered
// without them give the baked image back, the list reads back from both file forms, each engine preset
// lists its stars where its own image shows them, and what cannot be listed is refused with nothing
// written.

#include "app_test_support.h"

#include <program_launcher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::FloatImage;
using apptest::TempFolder;

constexpr double PI = 3.141592653589793;
const std::string SCENE = R"({"sky_sphere": true, "layers": [{"mode": "stars"}]})";

struct Star {
    double x, y, z, r, g, b, magnitude, temperature, size;
};

std::vector<Star> readCsv(const std::filesystem::path& file, std::string* header = nullptr) {
    std::istringstream in(apptest::readFile(file));
    std::string line;
    std::getline(in, line);
    if (header)
        *header = line;
    std::vector<Star> stars;
    while (std::getline(in, line)) {
        Star s{};
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &s.x, &s.y, &s.z, &s.r,
                              &s.g, &s.b, &s.magnitude, &s.temperature, &s.size),
                  9)
            << line;
        stars.push_back(s);
    }
    return stars;
}

apptest::RunResult render(const TempFolder& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"render", "scene.json", "--samples", "4"});
    args.insert(args.end(), {"--plugins", apptest::pluginFolder().string()});
    return apptest::runProgram(args, folder.path());
}

// The documented sky frame: the texture point a direction looks at.
void texturePoint(const Star& s, double& u, double& v) {
    const double length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    u = 0.5 - std::atan2(s.x, s.z) / (2.0 * PI);
    u -= std::floor(u);
    v = std::acos(std::clamp(s.y / length, -1.0, 1.0)) / PI;
}

double pixelSolidAngle(int y, int width, int height) {
    return 2.0 * PI / width * (std::cos(PI * y / height) - std::cos(PI * (y + 1) / height));
}

double lightOf(const FloatImage& image, int x, int y) {
    return image.at(x, y, 0) + image.at(x, y, 1) + image.at(x, y, 2);
}

// A point renderer's image: each star's light over the solid angle of the pixel its direction falls in.
FloatImage splatted(FloatImage image, const std::vector<Star>& stars) {
    for (const Star& s : stars) {
        double u = 0.0, v = 0.0;
        texturePoint(s, u, v);
        const int x = std::min(static_cast<int>(u * image.width), image.width - 1);
        const int y = std::min(static_cast<int>(v * image.height), image.height - 1);
        const double omega = pixelSolidAngle(y, image.width, image.height);
        float* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
        p[0] += static_cast<float>(s.r / omega);
        p[1] += static_cast<float>(s.g / omega);
        p[2] += static_cast<float>(s.b / omega);
    }
    return image;
}

double dot(const Star& a, const Star& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Light times steradians of the pixels whose centres lie within `radius` radians of the star: round on
// the sky, so across the seam and over a pole too.
double lightWithin(const FloatImage& image, const Star& s, double radius) {
    const double polar = std::acos(std::clamp(s.y, -1.0, 1.0));
    const int first = std::max(0, static_cast<int>(std::floor((polar - radius) / PI * image.height)));
    const int last =
        std::min(image.height - 1, static_cast<int>(std::floor((polar + radius) / PI * image.height)));
    // Away from the poles only the columns within the radius's longitudes; around a pole all of them.
    int from = 0, to = image.width - 1;
    if (polar - radius > 0.0 && polar + radius < PI) {
        const int middle = static_cast<int>((0.5 - std::atan2(s.x, s.z) / (2.0 * PI)) * image.width);
        const double halfSpan = std::asin(std::sin(radius) / std::sin(polar)) / (2.0 * PI);
        const int across = static_cast<int>(std::ceil(halfSpan * image.width)) + 1;
        from = middle - across, to = middle + across;
    }
    double sum = 0.0;
    for (int y = first; y <= last; ++y)
        for (int column = from; column <= to; ++column) {
            const int x = ((column % image.width) + image.width) % image.width;
            const double p = PI * (y + 0.5) / image.height, lon = 2.0 * PI * (0.5 - (x + 0.5) / image.width);
            Star centre{};
            centre.x = std::sin(p) * std::sin(lon);
            centre.y = std::cos(p);
            centre.z = std::sin(p) * std::cos(lon);
            if (dot(centre, s) >= std::cos(radius))
                sum += lightOf(image, x, y) * pixelSolidAngle(y, image.width, image.height);
        }
    return sum;
}

// The targets' render, 1024 x 512 x 4 of a default stars layer: the sky without the listed stars plus
// their points holds the baked sky's light around each star and over the whole sky.
TEST(StarList, StarFreeSkyPlusThePointsGivesTheBakedSkyBack) {
    TempFolder folder;
    apptest::writeFile(folder / "scene.json", SCENE);
    const std::vector<std::string> size{"--width", "1024", "--height", "512"};
    std::vector<std::string> baked{"-o", "baked.pfm"}, split{"-o", "split.pfm", "--star-list", "stars.csv"};
    baked.insert(baked.end(), size.begin(), size.end());
    split.insert(split.end(), size.begin(), size.end());
    const auto first = render(folder, baked);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto second = render(folder, split);
    ASSERT_EQ(second.status, 0) << second.err;
    const FloatImage bakedImage = apptest::readPfm(folder / "baked.pfm");
    const FloatImage splitImage = apptest::readPfm(folder / "split.pfm");
    const std::vector<Star> stars = readCsv(folder / "stars.csv");
    ASSERT_GE(stars.size(), 100u);
    const FloatImage rebuilt = splatted(splitImage, stars);

    double listed = 0.0, bakedTotal = 0.0, splitTotal = 0.0;
    for (const Star& s : stars)
        listed += s.r + s.g + s.b;
    for (int y = 0; y < bakedImage.height; ++y)
        for (int x = 0; x < bakedImage.width; ++x) {
            const double omega = pixelSolidAngle(y, bakedImage.width, bakedImage.height);
            bakedTotal += lightOf(bakedImage, x, y) * omega;
            splitTotal += lightOf(splitImage, x, y) * omega;
        }
    EXPECT_NEAR(bakedTotal - splitTotal, listed, 0.02 * listed);

    // Around each star away from the other listed stars, the rebuilt sky's light is the baked sky's, at
    // the seam and the poles as anywhere; ten pixels around hold all but a few thousandths of its halo.
    const double radius = 10.0 * PI / bakedImage.height;
    int near = 0, checked = 0, edge = 0;
    double worst = 0.0;
    for (const Star& s : stars) {
        const bool alone = std::none_of(stars.begin(), stars.end(), [&](const Star& other) {
            return &other != &s && dot(other, s) >= std::cos(2.0 * radius);
        });
        if (!alone)
            continue;
        const double baked = lightWithin(bakedImage, s, radius);
        const double difference = std::fabs(lightWithin(rebuilt, s, radius) - baked);
        // Relative to the star: the faint sky around it cancels in the difference.
        const double error = difference / (s.r + s.g + s.b);
        worst = std::max(worst, error);
        ++checked;
        near += error <= 0.05;
        double u = 0.0, v = 0.0;
        texturePoint(s, u, v);
        const double seam = std::min(u, 1.0 - u) * 2.0 * PI * std::sqrt(1.0 - s.y * s.y);
        edge += seam < radius || std::min(v, 1.0 - v) * PI < radius;
    }
    ASSERT_GT(checked, 50);
    EXPECT_GE(edge, 1); // the seam and the poles are checked too
    EXPECT_GE(near, 0.95 * checked) << near << " of " << checked;
    std::printf("%zu stars; whole sky %.4f of the list; worst star %.4f; %d at the seam or a pole\n",
                stars.size(), (bakedTotal - splitTotal) / listed, worst, edge);
}

// The CSV's header and a row, and the binary file's header and its records: the same stars, float for
// float, each a unit direction fainter than nothing and brighter than the limit, its core's width in
// degrees of the image's pixels.
TEST(StarList, TheCsvAndTheBinaryFormHoldTheSameRecords) {
    TempFolder folder;
    apptest::writeFile(folder / "scene.json", SCENE);
    for (const char* file : {"stars.csv", "stars.bin"}) {
        const auto result = render(folder, {"-o", std::string(file) + ".pfm", "--width", "256", "--height",
                                            "128", "--star-list", file, "--star-list-limit", "5"});
        ASSERT_EQ(result.status, 0) << result.err;
    }
    std::string header;
    const std::vector<Star> rows = readCsv(folder / "stars.csv", &header);
    EXPECT_EQ(header, "x,y,z,r,g,b,magnitude,temperature,size");
    ASSERT_GT(rows.size(), 10u);
    for (const Star& s : rows) {
        EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z, 1.0, 1e-6);
        EXPECT_LT(s.magnitude, 5.0);
        EXPECT_GT(s.g, 0.0);
        EXPECT_GT(s.temperature, 1000.0);
        EXPECT_FLOAT_EQ(s.size, 0.6 * 180.0 / 128.0); // the default core, 0.6 px
    }

    const std::string bytes = apptest::readFile(folder / "stars.bin");
    ASSERT_GE(bytes.size(), 16u);
    const auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k)
            w |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
        return w;
    };
    EXPECT_EQ(bytes.substr(0, 4), "NDST");
    EXPECT_EQ(word(4), 1u);
    ASSERT_EQ(word(8), rows.size());
    ASSERT_EQ(word(12), 9u);
    ASSERT_EQ(bytes.size(), 16u + rows.size() * 9 * 4);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Star& s = rows[k];
        const double fields[9] = {s.x, s.y, s.z, s.r, s.g, s.b, s.magnitude, s.temperature, s.size};
        for (int f = 0; f < 9; ++f) {
            const std::uint32_t bits = word(16 + (k * 9 + f) * 4);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            EXPECT_EQ(value, static_cast<float>(fields[f])) << "record " << k << " field " << f;
        }
    }
}

// A limit brighter than every star lists none and leaves the image as the baked one, bit for bit; one
// fainter than every star lists them all and leaves only the sky beneath them (black here: without
// globular clusters, whose glow of stars too faint to draw one by one would stay).
TEST(StarList, ALimitThatListsNothingOrEverything) {
    TempFolder folder;
    apptest::writeFile(folder / "scene.json",
                       R"({"sky_sphere": true, "layers": [{"mode": "stars", "globular_clusters": 0}]})");
    const std::vector<std::string> size{"--width", "256", "--height", "128"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), size.begin(), size.end());
        const auto result = render(folder, args);
        EXPECT_EQ(result.status, 0) << result.err;
    };
    with({"-o", "baked.pfm"});
    with({"-o", "none.pfm", "--star-list", "none.csv", "--star-list-limit", "-30"});
    with({"-o", "all.pfm", "--star-list", "all.csv", "--star-list-limit", "30"});
    EXPECT_EQ(apptest::readFile(folder / "none.pfm"), apptest::readFile(folder / "baked.pfm"));
    EXPECT_TRUE(readCsv(folder / "none.csv").empty());
    const FloatImage all = apptest::readPfm(folder / "all.pfm");
    EXPECT_TRUE(std::all_of(all.rgb.begin(), all.rgb.end(), [](float c) { return c == 0.0f; }));
    EXPECT_GT(readCsv(folder / "all.csv").size(), 1000u);
}

struct EngineCase {
    const char* preset;
    const char* image; // the file the preset writes
    // Where the engine's own panorama lookup puts its world direction (x, y, z), or a cube cross.
    bool cross;
    double (*u)(const Star&);
    double (*v)(const Star&);
};

double wrapped(double u) {
    return u - std::floor(u);
}

// Each engine's own reading of its image: Godot's panorama sky, Unreal's long-lat cube (its centre
// along +X, +Y at three quarters, +Z up) and Blender's equirectangular world (the centre along +X, u
// growing towards -Y, +Z up).
const EngineCase ENGINES[] = {
    {"godot", "sky.exr", false, [](const Star& s) { return wrapped(std::atan2(s.x, -s.z) / (2.0 * PI)); },
     [](const Star& s) { return std::acos(s.y) / PI; }},
    {"unreal", "sky.hdr", false,
     [](const Star& s) { return wrapped(0.5 + std::atan2(s.y, s.x) / (2.0 * PI)); },
     [](const Star& s) { return std::acos(s.z) / PI; }},
    {"blender", "sky.exr", false,
     [](const Star& s) { return wrapped(0.5 - std::atan2(s.y, s.x) / (2.0 * PI)); },
     [](const Star& s) { return std::acos(s.z) / PI; }},
    {"unity", "sky.exr", true, nullptr, nullptr},
};

// Unity's cube map, left-handed and +Y up, read as the usual left-handed cube-map faces: the face of
// the largest axis and the place on it, as the cross lays the faces out (+Y over +Z; -X, +Z, +X, -Z).
void unityCrossPixel(const Star& s, int faceSize, double& px, double& py) {
    const double ax = std::fabs(s.x), ay = std::fabs(s.y), az = std::fabs(s.z);
    double sc = 0, tc = 0, major = 0;
    int column = 0, row = 0;
    if (ax >= ay && ax >= az) {
        major = ax, sc = s.x > 0 ? -s.z : s.z, tc = -s.y, column = s.x > 0 ? 2 : 0, row = 1;
    } else if (ay >= az) {
        major = ay, sc = s.x, tc = s.y > 0 ? s.z : -s.z, column = 1, row = s.y > 0 ? 0 : 2;
    } else {
        major = az, sc = s.z > 0 ? s.x : -s.x, tc = -s.y, column = s.z > 0 ? 1 : 3, row = 1;
    }
    px = (column + 0.5 * (sc / major + 1.0)) * faceSize;
    py = (row + 0.5 * (tc / major + 1.0)) * faceSize;
}

class StarListInEngineAxes : public ::testing::TestWithParam<EngineCase> {};

// The brightest listed star, in the engine's world axes, falls where the engine's own reading of the
// preset's image shows the light the list took out of it.
TEST_P(StarListInEngineAxes, TheBrightestStarIsWhereTheEnginesImageShowsIt) {
    const EngineCase& engine = GetParam();
    TempFolder folder;
    apptest::writeFile(folder / "scene.json", SCENE);
    const std::vector<std::string> size = engine.cross
                                              ? std::vector<std::string>{"--face-size", "96"}
                                              : std::vector<std::string>{"--width", "384", "--height", "192"};
    std::vector<std::string> baked{"--preset", engine.preset, "-o", std::string("baked_") + engine.image};
    std::vector<std::string> split{"--preset",    engine.preset, "-o", std::string("split_") + engine.image,
                                   "--star-list", "stars.csv"};
    baked.insert(baked.end(), size.begin(), size.end());
    split.insert(split.end(), size.begin(), size.end());
    for (const auto& args : {baked, split}) {
        const auto result = render(folder, args);
        ASSERT_EQ(result.status, 0) << result.err;
    }
    // .hdr is read through OpenImageIO's converter.
    const auto read = [&](const std::string& name) {
        if (name.ends_with(".hdr")) {
            const std::string exr = name + ".exr";
            testsupport::Launch launch;
            launch.program = "oiiotool";
            launch.args = {name, "-d", "float", "-o", exr};
            launch.folder = folder.path();
            const testsupport::ProgramRun converted = testsupport::launch(launch);
            EXPECT_EQ(converted.status, 0) << converted.err;
            return apptest::readExrAsFloats(folder / exr);
        }
        return apptest::readExrAsFloats(folder / name);
    };
    const FloatImage before = read(std::string("baked_") + engine.image);
    const FloatImage after = read(std::string("split_") + engine.image);
    std::vector<Star> stars = readCsv(folder / "stars.csv");
    ASSERT_FALSE(stars.empty());
    const Star brightest =
        *std::max_element(stars.begin(), stars.end(), [](const Star& a, const Star& b) { return a.g < b.g; });
    int bestX = 0, bestY = 0;
    double most = -1.0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            const double gone = lightOf(before, x, y) - lightOf(after, x, y);
            if (gone > most)
                most = gone, bestX = x, bestY = y;
        }
    double px = 0.0, py = 0.0;
    if (engine.cross) {
        unityCrossPixel(brightest, before.height / 3, px, py);
    } else {
        px = engine.u(brightest) * before.width;
        py = engine.v(brightest) * before.height;
    }
    EXPECT_NEAR(bestX + 0.5, px, 1.5) << engine.preset;
    EXPECT_NEAR(bestY + 0.5, py, 1.5) << engine.preset;
}

INSTANTIATE_TEST_SUITE_P(Presets, StarListInEngineAxes, ::testing::ValuesIn(ENGINES),
                         [](const auto& info) { return std::string(info.param.preset); });

struct Refusal {
    const char* name;
    const char* scene;
    std::vector<std::string> args;
    const char* says;
};

class StarListRefused : public ::testing::TestWithParam<Refusal> {};

// Refused with a message naming what is wrong, and neither the image nor the list is written.
TEST_P(StarListRefused, SaysWhyAndWritesNothing) {
    const Refusal& refusal = GetParam();
    TempFolder folder;
    apptest::writeFile(folder / "scene.json", refusal.scene);
    std::vector<std::string> args{"-o", "sky.pfm", "--width", "64", "--height", "32"};
    args.insert(args.end(), refusal.args.begin(), refusal.args.end());
    const auto result = render(folder, args);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(refusal.says), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "sky.pfm"));
    EXPECT_FALSE(std::filesystem::exists(folder / "stars.csv"));
}

const char* const FLAT = R"({"layers": [{"mode": "stars"}]})";
const char* const SPHERE = R"({"sky_sphere": true, "layers": [{"mode": "stars"}]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, StarListRefused,
    ::testing::Values(Refusal{"SkySphereOff", FLAT, {"--star-list", "stars.csv"}, "Sky Sphere is off"},
                      Refusal{"LimitNotANumber",
                              SPHERE,
                              {"--star-list", "stars.csv", "--star-list-limit", "x"},
                              "--star-list-limit"},
                      Refusal{"LimitTooFaint",
                              SPHERE,
                              {"--star-list", "stars.csv", "--star-list-limit", "31"},
                              "--star-list-limit"},
                      Refusal{"LimitNotFinite",
                              SPHERE,
                              {"--star-list", "stars.csv", "--star-list-limit", "nan"},
                              "--star-list-limit"},
                      Refusal{"LimitWithoutList", SPHERE, {"--star-list-limit", "3"}, "--star-list"},
                      Refusal{"UnknownExtension", SPHERE, {"--star-list", "stars.txt"}, ".csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sky without a `stars` layer renders, with a warning, and an empty list.
TEST(StarList, ASkyWithoutAStarsLayerGivesAnEmptyListAndSaysSo) {
    TempFolder folder;
    apptest::writeFile(folder / "scene.json", R"({"sky_sphere": true, "layers": [{"mode": "nebula"}]})");
    const auto result =
        render(folder, {"-o", "sky.pfm", "--width", "64", "--height", "32", "--star-list", "stars.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("has no stars layer"), std::string::npos) << result.err;
    EXPECT_EQ(apptest::readFile(folder / "stars.csv"), "x,y,z,r,g,b,magnitude,temperature,size\n");
}

} // namespace
