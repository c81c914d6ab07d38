// Hostile documents by their values: extremes in every numeric parameter and absurd combinations. Each
// document is either refused with an error naming the file or renders without NaN, and with infinity
// only where its own values overflow the range of a double (a brightness or grading factor of 1e308, a
// negative or huge gamma).

#include "reliability_support.h"

#include <test_names.h>

#include <app/document/scene_document.h>
#include <app/system/app_errors.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace reliability;
using ::testing::StartsWith;

namespace {

// An odd size puts a pixel centre exactly on the texture's centre, where single stars sit by default.
constexpr int WIDTH = 11;
// Odd for the same reason as the width: pixel (5, 3) has its centre at (5.5 / 11, 3.5 / 7), which
// is exactly (0.5, 0.5).
constexpr int HEIGHT = 7;

// What became of one document. The pixel counts stay 0 when it was refused, so a test has to look
// at refused first; zero counts alone do not show that anything was rendered.
struct Outcome {
    bool refused = false;
    std::string error;
    int nanPixels = 0;
    int infinitePixels = 0;
};

// Loads the text and renders it at the small test size. Only InputError counts as a refusal;
// another exception type passes through and fails the test, so a crash-like error cannot pass for
// a polite rejection.
Outcome renderDocument(const std::string& text, const std::filesystem::path& folder = ".") {
    Outcome outcome;
    try {
        nightdust::app::Scene scene = loadDocument(text, folder);
        const RenderedImage image = render(scene, WIDTH, HEIGHT, 1, 2);
        for (const host::Color& c : image.pixels) {
            // Each test yields 0 or 1, so a pixel counts once however many of its channels are
            // affected. A pixel with one NaN and one infinite channel counts in both totals.
            outcome.nanPixels += std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b);
            outcome.infinitePixels += std::isinf(c.r) || std::isinf(c.g) || std::isinf(c.b);
        }
    } catch (const nightdust::app::InputError& e) {
        outcome.refused = true;
        outcome.error = e.what();
    }
    return outcome;
}

// A refusal names the file and the place, on one line.
void expectClearRefusal(const Outcome& outcome) {
    // The document arrives as text, so this prefix is the file name that loadDocument is expected
    // to report for it.
    EXPECT_THAT(outcome.error, StartsWith("scene.json: "));
    EXPECT_EQ(outcome.error.find('\n'), std::string::npos) << outcome.error;
}

// Kept as text so that each spelling reaches the parser unchanged. The list holds both ends of the
// 32-bit integer range and the first value past each end, the smallest positive double (4.9e-324),
// values close to the largest, negative zero, and 3.0e9, a whole number written as a real that
// does not fit 32 bits.
const char* const EXTREMES[] = {"0",          "-1",          "1e308",      "-1e308",
                                "2147483647", "-2147483648", "2147483648", "-2147483649",
                                "4.9e-324",   "1e-300",      "3.0e9",      "-0.0"};

// A star field with a star in the sample's neighbourhood, a single star at the centre, both with
// flares, glow and sunspots, over a two-knot background. A value goes into the global keys, the star
// field, the single star or both layers at the @ marks.
const char* const SKY = R"({"background_gradient": [{"position": 0, "color": [0.1, 0.1, 0.2]},
                                                       {"position": 1, "color": [0.3, 0.2, 0.1]}] @GLOBAL,
  "layers": [{"density": 2.5, "scale": 2.5, "glow": 0.4, "show_flares": "always", "color_mode": "size_dependent" @STARS},
             {"mode": "single_star", "star_size": 1.1, "glow": 0.5, "show_flares": "always",
              "sunspots_extent": 0.45, "color": [1, 0.8, 0.6] @SINGLE}]})";

