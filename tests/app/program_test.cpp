// The built program end to end: images read back, reproducibility, the sample and pixel mapping,
// panel commands, bad input and interruption.

#include "app_test_support.h"

#include <program_launcher.h>

#include <app/export/row_writers.h>
#include <app/render/band_renderer.h>
#include <app/render/display_colour.h>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>

using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;

namespace {

// A scene with something in every pixel class: a dense star field, a single star with flares, a
// graded background.
const char* const RICH_SCENE = R"({
  "grade_contrast": 0.2,
  "grade_saturation": 0.1,
  "background_gradient": [{"position": 0, "color": [0.02, 0.03, 0.1]}, {"position": 1, "color": [0.1, 0.05, 0.2]}],
  "layers": [
    {"density": 3.3, "scale": 1.4, "glow": 0.4, "color_mode": "size_dependent",
     "mask": {"shader": "noise", "seed": 2, "scale": 3}},
    {"mode": "single_star", "star_size": 1.1, "star_x": 0.1, "glow": 0.6, "show_flares": "always",
     "flare_type": "two_crosses", "color": [1, 0.8, 0.5], "sunspots_extent": 0.45},
    {"density": 0.6, "scale": 0.9, "hue_shift": 2.0,
     "mask": {"shader": "gradient", "axis": "v", "gradient": [{"position": 0, "color": [1, 1, 1]},
                                                               {"position": 1, "color": [0, 0, 0]}]}}
  ]
})";

// Takes the list by value, so the caller's arguments stay as they were. The option goes last,
// behind the command and its operands, which keeps positions such as args[2] the same for the
// tests.
std::vector<std::string> withPlugins(std::vector<std::string> args) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return args;
}

// The single way most tests here start the program. File names in the arguments are relative to
// the temporary folder, which is why the expected messages can say scene.json without a path.
apptest::RunResult run(const std::vector<std::string>& args, const TempFolder& folder) {
    return runProgram(withPlugins(args), folder.path());
}

// Asks the program itself for the colour at (u, v), as the reference the rendered files are
// compared with. Seventeen significant digits bring a double back unchanged through text; with
// fewer the program would evaluate a slightly different point and the exact comparisons would
// fail. The status check is an EXPECT because GoogleTest's ASSERT macros can't be used in a
// function that returns a value.
host::Color sampleAt(const TempFolder& folder, const std::string& scene, double u, double v) {
    char us[64], vs[64];
    std::snprintf(us, sizeof us, "%.17g", u);
    std::snprintf(vs, sizeof vs, "%.17g", v);
    const auto result = run({"sample", scene, us, vs}, folder);
    EXPECT_EQ(result.status, 0) << result.err;
    return apptest::parseSample(result.out);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and a
// freshly written rich.json. SavedDocumentRendersTheSame relies on this, since it rewrites the
// scene in place.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { writeFile(folder / "rich.json", RICH_SCENE); }
    TempFolder folder;
};

