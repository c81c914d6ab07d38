/*
 * Validates a population's settings in two passes: a table pairs each key with a getter and a
 * range rule, then separate tests cover the spike count and the conditions that tie two settings
 * together. The first failure ends the check and comes back as a key with a message; an empty
 * optional means nothing was refused. The table pass has to come first, because the later
 * comparisons count on finite numbers.
 */
#include "render/star_population/settings_check.h"

#include <cmath>

namespace nightdust::stars {

namespace {

// Any still demands a finite number; Share is the closed range 0 to 1, both ends allowed.
enum class Rule { Any, Positive, NonNegative, Share };

// The getters are lambdas without captures, so they convert to plain function pointers.
struct Check {
    const char* key;
    double (*value)(const StarPopulationSettings&);
    Rule rule;
};

using S = StarPopulationSettings;

// Every numeric setting once, in panel order.
const Check CHECKS[] = {
    {"count", [](const S& s) { return s.brightness.count; }, Rule::NonNegative},
    {"slope", [](const S& s) { return s.brightness.slope; }, Rule::Positive},
    {"bright_magnitude", [](const S& s) { return s.brightness.brightMagnitude; }, Rule::Any},
    {"faint_magnitude", [](const S& s) { return s.brightness.faintMagnitude; }, Rule::Any},
    {"bright_hot_bias", [](const S& s) { return s.temperatures.brightHotBias; }, Rule::Share},
    {"white_point", [](const S& s) { return s.color.whitePoint; }, Rule::Positive},
    {"saturation", [](const S& s) { return s.color.saturation; }, Rule::NonNegative},
    {"core_width", [](const S& s) { return s.pointSpread.coreWidth; }, Rule::Positive},
    {"halo_width", [](const S& s) { return s.pointSpread.haloWidth; }, Rule::Positive},
    {"halo_share", [](const S& s) { return s.pointSpread.haloShare; }, Rule::Share},
    {"own_width", [](const S& s) { return s.pointSpread.ownWidth; }, Rule::Positive},
    {"spike_angle", [](const S& s) { return s.pointSpread.spikes.angle; }, Rule::Any},
    {"spike_share", [](const S& s) { return s.pointSpread.spikes.share; }, Rule::Share},
    {"spike_length", [](const S& s) { return s.pointSpread.spikes.lengthAtMagnitudeZero; }, Rule::Positive},
    {"spike_growth", [](const S& s) { return s.pointSpread.spikes.lengthGrowth; }, Rule::NonNegative},
    {"open_clusters", [](const S& s) { return s.clusters.openCount; }, Rule::NonNegative},
    {"open_members", [](const S& s) { return s.clusters.openMembers; }, Rule::NonNegative},
    {"open_radius", [](const S& s) { return s.clusters.openRadius; }, Rule::Positive},
    {"open_brightest", [](const S& s) { return s.clusters.openBrightest; }, Rule::Any},
    {"globular_clusters", [](const S& s) { return s.clusters.globularCount; }, Rule::NonNegative},
    {"globular_members", [](const S& s) { return s.clusters.globularMembers; }, Rule::NonNegative},
    {"globular_radius", [](const S& s) { return s.clusters.globularRadius; }, Rule::Positive},
    {"globular_brightest", [](const S& s) { return s.clusters.globularBrightest; }, Rule::Any},
    {"globular_glow", [](const S& s) { return s.clusters.globularGlow; }, Rule::Any},
};

const char* ruleProblem(Rule rule, double value) {
    // Tested before the rule because Any has no comparison of its own, and infinity would pass
    // Positive and NonNegative.
    if (!std::isfinite(value))
        return "must be a finite number";
    switch (rule) {
    case Rule::Positive:
        return value > 0.0 ? nullptr : "must be greater than 0";
    case Rule::NonNegative:
        return value >= 0.0 ? nullptr : "must not be negative";
    case Rule::Share:
        return value >= 0.0 && value <= 1.0 ? nullptr : "must be between 0 and 1";
    case Rule::Any:
        break;
    }
    return nullptr;
}

} // namespace

std::optional<SettingProblem> checkPopulationSettings(const StarPopulationSettings& settings) {
    for (const Check& check : CHECKS) {
        const double value = check.value(settings);
        if (const char* problem = ruleProblem(check.rule, value))
            return SettingProblem{check.key, problem};
    }
    // Equal limits pass, and fieldMix handles that zero span. A NaN would make this comparison
    // false and slip through, but the table pass has already refused it.
    if (settings.brightness.faintMagnitude < settings.brightness.brightMagnitude)
        return SettingProblem{"faint_magnitude", "is brighter than bright_magnitude (a smaller magnitude is "
                                                 "brighter)"};
    // The count is an int limited to three values, which no Rule expresses.
    const int spikes = settings.pointSpread.spikes.count;
    if (spikes != 0 && spikes != 4 && spikes != 6)
        return SettingProblem{"spike_count", "must be 0, 4 or 6"};
    // Halo and spikes take their shares out of the star's light and the core gets the remainder:
    // 0.04 and 0.03 leave 0.93, while 0.7 and 0.4 sum to 1.1 and are refused. A sum of exactly 1
    // passes. Without spikes their share is not counted.
    if (spikes != 0 && settings.pointSpread.haloShare + settings.pointSpread.spikes.share > 1.0)
        return SettingProblem{"spike_share", "with halo_share leaves the core less than nothing"};
    return std::nullopt;
}

} // namespace nightdust::stars
