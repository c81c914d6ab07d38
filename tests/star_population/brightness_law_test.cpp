#include "render/star_population/brightness_law.h"
#include "render/star_population/star_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace nightdust::stars;

namespace {

// The least-squares slope of log10 N(> light) against log10 light, at magnitudes every half
// magnitude from `brightest` to `faintest` (light 10^-0.4 m).
double countSlope(const std::vector<double>& magnitudes, double brightest, double faintest) {
    std::vector<double> sorted = magnitudes;
    std::sort(sorted.begin(), sorted.end());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int n = 0;
    for (double m = brightest; m <= faintest + 1e-9; m += 0.5) {
        const auto brighter = std::upper_bound(sorted.begin(), sorted.end(), m) - sorted.begin();
        const double x = -0.4 * m;
        const double y = std::log10(static_cast<double>(brighter));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

std::vector<double> listedMagnitudes(const BrightnessLaw& law, int cells) {
    StarPopulationSettings settings;
    settings.brightness = law;
    std::vector<double> magnitudes;
    for (const ListedStar& star : listFieldStars(settings, 7, cells))
        magnitudes.push_back(star.magnitude);
    return magnitudes;
}

// A layer's stars, through the listing hook: as many as asked for, within the limits, and at every
// half magnitude as many brighter as the truncated law says (within five standard deviations).
TEST(BrightnessLaw, ListedStarsFollowTheTruncatedLaw) {
    const BrightnessLaw laws[] = {
        {100000.0, 1.5, -1.5, 6.5}, {100000.0, 1.0, 0.0, 8.0}, {100000.0, 2.2, 2.0, 9.0}};
    for (const BrightnessLaw& law : laws) {
        SCOPED_TRACE(law.slope);
        std::vector<double> magnitudes = listedMagnitudes(law, 4096);
        std::sort(magnitudes.begin(), magnitudes.end());
        const double total = static_cast<double>(magnitudes.size());
        EXPECT_NEAR(total, law.count, 5.0 * std::sqrt(law.count));
        EXPECT_GE(magnitudes.front(), law.brightMagnitude);
        EXPECT_LE(magnitudes.back(), law.faintMagnitude);
        EXPECT_GT(magnitudes.back(), law.faintMagnitude - 0.01);
        const auto power = [&](double m) { return std::pow(10.0, 0.4 * law.slope * m); };
        for (double m = law.brightMagnitude + 0.5; m < law.faintMagnitude; m += 0.5) {
            const double p = (power(m) - power(law.brightMagnitude)) /
                             (power(law.faintMagnitude) - power(law.brightMagnitude));
            const auto brighter =
                std::upper_bound(magnitudes.begin(), magnitudes.end(), m) - magnitudes.begin();
            EXPECT_NEAR(static_cast<double>(brighter), p * total,
                        5.0 * std::sqrt(p * (1.0 - p) * total) + 1.0)
                << "brighter than " << m;
        }
    }
}

// The default layer's count slope over the two decades of light down to its faint limit.
TEST(BrightnessLaw, DefaultCountSlopeOverTwoDecades) {
    BrightnessLaw law;
    law.count = 400000.0;
    EXPECT_NEAR(countSlope(listedMagnitudes(law, 4096), law.faintMagnitude - 5.0, law.faintMagnitude), -1.5,
                0.05);
}

// The defaults make a dark country sky: over eight skies, on average a few dozen stars brighter than
// magnitude 3, a few brighter than 1, thousands fainter than 5, and the brightest far above white.
TEST(BrightnessLaw, DefaultsMakeADarkCountrySky) {
    const StarPopulationSettings settings;
    double brighterThan1 = 0.0, brighterThan3 = 0.0, fainterThan5 = 0.0, brightestLight = 0.0;
    const int skies = 8;
    for (std::uint64_t seed = 1; seed <= skies; ++seed) {
        double brightest = settings.brightness.faintMagnitude;
        for (const ListedStar& star : listFieldStars(settings, seed, 64)) {
            brighterThan1 += star.magnitude < 1.0;
            brighterThan3 += star.magnitude < 3.0;
            fainterThan5 += star.magnitude > 5.0;
            brightest = std::min(brightest, star.magnitude);
        }
        brightestLight += lightOfMagnitude(brightest);
    }
    EXPECT_GT(brighterThan1 / skies, 1.5);
    EXPECT_LT(brighterThan1 / skies, 5.0);
    EXPECT_GT(brighterThan3 / skies, 35.0);
    EXPECT_LT(brighterThan3 / skies, 60.0);
    EXPECT_GT(fainterThan5 / skies, 4000.0);
    EXPECT_GT(brightestLight / skies, 100.0);
}

// The inverse of the law at its ends and at the median, where N(> light) is half the count.
TEST(BrightnessLaw, InverseOfTheLawAtKnownPoints) {
    const BrightnessLaw law{1000.0, 1.5, -1.5, 6.5};
    EXPECT_EQ(magnitudeOfUniform(law, 0.0), -1.5);
    EXPECT_NEAR(magnitudeOfUniform(law, std::nextafter(1.0, 0.0)), 6.5, 1e-12);
    // 10^(0.6 m) halfway between its values at the limits.
    const double median = std::log10(0.5 * (std::pow(10.0, 0.6 * -1.5) + std::pow(10.0, 0.6 * 6.5))) / 0.6;
    EXPECT_NEAR(magnitudeOfUniform(law, 0.5), median, 1e-12);
    const BrightnessLaw single{1000.0, 1.5, 3.0, 3.0};
    EXPECT_EQ(magnitudeOfUniform(single, 0.7), 3.0);
}

TEST(BrightnessLaw, LightOfMagnitudes) {
    EXPECT_EQ(lightOfMagnitude(0.0), MAGNITUDE_ZERO_LIGHT);
    EXPECT_NEAR(lightOfMagnitude(5.0), MAGNITUDE_ZERO_LIGHT / 100.0, 1e-13);
    EXPECT_NEAR(lightOfMagnitude(-2.5), MAGNITUDE_ZERO_LIGHT * 10.0, 1e-11);
    // The defaults: the faintest barely there, the brightest far above white.
    const BrightnessLaw defaults;
    EXPECT_NEAR(lightOfMagnitude(defaults.faintMagnitude), 0.25, 0.01);
    EXPECT_GT(lightOfMagnitude(defaults.brightMagnitude), 100.0);
}

} // namespace
