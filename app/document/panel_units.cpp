/*
 * Converts reals between their stored form and the panel's, and judges them against a key's range.
 * The unit comes from the key's range through unitOf; panelFactor turns it into a factor, by which
 * panelText multiplies and readUnitValue and likelyMeant divide. readUnitValue converts without
 * looking at limits, which rangeStanding then judges in stored units.
 */
#include "app/document/panel_units.h"

#include <host/resources/description_attributes.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace nightdust::app {

namespace {

// Gives six significant digits without trailing zeros, so 0.1234567 becomes 0.123457: enough for
// messages, too few to store.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A key without a range counts as a plain real, so callers need no test of their own.
host::Int32 unitOf(const ParameterKey& key) {
    return key.range ? key.range->unit : host::unit::REAL;
}

std::string unitSuffix(host::Int32 unit) {
    if (unit == host::unit::PERCENT)
        return " %";
    if (unit == host::unit::DEGREE)
        return "°";
    return "";
}

std::string between(const ParameterKey& key, double low, double high) {
    // For a percent key, 0 and 2 give "0 % to 200 % (0 to 2)". A plain real skips the brackets,
    // which would repeat the same numbers.
    return panelText(key, low) + " to " + panelText(key, high) +
           (unitOf(key) == host::unit::REAL ? std::string()
                                            : " (" + number(low) + " to " + number(high) + ")");
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

double panelFactor(const ParameterKey& key) {
    const host::Int32 unit = unitOf(key);
    if (unit == host::unit::PERCENT)
        return 100.0;
    if (unit == host::unit::DEGREE)
        return 180.0 / std::numbers::pi;
    return 1.0;
}

std::string panelText(const ParameterKey& key, double stored) {
    return number(stored * panelFactor(key)) + unitSuffix(unitOf(key));
}

std::string bothUnits(const ParameterKey& key, double stored) {
    if (unitOf(key) == host::unit::REAL)
        return number(stored);
    return panelText(key, stored) + " (" + number(stored) + ")";
}

UnitValue readUnitValue(const ParameterKey& key, std::string_view text) {
    host::Int32 unit = 0;
    std::string_view digits;
    // None of these suffixes ends in another, so at most one matches. The degree sign takes more
    // than one byte in UTF-8, and cutting by the suffix's size removes it whole.
    for (const auto& [suffix, u] : {std::pair<std::string_view, host::Int32>{"%", host::unit::PERCENT},
                                    {"deg", host::unit::DEGREE},
                                    {"°", host::unit::DEGREE}})
        if (endsWith(text, suffix)) {
            unit = u;
            digits = text.substr(0, text.size() - suffix.size());
        }
    // Both members stay empty, which tells the caller that the text had no unit.
    if (unit == 0)
        return {};
    // Drops spaces before the unit, so "350 %" reads like "350%". Leading spaces stay and are
    // refused, since from_chars does not skip them.
    while (!digits.empty() && digits.back() == ' ')
        digits.remove_suffix(1);
    double value = 0.0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // Appended, not added to a literal: GCC 12 warns falsely (-Wrestrict) on `"'" + std::string`.
    std::string quoted = "'";
    quoted.append(text);
    quoted += "'";
    if (ec == std::errc::result_out_of_range && ptr == end)
        return {std::nullopt, quoted + ": the number is too large for any value"};
    // from_chars stops at the first character it cannot use, and it also reads "inf" and "nan", so
    // both the end and finiteness are tested. "12x%" fails here.
    if (digits.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return {std::nullopt, "expected a number before the unit, found " + quoted};
    const host::Int32 keyUnit = unitOf(key);
    if (key.type != ParameterType::Real || unit != keyUnit) {
        const std::string given = unit == host::unit::PERCENT ? "percent" : "degrees";
        const std::string wanted = key.type != ParameterType::Real  ? "takes no unit"
                                   : keyUnit == host::unit::PERCENT ? "is in percent (%)"
                                   : keyUnit == host::unit::DEGREE  ? "is in degrees (deg)"
                                                                    : "takes a plain number";
        return {std::nullopt, "given in " + given + ", but " + std::string(key.key) + " " + wanted};
    }
    // For example, 90deg becomes 90 / (180 / pi), about 1.5708 radians.
    return {value / panelFactor(key), {}};
}

RangeStanding rangeStanding(const ParameterKey& key, double stored) {
    if (!key.range)
        return RangeStanding::Inside;
    const RealRange& r = *key.range;
    // The limits come before the slider, so a value outside both is reported as beyond the limits.
    // A value equal to a bound is still within it.
    if (stored < r.min || (r.max && stored > *r.max))
        return RangeStanding::BeyondLimits;
    if (stored < r.sliderMin || stored > r.sliderMax)
        return RangeStanding::BeyondSlider;
    return RangeStanding::Inside;
}

std::string limitsText(const ParameterKey& key) {
    // The key must have a range: it is read without a test here and in sliderText.
    const RealRange& r = *key.range;
    if (r.max)
        return between(key, r.min, *r.max);
    return "at least " + bothUnits(key, r.min);
}

std::string sliderText(const ParameterKey& key) {
    return between(key, key.range->sliderMin, key.range->sliderMax);
}

std::optional<double> likelyMeant(const ParameterKey& key, double stored) {
    const double factor = panelFactor(key);
    if (factor == 1.0 || !key.range)
        return std::nullopt;
    // For a degree key, 45 gives about 0.785, which is returned if the slider covers it.
    const double meant = stored / factor;
    if (meant >= key.range->sliderMin && meant <= key.range->sliderMax)
        return meant;
    return std::nullopt;
}

} // namespace nightdust::app