TEST_F(ProgramTest, EveryFormatHoldsTheSampledColours) {
    // These repeat the 48 and 24 passed as text below; change them together, or the pixel centres
    // no longer match the image.
    const int w = 48, h = 24;
    for (const char* name : {"sky.png", "sky.exr", "sky.pfm"}) {
        // The float files hold the values as computed (--raw), which the samples are.
        const auto r = run({"render", "rich.json", "-o", name, "--width", "48", "--height", "24", "--samples",
                            "1", "--quiet", "--raw"},
                           folder);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const apptest::FloatImage exr = apptest::readExr(folder / "sky.exr");
    const apptest::FloatImage pfm = apptest::readPfm(folder / "sky.pfm");
    const apptest::ByteImage png = apptest::readPng8(folder / "sky.png");
    ASSERT_EQ(exr.width, w);
    ASSERT_EQ(exr.height, h);
    ASSERT_EQ(pfm.width, w);
    ASSERT_EQ(png.height, h);
    // An exact comparison of the floats. It also needs both readers to return rows in the same
    // order, and a single NaN would fail it, because NaN differs from itself.
    EXPECT_EQ(exr.rgb, pfm.rgb);

    // Pixel (x, y), y = 0 on top, is the sample at the pixel's centre; PNG clamps, scales and rounds.
    const std::pair<int, int> pixels[] = {{0, 0}, {47, 0}, {0, 23}, {29, 11}, {24, 12}, {13, 17}};
    // Three corners catch a flipped or shifted image, the inner pixels a wrong scale. Pixel (29,
    // 11) is sampled at u = 29.5 / 48 = 0.6146 and v = 11.5 / 24 = 0.4792.
    for (auto [x, y] : pixels) {
        const host::Color c = sampleAt(folder, "rich.json", (x + 0.5) / w, (y + 0.5) / h);
        const double channels[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
            // The sample is printed as a double while the file stores 32-bit floats, so the
            // expected value is narrowed first; after that the two must be equal with no
            // tolerance.
            EXPECT_EQ(exr.at(x, y, k), static_cast<float>(channels[k])) << x << "," << y;
            EXPECT_EQ(png.at(x, y, k), nightdust::app::pngChannel(channels[k])) << x << "," << y;
        }
    }
    // Something is drawn: the image is not one flat colour.
    EXPECT_NE(std::minmax_element(exr.rgb.begin(), exr.rgb.end()).first[0],
              std::minmax_element(exr.rgb.begin(), exr.rgb.end()).second[0]);
}

// Values outside 0 to 1 are held at the ends, and the rest are multiplied by 255 and rounded with
// halves going up: 0.5 gives 127.5 and so 128, while 0.49 / 255 gives 0.49 and so 0.
TEST_F(ProgramTest, PngChannelsClampScaleAndRound) {
    using nightdust::app::pngChannel;
    EXPECT_EQ(pngChannel(-0.5), 0);
    EXPECT_EQ(pngChannel(0.0), 0);
    EXPECT_EQ(pngChannel(0.5 / 255), 1);
    EXPECT_EQ(pngChannel(0.49 / 255), 0);
    EXPECT_EQ(pngChannel(0.5), 128);
    EXPECT_EQ(pngChannel(1.0), 255);
    EXPECT_EQ(pngChannel(7.0), 255);
    // NaN fails every ordered comparison, so it can slip through a clamp, and converting it to an
    // integer is undefined. This pins it to black.
    EXPECT_EQ(pngChannel(std::nan("")), 0);
}

// A pixel is its samples on the documented grid: by default their light averaged (a float file keeps
// the mean light, --raw and a PNG its display encoding), with --average display the display values
// averaged as every render did before. The pixels are ones whose samples differ.
TEST_F(ProgramTest, AntialiasedPixelsAverageTheDocumentedGrid) {
    using nightdust::app::displayFromLinear;
    using nightdust::app::linearFromDisplay;
    // n is the number of sub-samples along one side of a pixel, so it must stay the square root of
    // the 9 passed to --samples; w and h likewise repeat the 32 and 16.
    const int w = 32, h = 16, n = 3;
    const std::vector<std::pair<int, int>> pixels{{19, 8}, {3, 12}};
    // Each pixel's samples, from `sample`.
    std::vector<std::vector<host::Color>> samples;
    for (auto [x, y] : pixels) {
        samples.emplace_back();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // For pixel 19 the three columns lie at 19.1667, 19.5 and 19.8333, divided by 32:
                // u = 0.5990, 0.6094 and 0.6198. Each sub-sample sits in the middle of its third
                // of the pixel.
                const double u = (x + (i + 0.5) / n) / w;
                const double v = (y + (j + 0.5) / n) / h;
                // Compared bit for bit: the renderer's helpers must round exactly as this formula
                // does, or the colours fetched below would belong to slightly different points.
                EXPECT_EQ(u, nightdust::app::subSampleU(x, i, n, w));
                EXPECT_EQ(v, nightdust::app::subSampleV(y, j, n, h));
                samples.back().push_back(sampleAt(folder, "rich.json", u, v));
            }
    }
    const auto channel = [](const host::Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; };
    // The plain mean of the encoded values. The divisor 9 is n * n written out, here and in
    // lightMean, so it has to follow any change of n.
    const auto displayMean = [&](const std::vector<host::Color>& s, int k) {
        double sum = 0;
        for (const host::Color& c : s)
            sum += channel(c, k);
        return sum / 9;
    };
    // Decodes each sample to linear light before adding. The result is still linear, and callers
    // that want the display value encode it afterwards.
    const auto lightMean = [&](const std::vector<host::Color>& s, int k) {
        double sum = 0;
        for (const host::Color& c : s)
            sum += linearFromDisplay(channel(c, k));
        return sum / 9;
    };
    // One combination of options, added to the common arguments, with the function that gives the
    // value the EXR should hold for a channel, before it is narrowed to float.
    struct Case {
        std::vector<std::string> options;
        std::function<double(const std::vector<host::Color>&, int)> expected;
    };
    // Two choices are crossed here: --average picks the space in which samples are averaged, --raw
    // whether the float file keeps display values or is converted to linear ones. No option and
    // --average linear share one expectation, which pins the default.
    const Case cases[] = {
        {{"--raw", "--average", "display"}, displayMean},
        {{"--raw"}, [&](const auto& s, int k) { return displayFromLinear(lightMean(s, k)); }},
        {{}, lightMean},
        {{"--average", "linear"}, lightMean},
        {{"--average", "display"},
         [&](const auto& s, int k) { return linearFromDisplay(displayMean(s, k)); }},
    };
    // Every case renders to the same aa.exr, so the image has to be read back inside the loop,
    // before the next case replaces it.
    for (const Case& c : cases) {
        std::vector<std::string> args{"render",   "rich.json", "-o",        "aa.exr", "--width", "32",
                                      "--height", "16",        "--samples", "9",      "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = run(args, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        const apptest::FloatImage image = apptest::readExr(folder / "aa.exr");
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            const std::vector<host::Color>& s = samples[p];
            // Guards the test itself: if the samples of a pixel were equal, both ways of averaging
            // would agree and the cases couldn't be told apart.
            EXPECT_NE(displayMean(s, 0), displayFromLinear(lightMean(s, 0))) << "a pixel of unequal samples";
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(image.at(pixels[p].first, pixels[p].second, k),
                          static_cast<float>(c.expected(s, k)))
                    << ::testing::PrintToString(c.options) << " pixel " << p << " channel " << k;
        }
    }
    // A PNG is the display encoding of the mean light, or with --average display the old mean's bytes.
    for (const bool display : {false, true}) {
        std::vector<std::string> args{"render",   "rich.json", "-o",        "aa.png", "--width", "32",
                                      "--height", "16",        "--samples", "9",      "--quiet"};
        if (display)
            args.insert(args.end(), {"--average", "display"});
        ASSERT_EQ(run(args, folder).status, 0);
        const apptest::ByteImage png = apptest::readPng8(folder / "aa.png");
        for (std::size_t p = 0; p < pixels.size(); ++p)
            for (int k = 0; k < 3; ++k) {
                // No conversion to linear here, unlike the float file without --raw: the PNG holds
                // display values either way, so only the averaging differs.
                const double value =
                    display ? displayMean(samples[p], k) : displayFromLinear(lightMean(samples[p], k));
                EXPECT_EQ(png.at(pixels[p].first, pixels[p].second, k), nightdust::app::pngChannel(value))
                    << (display ? "display" : "linear") << " pixel " << p << " channel " << k;
            }
    }
}