// Fills one mark of SKY, or both layer marks for @LAYERS, and blanks the rest, because a mark left
// behind would not be valid JSON. The marks follow an existing member, which is why the inserted
// text starts with a comma: place("seed", "-1", "@LAYERS") puts , "seed": -1 at the end of both
// layers.
std::string place(const std::string& key, const std::string& value, const std::string& where) {
    std::string text = SKY;
    for (const char* slot : {"@GLOBAL", "@STARS", "@SINGLE"}) {
        // SKY has to contain every mark: a failed search gives npos, and replace would throw
        // out_of_range. An inserted value must not contain a later mark either, as the search
        // would find that one first.
        const std::size_t at = text.find(slot);
        const std::string fill = (where == slot || (where == "@LAYERS" && std::string(slot) != "@GLOBAL"))
                                     ? ", \"" + key + "\": " + value
                                     : "";
        text.replace(at, std::string(slot).size(), fill);
    }
    return text;
}

// One document to try. mayOverflow excuses infinite pixels only; NaN is not accepted in either
// kind of case.
struct Case {
    std::string name;
    std::string document;
    bool mayOverflow;
};

// GoogleTest prints a failing parameter through this. The whole document is included, so the
// failure can be reproduced without working out what place produced.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << (c.mayOverflow ? " (may overflow): " : ": ") << c.document;
}

