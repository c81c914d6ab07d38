#pragma once

#include "app/document/scene_keys.h"

#include <optional>
#include <string>
#include <string_view>

// Reals as the attribute panel shows them (percent, degrees) and as documents store them (fractions,
// radians), and the panel's limits.
namespace nightdust::app {

// The factor from stored units to the panel's (100 for percent, 180 / pi for degrees, 1 otherwise).
double panelFactor(const ParameterKey& key);
// "350 %", "90°" or "2.5": the stored value as the panel shows it.
std::string panelText(const ParameterKey& key, double stored);
// "350 % (3.5)" for percent and degrees, "2.5" for plain reals.
std::string bothUnits(const ParameterKey& key, double stored);

// A value typed in the panel's unit: "350%", "90deg", "90°" (a number right before the unit). Nothing
// when the text carries no unit; throws the returned message (via `fail`) for a unit the key does not
// use or a number that does not read.
struct UnitValue {
    std::optional<double> stored; // set when the text had a unit and converted
    std::string error;            // set when the text had a unit but is wrong for this key
};
UnitValue readUnitValue(const ParameterKey& key, std::string_view text);

// Where a stored value stands against the panel's limits.
enum class RangeStanding { Inside, BeyondSlider, BeyondLimits };
RangeStanding rangeStanding(const ParameterKey& key, double stored);
// "0 % to 1000 %" / "at least 0 %" (the field's limits) and the slider's, in both units.
std::string limitsText(const ParameterKey& key);
std::string sliderText(const ParameterKey& key);
// For a value given in stored units that looks typed in the panel's (density 350 for 350 %): the
// stored value it likely meant, when that lies within the slider.
std::optional<double> likelyMeant(const ParameterKey& key, double stored);

} // namespace nightdust::app