TEST_F(ProgramTest, ThreadCountAndRepetitionDoNotChangeABit) {
    const std::vector<std::string> base{"render", "rich.json", "--width", "64", "--height", "40", "--quiet"};
    // Copies the base list on each call, so the options of one render don't pile up in the next.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The files are encoded in pieces by whichever thread finishes their rows: the bytes must not care.
    for (const std::string extension : {".pfm", ".png", ".exr"}) {
        // The three renders go to different names, so none replaces another before the comparison.
        // Whole files are compared, headers and compressed data included, not just decoded pixels.
        ASSERT_EQ(run(with({"-o", "one" + extension, "--threads", "1"}), folder).status, 0);
        ASSERT_EQ(run(with({"-o", "two" + extension, "--threads", "2"}), folder).status, 0);
        ASSERT_EQ(run(with({"-o", "again" + extension, "--threads", "7"}), folder).status, 0);
        EXPECT_EQ(readFile(folder / ("one" + extension)), readFile(folder / ("two" + extension)))
            << extension;
        EXPECT_EQ(readFile(folder / ("one" + extension)), readFile(folder / ("again" + extension)))
            << extension;
    }
}

// PFM is used because it keeps floats: a parameter that lost a few digits when saved could still
// round to the same PNG bytes.
TEST_F(ProgramTest, SavedDocumentRendersTheSame) {
    ASSERT_EQ(
        run({"render", "rich.json", "-o", "before.pfm", "--width", "40", "--height", "20", "-q"}, folder)
            .status,
        0);
    // A set that changes nothing rewrites the document with every parameter.
    const auto set = run({"set", "rich.json", "grade_contrast=0.2"}, folder);
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string saved = readFile(folder / "rich.json");
    // Shows that the file really was rewritten; otherwise the second render would prove nothing.
    // RICH_SCENE has no flare_rotation, so finding it below means that parameters left at their
    // defaults are written too.
    EXPECT_NE(saved, RICH_SCENE);
    EXPECT_THAT(saved, HasSubstr("\"flare_rotation\""));
    ASSERT_EQ(run({"render", "rich.json", "-o", "after.pfm", "--width", "40", "--height", "20", "-q"}, folder)
                  .status,
              0);
    EXPECT_EQ(readFile(folder / "before.pfm"), readFile(folder / "after.pfm"));
    // Saving a saved document changes nothing.
    ASSERT_EQ(run({"set", "rich.json", "grade_contrast=0.2"}, folder).status, 0);
    // The first save may change the layout of a handwritten document, but the saved form must be
    // stable: loading and saving it again gives the same bytes.
    EXPECT_EQ(readFile(folder / "rich.json"), saved);
}