// Builds the list in groups: every table parameter with every extreme, then densities, then values
// nested in masks, gradients, colours and render settings. A case changes one thing in SKY, so a
// failure points at the key in its name.
std::vector<Case> extremeValueCases() {
    struct Parameter {
        const char* key;
        const char* where; // @GLOBAL, or @LAYERS for both layers
        bool mayOverflow;
    };
    // Overflow is allowed for brightness and the grading factors, whose own size can push a colour
    // past the range of a double. The other keys must give finite pixels even at 1e308. Settings
    // that SKY writes as words, such as show_flares, receive bare numbers here. Density is left
    // out because it has its own list below.
    const Parameter parameters[] = {
        {"aspect_ratio", "@GLOBAL", false},   {"grade_brightness", "@GLOBAL", true},
        {"grade_contrast", "@GLOBAL", true},  {"grade_saturation", "@GLOBAL", true},
        {"grade_gamma", "@GLOBAL", true},     {"aspect_mode", "@GLOBAL", false},
        {"mode", "@LAYERS", false},           {"seed", "@LAYERS", false},
        {"scale", "@LAYERS", false},          {"rotate", "@LAYERS", false},
        {"star_size", "@LAYERS", false},      {"star_x", "@LAYERS", false},
        {"star_y", "@LAYERS", false},         {"sunspots_extent", "@LAYERS", false},
        {"sunspots_scale", "@LAYERS", false}, {"sunspots_seed", "@LAYERS", false},
        {"color_mode", "@LAYERS", false},     {"hue_shift", "@LAYERS", false},
        {"brightness", "@LAYERS", true},      {"glow", "@LAYERS", false},
        {"show_flares", "@LAYERS", false},    {"flare_type", "@LAYERS", false},
        {"flare_width", "@LAYERS", false},    {"flare_length", "@LAYERS", false},
        {"flare_rotation", "@LAYERS", false},
    };
    // A case's position becomes the index that caseName passes on, so inserting a case shifts the
    // index of those after it, while appending does not.
    std::vector<Case> cases;
    for (const Parameter& p : parameters)
        for (const char* value : EXTREMES)
            cases.push_back({std::string(p.key) + "=" + value, place(p.key, value, p.where), p.mayOverflow});
    // Densities: none runs more than a handful of sub-passes; from 2^31 - 1 up none runs at all.
    for (const char* value : {"0", "-1", "-1e308", "1e308", "2147483647", "2147483648", "4294967296",
                              "-2147483648", "-2147483649", "4.9e-324", "3.0e9"})
        cases.push_back({std::string("density=") + value, place("density", value, "@STARS"), false});
    // Colours, gradient knots, masks and render settings.
    for (const char* value : EXTREMES) {
        // A std::string is needed for the concatenations below, as + cannot join a string literal
        // and a const char*.
        const std::string v = value;
        // Seed and octaves take the same extreme at once, so the octave count is also tried at
        // zero, below zero and beyond 32 bits.
        cases.push_back(
            {"noise mask seed and octaves=" + v,
             place("mask", "{\"shader\": \"noise\", \"seed\": " + v + ", \"octaves\": " + v + "}", "@STARS"),
             false});
        cases.push_back(
            {"engine=" + v, place("render_settings", "{\"engine\": " + v + "}", "@GLOBAL"), false});
    }
    for (const char* value : EXTREMES) {
        const std::string v = value;
        // Blue stays at 0.5, so an extreme meets an ordinary channel within the same colour.
        cases.push_back({"color=" + v, place("color", "[" + v + ", " + v + ", 0.5]", "@SINGLE"), true});
        cases.push_back(
            {"knot color=" + v,
             place("color_gradient", "[{\"position\": 0.5, \"color\": [" + v + ", 1, " + v + "]}]", "@STARS"),
             true});
        // Only the first knot is extreme. The second has no brightness of its own, so the blend
        // between them runs from an extreme to an ordinary colour.
        cases.push_back({"knot brightness=" + v,
                         place("color_gradient",
                               "[{\"position\": 0, \"color\": [1, 1, 1], \"brightness\": " + v +
                                   "}, {\"position\": 1, \"color\": [0, 0, 1]}]",
                               "@STARS"),
                         true});
        // The other knot sits at 0.5, so the extremes fall on both sides of it: -1 comes before it
        // and 1e308 after, although the varied knot is listed first each time. A position scales
        // no colour, hence no allowance for infinity.
        cases.push_back({"knot position=" + v,
                         place("background_gradient",
                               "[{\"position\": " + v +
                                   ", \"color\": [1, 0, 0]}, {\"position\": 0.5, \"color\": [0, 1, 0]}]",
                               "@GLOBAL"),
                         false});
        // The bias belongs to the first of two knots with ordinary colours at 0 and 1, so an
        // infinite pixel could come only from the blending arithmetic.
        cases.push_back({"knot bias=" + v,
                         place("background_gradient",
                               "[{\"position\": 0, \"color\": [1, 0, 0], \"bias\": " + v +
                                   "}, {\"position\": 1, \"color\": [0, 1, 0]}]",
                               "@GLOBAL"),
                         false});
        // The interpolation is a choice and not a quantity, so no number given for it excuses an
        // infinite pixel.
        cases.push_back({"knot interpolation=" + v,
                         place("background_gradient",
                               "[{\"position\": 0, \"color\": [1, 0, 0], \"interpolation\": " + v +
                                   "}, {\"position\": 1, \"color\": [0, 1, 0]}]",
                               "@GLOBAL"),
                         false});
        cases.push_back({"noise mask=" + v,
                         place("mask", "{\"shader\": \"noise\", \"scale\": " + v + "}", "@STARS"), false});
        // The colour is a value of the document itself, so an infinite result is accepted here,
        // unlike for the scale of the noise mask above.
        cases.push_back(
            {"mask colour=" + v,
             place("mask", "{\"shader\": \"color\", \"color\": [" + v + ", 1, " + v + "]}", "@STARS"), true});
        // place adds a single key, so the second one travels inside the value. For 0 the inserted
        // text is , "aspect_mode": "render_settings", "render_settings": {"film_aspect": 0}. Both
        // are needed, since the film aspect matters only when the aspect mode points to the render
        // settings.
        cases.push_back(
            {"film_aspect=" + v,
             place("aspect_mode", "\"render_settings\", \"render_settings\": {\"film_aspect\": " + v + "}",
                   "@GLOBAL"),
             false});
    }
    return cases;
}

class ExtremeValueTest : public ::testing::TestWithParam<Case> {};

