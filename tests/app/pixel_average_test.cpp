// How a pixel's samples become its value: their light averaged and encoded back, or the display values
// averaged as before; equal samples kept as they are; tone curves.

#include <app/render/display_colour.h>
#include <app/render/pixel_average.h>
#include <app/render/tone_map.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using nightdust::app::PixelResolve;
using nightdust::app::PixelValues;
using nightdust::app::SampleAveraging;
using nightdust::app::ToneMap;

host::Color grey(double c) {
    return host::Color{c, c, c};
}

PixelResolve resolve(SampleAveraging averaging, PixelValues values, ToneMap curve = ToneMap::None) {
    PixelResolve how;
    how.averaging = averaging;
    how.values = values;
    how.toneMap = curve;
    return how;
}

struct AverageCase {
    std::string name;
    std::vector<host::Color> samples;
    PixelResolve how;
    host::Color expected; // bit for bit
};

// 0.1 nine times, summed and divided by 9, is not 0.1 again: equal samples must not go through a mean.
const double NINTHS_DRIFT = 0.1;

const std::vector<AverageCase> CASES = {
    {"equal_samples_keep_their_bits", std::vector<host::Color>(9, grey(NINTHS_DRIFT)),
     resolve(SampleAveraging::Linear, PixelValues::Display), grey(NINTHS_DRIFT)},
    {"one_sample_is_itself",
     {host::Color{0.3, 0.7, 1.4}},
     resolve(SampleAveraging::Linear, PixelValues::Display),
     host::Color{0.3, 0.7, 1.4}},
    {"equal_samples_give_their_light", std::vector<host::Color>(4, host::Color{0.5, 2.0, -0.5}),
     resolve(SampleAveraging::Linear, PixelValues::Light),
     host::Color{nightdust::app::linearFromDisplay(0.5), 2.0, nightdust::app::linearFromDisplay(-0.5)}},
    // Black and white: half the light, which a screen shows as 0.735, not 0.5.
    {"black_and_white_average_their_light",
     {grey(0.0), grey(1.0)},
     resolve(SampleAveraging::Linear, PixelValues::Display),
     grey(nightdust::app::displayFromLinear(0.5))},
    {"black_and_white_as_light",
     {grey(0.0), grey(1.0)},
     resolve(SampleAveraging::Linear, PixelValues::Light),
     grey(0.5)},
    // Above white the values are light already: 4 and 0 are a light of 2, which stays above white.
    {"above_white_stays_light",
     {grey(4.0), grey(0.0)},
     resolve(SampleAveraging::Linear, PixelValues::Display),
     grey(2.0)},
    {"above_white_meets_a_dim_sample",
     {grey(3.0), grey(0.5)},
     resolve(SampleAveraging::Linear, PixelValues::Light),
     grey((3.0 + nightdust::app::linearFromDisplay(0.5)) / 2)},
    {"display_averaging_is_the_old_mean",
     {grey(0.0), grey(1.0), grey(0.25), grey(0.5)},
     resolve(SampleAveraging::Display, PixelValues::Display),
     grey((0.0 + 1.0 + 0.25 + 0.5) / 4)},
    {"display_averaging_then_light",
     {grey(0.0), grey(1.0)},
     resolve(SampleAveraging::Display, PixelValues::Light),
     grey(nightdust::app::linearFromDisplay(0.5))},
    // A tone curve changes even a pixel of equal samples.
    {"tone_mapped_equal_samples", std::vector<host::Color>(4, grey(3.0)),
     resolve(SampleAveraging::Linear, PixelValues::Display, ToneMap::Reinhard),
     grey(nightdust::app::displayFromLinear(0.75))},
};

class PixelAverage : public ::testing::TestWithParam<AverageCase> {};

TEST_P(PixelAverage, GivesTheExpectedBits) {
    const AverageCase& c = GetParam();
    const host::Color got =
        nightdust::app::resolvePixel(c.samples.data(), static_cast<int>(c.samples.size()), c.how);
    EXPECT_EQ(got.r, c.expected.r);
    EXPECT_EQ(got.g, c.expected.g);
    EXPECT_EQ(got.b, c.expected.b);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelAverage, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<AverageCase>& info) { return info.param.name; });

TEST(PixelAverage, NinthsReallyDrift) {
    // The fixture above is only a test of the shortcut if the mean of nine equal values moves.
    double sum = 0;
    for (int k = 0; k < 9; ++k)
        sum += NINTHS_DRIFT;
    EXPECT_NE(sum / 9, NINTHS_DRIFT);
}

TEST(PixelAverage, NaNSamplesStayNaN) {
    const std::vector<host::Color> samples{grey(std::nan("")), grey(0.5)};
    const host::Color got = nightdust::app::resolvePixel(
        samples.data(), 2, resolve(SampleAveraging::Linear, PixelValues::Display));
    EXPECT_TRUE(std::isnan(got.r));
}

TEST(DisplayColour, EncodingUndoesDecoding) {
    for (double c : {0.0, 0.001, 0.04045, 0.04046, 0.2, 0.5, 0.999, 1.0, 1.5, 30.0, -0.3}) {
        const double back = nightdust::app::displayFromLinear(nightdust::app::linearFromDisplay(c));
        EXPECT_NEAR(back, c, 4e-16 * std::max(1.0, std::fabs(c))) << c;
    }
    EXPECT_TRUE(std::isnan(nightdust::app::displayFromLinear(std::nan(""))));
}

struct CurveCase {
    ToneMap curve;
    double light;
    double expected;
};

TEST(ToneMap, NamedCurvesBringLightIntoRange) {
    const CurveCase cases[] = {
        {ToneMap::None, 5.0, 5.0},         {ToneMap::Reinhard, 1.0, 0.5},   {ToneMap::Reinhard, 3.0, 0.75},
        {ToneMap::Aces, 1.0, 2.54 / 3.16}, {ToneMap::Aces, 1e6, 1.0}, // clamped: the fit tends to 2.51 / 2.43
        {ToneMap::Aces, 0.0, 0.0},         {ToneMap::Reinhard, -1.0, -1.0}, // below 0 untouched (a display
                                                                            // format clips it)
    };
    for (const CurveCase& c : cases)
        EXPECT_DOUBLE_EQ(nightdust::app::toneMapped(c.curve, c.light), c.expected)
            << nightdust::app::toneMapName(c.curve) << " at " << c.light;
    for (ToneMap curve : {ToneMap::None, ToneMap::Reinhard, ToneMap::Aces})
        EXPECT_EQ(nightdust::app::toneMapNamed(nightdust::app::toneMapName(curve)), curve);
}

} // namespace