// The gallery's documents (nebulae, dust and nested masks among them) render without a word on stderr,
// and saved by the program they render the same.
TEST_F(ProgramTest, EveryExampleRendersAndSavesAsItIs) {
    // Counted so that a folder without any JSON document fails the test instead of passing with an
    // empty loop.
    int examples = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".json")
            continue;
        ++examples;
        SCOPED_TRACE(entry.path().filename().string());
        // Works on a copy, since the set below rewrites its document and must not touch the source
        // tree. Overwriting has to be allowed because each example reuses the same name, and
        // copy_file otherwise reports an error when the target exists.
        std::filesystem::copy_file(entry.path(), folder / "example.json",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::vector<std::string> render = {"render", "example.json", "-o", "before.pfm", "--width",
                                                 "48",     "--height",     "24", "-q"};
        const auto before = run(render, folder);
        ASSERT_EQ(before.status, 0) << before.err;
        EXPECT_TRUE(before.errorLines().empty()) << before.err;
        // Meant as an edit without effect, so it needs an example whose first layer exists and is
        // already switched on.
        ASSERT_EQ(run({"set", "example.json", "layers.0.use=true"}, folder).status, 0);
        std::vector<std::string> again = render;
        // Index 3 is the output name in the list above, after render, example.json and -o.
        // Inserting an argument before it would make this replace the wrong one.
        again[3] = "after.pfm";
        ASSERT_EQ(run(again, folder).status, 0);
        EXPECT_EQ(readFile(folder / "before.pfm"), readFile(folder / "after.pfm"));
    }
    EXPECT_GT(examples, 0);
}

TEST_F(ProgramTest, InitPressAndDescribeShowTheNewLayer) {
    ASSERT_EQ(run({"init", "new.json"}, folder).status, 0);
    EXPECT_EQ(run({"init", "new.json"}, folder).status, 1); // never overwrites unasked
    const auto press = run({"press", "new.json", "add-layer"}, folder);
    ASSERT_EQ(press.status, 0) << press.err;
    const auto described = run({"describe", "new.json", "--json"}, folder);
    ASSERT_EQ(described.status, 0) << described.err;
    const auto entries = nlohmann::json::parse(described.out);
    // Both point into entries, which outlives them, and stay null if the id isn't found. That is
    // why each is checked with ASSERT_NE before it is dereferenced.
    const nlohmann::json* group = nullptr;
    const nlohmann::json* seed = nullptr;
    for (const auto& e : entries) {
        if (e["id"] == 30051)
            group = &e;
        if (e["id"] == 30057)
            seed = &e;
        // The keys must be present even when there is nothing to say: the group's value is null,
        // yet its key exists, so a reader of the JSON needs no special case.
        for (const char* key : {"id", "data_type", "parent", "label", "hidden", "enabled", "value"})
            EXPECT_TRUE(e.contains(key)) << e.dump();
    }
    ASSERT_NE(group, nullptr);
    EXPECT_EQ((*group)["label"], "Star Layer 1");
    EXPECT_EQ((*group)["data_type"], 1);
    EXPECT_EQ((*group)["parent"], 30000);
    EXPECT_EQ((*group)["value"], nullptr);
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ((*seed)["value"], 45.32);
    EXPECT_EQ((*seed)["parent"], 30051);

    const auto text = run({"describe", "new.json"}, folder);
    EXPECT_THAT(text.out, HasSubstr("Star Layer 1\n"));
    EXPECT_THAT(text.out, HasSubstr("(disabled)"));
    EXPECT_THAT(text.out, ::testing::Not(HasSubstr("Star X Position"))); // hidden in star-field mode
    EXPECT_THAT(run({"describe", "new.json", "--all"}, folder).out, HasSubstr("Star X Position"));

    // Undoes the add-layer above. The seed 45.32 belonged to the added layer, so its absence from
    // the file shows that this layer went and that the change was saved.
    ASSERT_EQ(run({"press", "new.json", "remove-layer"}, folder).status, 0);
    EXPECT_THAT(readFile(folder / "new.json"), ::testing::Not(HasSubstr("45.32")));
    const auto about = run({"press", "new.json", "about"}, folder);
    EXPECT_EQ(about.status, 0);
    EXPECT_THAT(about.out, HasSubstr("Nightdust"));
}

