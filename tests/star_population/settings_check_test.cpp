/*
 * Checks which star population settings checkPopulationSettings accepts and which it refuses. An
 * accepted set yields an empty result; a refused one yields a problem carrying the setting's key
 * and a message. The first test pins values on the edge of what is allowed, and the second runs a
 * table of single faults, each applied to otherwise default settings.
 */
#include "render/star_population/settings_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace nightdust::stars;

namespace {

TEST(SettingsCheck, DefaultsAndEdgeValuesPass) {
    EXPECT_FALSE(checkPopulationSettings({}).has_value());
    StarPopulationSettings edges;
    edges.brightness.count = 0.0;
    // Equal magnitudes pass; only a faint limit below the bright one, which means brighter, is
    // refused.
    edges.brightness.faintMagnitude = edges.brightness.brightMagnitude;
    edges.color.saturation = 0.0;
    edges.pointSpread.haloShare = 0.0;
    edges.pointSpread.spikes.count = 6;
    edges.clusters.openCount = 0.0;
    EXPECT_FALSE(checkPopulationSettings(edges).has_value());
}

// Each bad value is refused, naming its setting and what is wrong.
TEST(SettingsCheck, BadValuesAreRefusedByName) {
    // `message` is only a fragment to be found in the full text, so the wording around it may
    // change.
    struct Case {
        const char* key;
        std::function<void(StarPopulationSettings&)> spoil;
        const char* message;
    };
    // NaN compares false with everything, so a plain ordering check would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"slope", [](StarPopulationSettings& s) { s.brightness.slope = 0.0; }, "greater than 0"},
        {"slope", [](StarPopulationSettings& s) { s.brightness.slope = -1.5; }, "greater than 0"},
        {"faint_magnitude", [](StarPopulationSettings& s) { s.brightness.faintMagnitude = -2.0; },
         "brighter"},
        {"faint_magnitude", [=](StarPopulationSettings& s) { s.brightness.faintMagnitude = nan; }, "finite"},
        {"count", [](StarPopulationSettings& s) { s.brightness.count = -1.0; }, "negative"},
        {"white_point", [](StarPopulationSettings& s) { s.color.whitePoint = 0.0; }, "greater than 0"},
        {"white_point", [](StarPopulationSettings& s) { s.color.whitePoint = -6500.0; }, "greater than 0"},
        {"bright_hot_bias", [](StarPopulationSettings& s) { s.temperatures.brightHotBias = 1.5; },
         "between 0 and 1"},
        {"core_width", [](StarPopulationSettings& s) { s.pointSpread.coreWidth = 0.0; }, "greater than 0"},
        {"halo_share", [](StarPopulationSettings& s) { s.pointSpread.haloShare = -0.1; }, "between 0 and 1"},
        {"spike_count", [](StarPopulationSettings& s) { s.pointSpread.spikes.count = 5; }, "0, 4 or 6"},
        {"spike_share",
         [](StarPopulationSettings& s) {
             // Each share lies within 0 to 1, but together they take 0.5 + 0.6 = 1.1, leaving
             // nothing for the core.
             s.pointSpread.spikes.count = 4;
             s.pointSpread.haloShare = 0.5;
             s.pointSpread.spikes.share = 0.6;
         },
         "core"},
        {"globular_radius", [](StarPopulationSettings& s) { s.clusters.globularRadius = 0.0; },
         "greater than 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Fresh defaults for each case keep one fault from hiding another.
        StarPopulationSettings settings;
        c.spoil(settings);
        const auto problem = checkPopulationSettings(settings);
        // Must stop here on failure, since the lines below dereference the result.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->key, c.key);
        EXPECT_NE(problem->message.find(c.message), std::string::npos) << problem->message;
    }
}

} // namespace