// Either outcome passes: a refusal with a clear message, or a finished render that meets the pixel
// rules. The test does not fix which one a value leads to, so the loader may become stricter
// without a change here.
TEST_P(ExtremeValueTest, RendersWithoutNaNOrIsRefused) {
    const Outcome outcome = renderDocument(GetParam().document);
    if (outcome.refused) {
        expectClearRefusal(outcome);
        return;
    }
    EXPECT_EQ(outcome.nanPixels, 0);
    // The flag permits infinity but does not demand it, so a flagged case that renders finite
    // pixels passes too.
    if (!GetParam().mayOverflow) {
        EXPECT_EQ(outcome.infinitePixels, 0);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// Case names contain spaces, signs and equals signs, and scale=1e308 and scale=-1e308 differ by a
// sign alone, so the index goes along with the name. Both suites use this function.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return testsupport::testName(info.index, info.param.name);
}

// ValuesIn copies the cases into GoogleTest's own storage, so the temporary vector may go away
// afterwards.
INSTANTIATE_TEST_SUITE_P(EveryParameter, ExtremeValueTest, ::testing::ValuesIn(extremeValueCases()),
                         caseName);

// Values that are each possible but together push the arithmetic to its limits: sums and products
// beyond the largest double, zeros against unbounded intensities, hue turns of huge or negative
// colours, coordinates stretched past every cell.
const Case ABSURD_COMBINATIONS[] = {
    {"contrast past the range",
     R"({"grade_contrast": 1e308, "layers": [{"density": 3, "scale": 2.5, "brightness": 10, "glow": 1}]})",
     true},
    {"layer sums past the range",
     R"({"layers": [{"density": 3, "scale": 2.5, "glow": 1, "brightness": 1e308},
                    {"density": 3, "scale": 2.5, "glow": 1, "brightness": 1e308, "seed": 5}]})",
     true},
    {"single star colour times brightness past the range",
     R"({"layers": [{"use": false}, {"mode": "single_star", "star_size": 3, "glow": 1, "color": [1e308, 1e308, 1e308],
                                     "brightness": 1e308}]})",
     true},
    {"single star of one infinite channel",
     R"({"layers": [{"use": false}, {"mode": "single_star", "star_size": 3, "glow": 1, "color": [1e308, 0.5, 0],
                                     "brightness": 1e308}]})",
     true},
    {"background knot colour times brightness past the range",
     R"({"background_gradient": [{"position": 0, "color": [1e308, 1, 0], "brightness": 1e308},
                                 {"position": 1, "color": [1e308, 1e308, 1e308], "brightness": 1e308}]})",
     true},
    {"stars of opposite unbounded colours",
     R"({"layers": [{"density": 3, "scale": 4, "glow": 1e308, "no_size_variation": true,
                     "color_gradient": [{"position": 0, "color": [-1e308, 1e308, 0], "brightness": 1e308},
                                        {"position": 1, "color": [1e308, -1e308, 0], "brightness": 1e308}]}]})",
     true},
    {"stars of opposite colours without overflow",
     R"({"layers": [{"density": 3, "scale": 4, "glow": 1e308,
                     "color_gradient": [{"position": 0, "color": [-1e300, 1e300, 0]},
                                        {"position": 1, "color": [1e300, -1e300, 0]}]}]})",
     false},
    {"hue turn of negative colours",
     R"({"layers": [{"density": 3, "scale": 2, "glow": 1, "hue_shift": 3.0,
                     "color_gradient": [{"position": 0, "color": [-1, 2, -3]}, {"position": 1, "color": [-1e308, 0, 1e-300]}]},
                    {"mode": "single_star", "star_size": 3, "hue_shift": 1e-300, "color": [-1e308, 1e-300, 0]}]})",
     false},
    {"saturation past the range on grey and colour",
     R"({"grade_saturation": 1e308, "background_gradient": [{"position": 0, "color": [0.2, 0.2, 0.2]},
                                                            {"position": 1, "color": [0.2, 0.1, 0]}],
         "layers": [{"density": 2, "scale": 2, "glow": 0.5}]})",
     false},
    {"negative saturation past the range",
     R"({"grade_saturation": -1e308, "background_gradient": [{"position": 0, "color": [0.2, 0.1, 0]}]})",
     false},
    {"huge aspect with a star far out",
     R"({"aspect_mode": "custom", "aspect_ratio": 1e308,
         "layers": [{"density": 3, "scale": 0.01}, {"mode": "single_star", "star_x": 1e308, "star_y": -1e308}]})",
     false},
    {"infinitely thin star at the centre",
     R"({"layers": [{"use": false}, {"mode": "single_star", "star_size": 4.9e-324, "glow": 1e308,
                                     "show_flares": "always", "flare_width": 1, "flare_length": 1}]})",
     false},
    {"unbounded glow against size values of zero",
     R"({"layers": [{"density": 5, "scale": 1e-300, "glow": 1e308, "show_flares": "always", "flare_width": 1,
                     "flare_length": 1, "flare_type": "two_crosses"}]})",
     false},
    {"negative gamma on black",
     R"({"grade_gamma": -1, "background_gradient": [{"position": 0, "color": [0, 0, 0]}]})", true},
    {"huge mask colour on huge stars",
     R"({"layers": [{"density": 3, "scale": 2.5, "glow": 1, "brightness": 1e308,
                     "mask": {"shader": "color", "color": [1e308, -1e308, 0]}}]})",
     true},
    {"noise masks of huge scales",
     R"({"layers": [{"density": 3, "scale": 2.5, "mask": {"shader": "noise", "scale": 1e308, "octaves": 64}},
                    {"density": 2, "scale": 2.5, "mask": {"shader": "noise", "scale": -1e308, "octaves": -5}},
                    {"density": 2, "scale": 2.5, "mask": {"shader": "noise", "scale": 4.9e-324, "octaves": 2147483647}}]})",
     false},
    {"gradient mask of absurd knots",
     R"({"layers": [{"density": 3, "scale": 2.5, "mask": {"shader": "gradient", "axis": "u",
         "gradient": [{"position": 1e308, "color": [1, 1, 1], "bias": 1e308, "interpolation": -2147483648},
                      {"position": -1e308, "color": [0, 0, 0], "bias": -1e308},
                      {"position": 0.5, "color": [1, 0, 0], "bias": 4.9e-324}]}}]})",
     false},
    {"film aspects of zero and of the largest double",
     R"({"aspect_mode": "render_settings", "render_settings": {"film_aspect": 0},
         "layers": [{"density": 2}, {"mode": "single_star"},
                    {"density": 1, "mask": {"shader": "nightdust", "aspect_mode": "render_settings",
                                            "layers": [{"density": 2, "scale": 3}]}}]})",
     false},
    {"film aspect of the largest double",
     R"({"aspect_mode": "render_settings", "render_settings": {"film_aspect": 1e308, "engine": -2147483648},
         "layers": [{"density": 2}, {"mode": "single_star", "star_x": 1e-300}]})",
     false},
};

// A fixture of its own lets the handwritten documents form a separate suite with its own list,
// although the parameter type and the rules are the same as for the single extremes.
class AbsurdCombinationTest : public ::testing::TestWithParam<Case> {};

// These documents are complete and do not pass through place or SKY. Their flags are set by hand
// for each document: a contrast of 1e308 may overflow, while a glow of 1e308 alone has to stay
// finite in the pixels. A new entry needs the same decision.
TEST_P(AbsurdCombinationTest, RendersWithoutNaNOrIsRefused) {
    const Outcome outcome = renderDocument(GetParam().document);
    // A refused document has no pixels to judge, so the check ends here; going on would compare
    // counts that were never filled.
    if (outcome.refused) {
        expectClearRefusal(outcome);
        return;
    }
    EXPECT_EQ(outcome.nanPixels, 0);
    if (!GetParam().mayOverflow) {
        EXPECT_EQ(outcome.infinitePixels, 0);
    }
}

// The array holds std::string members and is therefore built at run time, so it has to stay
// defined above this use in the same file.
INSTANTIATE_TEST_SUITE_P(Combinations, AbsurdCombinationTest, ::testing::ValuesIn(ABSURD_COMBINATIONS),
                         caseName);

} // namespace