// One failing render. The name becomes part of the test's name, so it must be unique in the list
// and hold only letters, digits and underscores.
struct BadInput {
    const char* name;
    const char* document;
    std::vector<std::string> args; // after "render scene.json"
    std::string message;           // part of the single line on stderr
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput. Without it a failure would show the struct as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name << ": " << c.document << " rendered with";
    for (const std::string& arg : c.args)
        *os << ' ' << arg;
    *os << " fails with \"" << c.message << '"';
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Sets up the files the cases refer to, runs the render, then checks three things: status 1,
// exactly one line of explanation, and a folder left as it was.
TEST_P(BadInputTest, FailsWithOneLineAndWritesNothing) {
    TempFolder folder;
    const BadInput& c = GetParam();
    writeFile(folder / "scene.json", c.document);
    // The length is given because the data contains zero bytes; built from the literal alone, the
    // string would end at the first of them. The image breaks off straight after IHDR.
    writeFile(folder / "corrupt.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    writeFile(folder / "old.png", "the previous render");
    std::filesystem::create_directory(folder / "taken.png");
    std::vector<std::string> args{"render", "scene.json", "--width", "8", "--height", "4", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Listed after the files are set up and before the run, so a leftover temporary file or
    // partial image shows as a difference.
    const auto files = folder.files();
    const auto r = run(args, folder);
    EXPECT_EQ(r.status, 1);
    const auto lines = r.errorLines();
    // An ASSERT, because lines[0] below would be out of range if nothing had been printed.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], HasSubstr(c.message));
    EXPECT_EQ(folder.files(), files);
    // Checked apart from the listing: old.png existed before, so a render that truncated or
    // replaced it could leave the list of files unchanged.
    EXPECT_EQ(readFile(folder / "old.png"), "the previous render");
}

// Positions count from 1: in the malformed document the 1 is byte 17, its comma 18 and the stray
// comma 19. 1e999 is valid JSON but exceeds the largest double, about 1.8e308. The long names sit
// on either side of the separator: a file name of 304 bytes, and a folder name of 256, just one
// over the limit.
INSTANTIATE_TEST_SUITE_P(
    Program, BadInputTest,
    ::testing::Values(
        BadInput{"MalformedJson",
                 "{\"grade_gamma\": 1,,}",
                 {"-o", "old.png"},
                 "scene.json: line 1, column 19 (byte 19): malformed JSON"},
        BadInput{"UnknownKey",
                 R"({"layers": [{}, {"sped": 1}]})",
                 {"-o", "old.png"},
                 "scene.json: layers[1].sped: unknown"},
        BadInput{"WrongType",
                 R"({"layers": [{}, {"density": [2]}]})",
                 {"-o", "old.png"},
                 "scene.json: layers[1].density: expected a number"},
        BadInput{"UnknownChoice",
                 R"({"layers": [{"flare_type": "three_crosses"}]})",
                 {"-o", "old.png"},
                 "scene.json: layers[0].flare_type: unknown choice 'three_crosses'"},
        BadInput{"NonFiniteNumber",
                 R"({"grade_gamma": 1e999})",
                 {"-o", "old.png"},
                 "scene.json: grade_gamma: number out of range: 1e999 at line 1, column 17 (byte 17)"},
        BadInput{"MissingMaskImage",
                 R"({"layers": [{"mask": {"shader": "image", "file": "gone.png"}}]})",
                 {"-o", "old.png"},
                 "scene.json: layers[0].mask.file:"},
        BadInput{"CorruptMaskImage",
                 R"({"layers": [{"mask": {"shader": "image", "file": "corrupt.png"}}]})",
                 {"-o", "old.png"},
                 "scene.json: layers[0].mask.file:"},
        BadInput{"OutputFolderMissing",
                 "{}",
                 {"-o", "no/such/folder/sky.png"},
                 "no/such/folder/sky.png: cannot write"},
        BadInput{"OutputIsAFolder", "{}", {"-o", "taken.png"}, "taken.png: cannot write: it is a folder"},
        BadInput{"OutputNameTooLong",
                 "{}",
                 {"-o", std::string(300, 's') + ".png"},
                 std::string(300, 's') + ".png: cannot write: the name is longer than the 255 bytes a file "
                                         "name may have"},
        BadInput{"OutputFolderNameTooLong",
                 "{}",
                 {"-o", std::string(256, 'f') + "/sky.png"},
                 "cannot write: the folder name " + std::string(256, 'f') +
                     " is longer than the 255 bytes a file name may have"}),
    [](const auto& info) { return std::string(info.param.name); });

// Status 2 means the command line itself is wrong, as opposed to 1 for a command that failed. Five
// samples can't form a square grid as 4 or 9 can. No x.json exists here, so the unknown button is
// reported ahead of the missing document.
TEST(ProgramUsageTest, WrongUsageExitsWithTwo) {
    TempFolder folder;
    EXPECT_EQ(run({"render", "-o", "sky.jpg", "--width", "4", "--height", "4"}, folder).status, 2);
    EXPECT_EQ(run({"render", "--samples", "5", "-o", "a.png"}, folder).status, 2);
    EXPECT_EQ(run({"render", "--width", "0", "-o", "a.png"}, folder).status, 2);
    EXPECT_EQ(run({"render", "--frobnicate"}, folder).status, 2);
    EXPECT_EQ(run({"press", "x.json", "explode"}, folder).status, 2);
    EXPECT_EQ(run({}, folder).status, 2);
    EXPECT_EQ(run({"--help"}, folder).status, 0);
    EXPECT_TRUE(folder.files().empty());
}

TEST(ProgramEditTest, FailedPressOrSetLeavesTheDocumentAsItWas) {
    TempFolder folder;
    // The uneven spacing is deliberate bait: a successful set writes the document out anew, so
    // even a rewrite with the same values would change this text.
    const std::string text = "{\"grade_gamma\": 1.5,   \"layers\": [{}]}\n";
    writeFile(folder / "scene.json", text);
    const auto files = folder.files();
    // The first case puts a valid assignment before a bad one, so edits must be applied together
    // or not at all. The others name a second layer where there is one, an unknown mode, and the
    // removal of the only layer.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "scene.json", "grade_gamma=2", "layers.0.density=much"},
          std::vector<std::string>{"set", "scene.json", "layers.1.density=2"},
          std::vector<std::string>{"set", "scene.json", "layers.0.mode=galaxy"},
          std::vector<std::string>{"press", "scene.json", "remove-layer"}}) {
        const auto r = run(args, folder);
        EXPECT_EQ(r.status, 1) << args[2];
        EXPECT_EQ(r.errorLines().size(), 1u) << r.err;
        EXPECT_THAT(r.err, HasSubstr("scene.json"));
        EXPECT_EQ(readFile(folder / "scene.json"), text);
        EXPECT_EQ(folder.files(), files);
    }
}

TEST(ProgramInterruptTest, CtrlCStopsCleanlyWithoutAnImage) {
    TempFolder folder;
    testsupport::Launch launch;
    launch.program = apptest::programPath();
    launch.args = {"render",   "-o",       "big.png",   "--width",
                   "4096",     "--height", "4096",      "--samples",
                   "64",       "--quiet",  "--plugins", apptest::pluginFolder().string(),
                   "--verbose"};
    launch.folder = folder.path();
    // Once the render threads run (the handler is in place by then); the image is far too large to
    // finish before the signal arrives.
    launch.interruptOnceThreaded = std::chrono::milliseconds(200);
    const testsupport::ProgramRun run = testsupport::launch(launch);
    ASSERT_TRUE(run.started);
    // Zero means the process exited by itself and wasn't killed by the signal; only then is its
    // exit status worth comparing.
    ASSERT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("minval = ")); // render end ran (its console line, with --verbose)
    EXPECT_THAT(run.err, HasSubstr("big.png: render stopped (interrupted); no image written"));
    // Neither big.png nor a partly written file under another name may remain.
    EXPECT_TRUE(folder.files().empty());
}

} // namespace
