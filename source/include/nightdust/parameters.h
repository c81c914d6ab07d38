#pragma once

// The Nightdust shader's parameters: every global and star-layer parameter once, with its id, document
// key, type, new-instance value, an extra layer's first value, and how the attribute panel shows it.
// The plug-in's defaults, its extra-layer panel entries and first values, the renderer's reading of a
// layer and the standalone host's document keys are all loops over these tables. This is the module's
// one public header: a host that drives the module needs nothing else of it. The resource files in
// res/ declare the same parameters for the host's description loader; a test keeps them in agreement.

#include <host/core/types.h>
#include <host/resources/description_attributes.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace nightdust {

using host::Int32;

// The plug-in id the shader registers under, and the name the standalone host's documents give it.
inline constexpr Int32 SHADER_PLUGIN_ID = 1063226;
inline constexpr std::string_view SHADER_NAME = "nightdust";

// Star layer 0. Extra layers use the block arithmetic below.
inline constexpr Int32 LAYER_USE = 5001;
inline constexpr Int32 LAYER_MODE = 5002;
inline constexpr Int32 LAYER_DENSITY = 5003;
inline constexpr Int32 LAYER_SEED = 5004;
inline constexpr Int32 LAYER_SCALE = 5005;
inline constexpr Int32 LAYER_NO_SIZE_VARIATION = 5006;
inline constexpr Int32 LAYER_MASK = 5007;
inline constexpr Int32 LAYER_ROTATE = 5008;
inline constexpr Int32 LAYER_STAR_SIZE = 5009;
inline constexpr Int32 LAYER_STAR_X = 5010;
inline constexpr Int32 LAYER_STAR_Y = 5011;
inline constexpr Int32 LAYER_SUNSPOTS_EXTENT = 5012;
inline constexpr Int32 LAYER_SUNSPOTS_SCALE = 5013;
inline constexpr Int32 LAYER_SUNSPOTS_SEED = 5014;
inline constexpr Int32 LAYER_COLOR_MODE = 5015;
inline constexpr Int32 LAYER_COLOR_GRADIENT = 5016;
inline constexpr Int32 LAYER_COLOR = 5017;
inline constexpr Int32 LAYER_BRIGHTNESS = 5018;
inline constexpr Int32 LAYER_SHOW_FLARES = 5019;
inline constexpr Int32 LAYER_FLARE_TYPE = 5020;
inline constexpr Int32 LAYER_FLARE_ROTATION = 5021;
inline constexpr Int32 LAYER_GLOW = 5022;
inline constexpr Int32 LAYER_FLARE_WIDTH = 5023;
inline constexpr Int32 LAYER_FLARE_LENGTH = 5024;
inline constexpr Int32 LAYER_HUE_SHIFT = 20205; // layer 0's hue shift lies outside its block
// The `stars` kind's own parameters, in a range of ours; in an extra layer they follow the hue shift.
inline constexpr Int32 LAYER_STAR_COUNT = 20501;
inline constexpr Int32 LAYER_COUNT_SLOPE = 20502;
inline constexpr Int32 LAYER_BRIGHT_MAGNITUDE = 20503;
inline constexpr Int32 LAYER_FAINT_MAGNITUDE = 20504;
inline constexpr Int32 LAYER_WHITE_POINT = 20505;
inline constexpr Int32 LAYER_STAR_SATURATION = 20506;
inline constexpr Int32 LAYER_BRIGHT_HOT_BIAS = 20507;
inline constexpr Int32 LAYER_CORE_WIDTH = 20508;
inline constexpr Int32 LAYER_HALO_WIDTH = 20509;
inline constexpr Int32 LAYER_HALO_SHARE = 20510;
inline constexpr Int32 LAYER_SPIKE_COUNT = 20511;
inline constexpr Int32 LAYER_SPIKE_ANGLE = 20512;
inline constexpr Int32 LAYER_SPIKE_LENGTH = 20513;
inline constexpr Int32 LAYER_OPEN_CLUSTERS = 20514;
inline constexpr Int32 LAYER_OPEN_MEMBERS = 20515;
inline constexpr Int32 LAYER_OPEN_RADIUS = 20516;
inline constexpr Int32 LAYER_GLOBULAR_CLUSTERS = 20517;
inline constexpr Int32 LAYER_GLOBULAR_MEMBERS = 20518;
inline constexpr Int32 LAYER_GLOBULAR_RADIUS = 20519;

// Global parameters.
inline constexpr Int32 BACKGROUND_GRADIENT = 20101;
inline constexpr Int32 MATERIAL_SWITCH = 20102;
inline constexpr Int32 ASPECT_MODE = 20103;
inline constexpr Int32 ASPECT_RATIO = 20104;
inline constexpr Int32 GRADE_BRIGHTNESS = 20201;
inline constexpr Int32 GRADE_CONTRAST = 20202;
inline constexpr Int32 GRADE_SATURATION = 20203;
inline constexpr Int32 GRADE_GAMMA = 20204;
// Ours, beyond the original panel: the texture as an equirectangular map of the sky sphere.
inline constexpr Int32 SKY_SPHERE = 20401;
// Ours: the whole sky on the sphere turned about its pole, east by the angle (a planetarium's frames).
inline constexpr Int32 SKY_ROTATION = 20402;

// Command buttons (they hold no value) and the stored count of extra layers.
inline constexpr Int32 ABOUT = 10000;
inline constexpr Int32 ADD_LAYER = 20301;
inline constexpr Int32 REMOVE_LAYER = 20302;
inline constexpr Int32 EXTRA_LAYER_COUNT = 20303;

// Choice values.
inline constexpr Int32 MODE_STAR_FIELD = 0;
inline constexpr Int32 MODE_SINGLE_STAR = 1;
// Ours, beyond the original cycle: a soft colour field drawn from the layer's mask, and its absorbing
// counterpart.
inline constexpr Int32 MODE_NEBULA = 2;
inline constexpr Int32 MODE_DUST = 3;
inline constexpr Int32 MODE_STARS = 4; // ours: a star population
inline constexpr Int32 COLOR_MODE_RANDOM = 0;
inline constexpr Int32 COLOR_MODE_SIZE_DEPENDENT = 1;
inline constexpr Int32 COLOR_MODE_MASK = 2; // ours: a nebula in its mask's own colours
inline constexpr Int32 FLARES_SIZE_DEPENDENT = 0;
inline constexpr Int32 FLARES_ALWAYS = 1;
inline constexpr Int32 FLARES_NEVER = 2;
inline constexpr Int32 FLARE_TWO_CROSSES = 0;
inline constexpr Int32 FLARE_ONE_CROSS = 1;
inline constexpr Int32 FLARE_SINGLE = 2;
inline constexpr Int32 ASPECT_MODE_CUSTOM = 0;
inline constexpr Int32 ASPECT_MODE_RENDER_SETTINGS = 1;
inline constexpr Int32 SPIKES_NONE = 0;
inline constexpr Int32 SPIKES_FOUR = 4;
inline constexpr Int32 SPIKES_SIX = 6;

// Extra star layers. Extra layer n (1 to EXTRA_LAYER_COUNT) owns the ids 30051 + b to 30078 + b with
// b = 50 (n - 1); layer 0's id 5000 + k corresponds to 30053 + k + b, its hue shift 20205 to 30078 + b,
// and the `stars` parameters 20501 + k to 30079 + k + b (up to 30097 + b, which the last layer still fits).
inline constexpr Int32 EXTRA_LAYER_BASE = 30051;
inline constexpr Int32 EXTRA_LAYER_STRIDE = 50;

// The id block offset b of extra layer n (1-based).
constexpr Int32 extraLayerOffset(Int32 n) {
    return EXTRA_LAYER_STRIDE * (n - 1);
}
// The group id of extra layer n.
constexpr Int32 extraLayerGroupId(Int32 n) {
    return EXTRA_LAYER_BASE + extraLayerOffset(n);
}
// The id of a layer parameter (given by its layer-0 id) in extra layer n.
constexpr Int32 extraLayerParameterId(Int32 layer0Id, Int32 n) {
    if (layer0Id == LAYER_HUE_SHIFT)
        return 30078 + extraLayerOffset(n);
    if (layer0Id >= LAYER_STAR_COUNT)
        return layer0Id - LAYER_STAR_COUNT + 30079 + extraLayerOffset(n);
    return layer0Id + 25053 + extraLayerOffset(n);
}
// The id of a layer parameter in layer `layer` (0 for layer 0, n for extra layer n).
constexpr Int32 layerParameterId(Int32 layer0Id, Int32 layer) {
    return layer == 0 ? layer0Id : extraLayerParameterId(layer0Id, layer);
}

static_assert(extraLayerParameterId(LAYER_USE, 1) == 30054);
static_assert(extraLayerParameterId(LAYER_FLARE_LENGTH, 1) == 30077);
static_assert(extraLayerParameterId(LAYER_HUE_SHIFT, 3) == 30178);
static_assert(extraLayerParameterId(LAYER_SHOW_FLARES, 3) == 30172);
static_assert(extraLayerParameterId(LAYER_GLOBULAR_RADIUS, 1) == 30097);

// What a parameter holds, and so how it is stored, described and written in a document.
enum class ParameterType { Bool, Integer, Real, Color, Choice, Gradient, Link };

// The host data type a parameter is described with.
constexpr Int32 dataTypeOf(ParameterType type) {
    switch (type) {
    case ParameterType::Bool:
        return host::datatype::BOOL;
    case ParameterType::Integer:
    case ParameterType::Choice:
        return host::datatype::LONG;
    case ParameterType::Real:
        return host::datatype::REAL;
    case ParameterType::Color:
        return host::datatype::COLOR;
    case ParameterType::Gradient:
        return host::datatype::GRADIENT;
    case ParameterType::Link:
        return host::datatype::LINK;
    }
    return host::datatype::NONE;
}

// One entry of a choice parameter's cycle.
struct Choice {
    Int32 value;
    std::string_view key;    // its name in a document
    std::string_view symbol; // its name in the resource files
    std::string_view label;  // its text in the panel
};

// How the panel shows a real: its unit and the limits of the field and the slider, in stored units
// (fractions and radians; the panel shows percent and degrees).
struct RealRange {
    Int32 unit;
    double min;
    std::optional<double> max; // none: only the slider is bounded
    double sliderMin;
    double sliderMax;
    double step;
};

// A knot of a default gradient: a colour at a position, full brightness, centred bias, smooth blend.
struct DefaultKnot {
    host::Color color;
    double position;
};

// Where a new extra layer's value comes from: the new-instance value, or the layer seed table entry
// (n - 1) mod 10 raised by 3.73 (star field) or 4 (sunspots, stored as a real) per full ten layers.
enum class FirstValue { Default, StarFieldSeed, SunspotsSeed };

struct Parameter {
    Int32 id;                // the global's id, or the layer parameter's id in layer 0
    std::string_view key;    // its name in a document
    std::string_view symbol; // its name in the resource files
    std::string_view label;  // its text in the panel
    ParameterType type;
    double value = 0.0;                   // a new instance's value (Bool, Integer, Choice, Real)
    host::Color color{};                  // a new instance's colour (Color)
    std::span<const DefaultKnot> knots{}; // a new instance's gradient (Gradient)
    std::span<const Choice> choices{};    // the cycle (Choice)
    std::optional<RealRange> range{};     // the panel's limits (Real)
    std::optional<double> panelDefault{}; // the panel's default where it differs from `value`
    FirstValue firstValue = FirstValue::Default;
};

namespace parameter_data {

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double ONE_DEGREE = 0.017453292519943295;
inline constexpr double ONE_PERCENT = 0.01;

inline constexpr RealRange percent(double min, std::optional<double> max, double sliderMin,
                                   double sliderMax) {
    return RealRange{host::unit::PERCENT, min, max, sliderMin, sliderMax, ONE_PERCENT};
}
inline constexpr RealRange degrees(double min, double max) {
    return RealRange{host::unit::DEGREE, min, max, min, max, ONE_DEGREE};
}
inline constexpr RealRange plain(double min, std::optional<double> max, double sliderMin, double sliderMax,
                                 double step) {
    return RealRange{host::unit::REAL, min, max, sliderMin, sliderMax, step};
}

inline constexpr host::Color STAR_COLOR{0.9, 0.69, 0.25};
inline constexpr std::array<DefaultKnot, 2> STAR_GRADIENT{
    {{STAR_COLOR, 0.8}, {host::Color{0.25, 0.76, 1.0}, 1.0}}};
inline constexpr std::array<DefaultKnot, 1> BLACK_BACKGROUND{{{host::Color{0.0, 0.0, 0.0}, 0.0}}};

inline constexpr std::array<Choice, 5> MODES{{
    {MODE_STAR_FIELD, "star_field", "MODE_STAR_FIELD", "Star Field"},
    {MODE_SINGLE_STAR, "single_star", "MODE_SINGLE_STAR", "Single Star"},
    {MODE_NEBULA, "nebula", "MODE_NEBULA", "Nebula"},
    {MODE_DUST, "dust", "MODE_DUST", "Dust"},
    {MODE_STARS, "stars", "MODE_STARS", "Stars"},
}};
inline constexpr std::array<Choice, 3> SPIKE_COUNTS{{
    {SPIKES_NONE, "none", "SPIKES_NONE", "Off"},
    {SPIKES_FOUR, "four", "SPIKES_FOUR", "4"},
    {SPIKES_SIX, "six", "SPIKES_SIX", "6"},
}};
inline constexpr std::array<Choice, 3> COLOR_MODES{{
    {COLOR_MODE_RANDOM, "random", "COLOR_MODE_RANDOM", "Random"},
    {COLOR_MODE_SIZE_DEPENDENT, "size_dependent", "COLOR_MODE_SIZE_DEPENDENT", "Size Dependent"},
    {COLOR_MODE_MASK, "mask", "COLOR_MODE_MASK", "Mask Color"},
}};
inline constexpr std::array<Choice, 3> SHOW_FLARES{{
    {FLARES_SIZE_DEPENDENT, "size_dependent", "FLARES_SIZE_DEPENDENT", "Size Dependent"},
    {FLARES_ALWAYS, "always", "FLARES_ALWAYS", "Always"},
    {FLARES_NEVER, "never", "FLARES_NEVER", "Never"},
}};
inline constexpr std::array<Choice, 3> FLARE_TYPES{{
    {FLARE_TWO_CROSSES, "two_crosses", "FLARE_TWO_CROSSES", "Two Crosses"},
    {FLARE_ONE_CROSS, "one_cross", "FLARE_ONE_CROSS", "One Cross"},
    {FLARE_SINGLE, "single", "FLARE_SINGLE", "Single"},
}};
inline constexpr std::array<Choice, 2> ASPECT_MODES{{
    {ASPECT_MODE_CUSTOM, "custom", "ASPECT_MODE_CUSTOM", "Custom"},
    {ASPECT_MODE_RENDER_SETTINGS, "render_settings", "ASPECT_MODE_RENDER_SETTINGS", "Render Settings"},
}};

// One row of a table, by what the parameter holds; `withPanelDefault` and `withFirstValue` add the rare
// extras, so that each parameter reads as one line.
struct Name {
    Int32 id;
    std::string_view key;
    std::string_view symbol;
    std::string_view label;
};
inline constexpr Parameter row(Name n, ParameterType type) {
    return Parameter{.id = n.id, .key = n.key, .symbol = n.symbol, .label = n.label, .type = type};
}
inline constexpr Parameter flag(Name n, bool value) {
    Parameter p = row(n, ParameterType::Bool);
    p.value = value ? 1.0 : 0.0;
    return p;
}
inline constexpr Parameter whole(Name n, double value) {
    Parameter p = row(n, ParameterType::Integer);
    p.value = value;
    return p;
}
inline constexpr Parameter real(Name n, double value, RealRange range) {
    Parameter p = row(n, ParameterType::Real);
    p.value = value;
    p.range = range;
    return p;
}
inline constexpr Parameter choice(Name n, Int32 value, std::span<const Choice> choices) {
    Parameter p = row(n, ParameterType::Choice);
    p.value = static_cast<double>(value);
    p.choices = choices;
    return p;
}
inline constexpr Parameter colour(Name n, host::Color color) {
    Parameter p = row(n, ParameterType::Color);
    p.color = color;
    return p;
}
inline constexpr Parameter gradient(Name n, std::span<const DefaultKnot> knots) {
    Parameter p = row(n, ParameterType::Gradient);
    p.knots = knots;
    return p;
}
inline constexpr Parameter link(Name n) {
    return row(n, ParameterType::Link);
}
inline constexpr Parameter withPanelDefault(Parameter p, double panelDefault) {
    p.panelDefault = panelDefault;
    return p;
}
inline constexpr Parameter withFirstValue(Parameter p, FirstValue firstValue) {
    p.firstValue = firstValue;
    return p;
}

// clang-format off

// The layer parameters in the order a layer's group shows them (not id order: the hue shift follows
// the star colours, the glow precedes the flare settings, the flare rotation comes last).
inline constexpr std::array<Parameter, 44> LAYER{{
    flag({LAYER_USE, "use", "LAYER_USE", "Use Layer"}, true),
    choice({LAYER_MODE, "mode", "LAYER_MODE", "Mode"}, MODE_STAR_FIELD, MODES),
    real({LAYER_DENSITY, "density", "LAYER_DENSITY", "Density"}, 1.0, percent(0.0, {}, 0.0, 5.0)),
    withFirstValue(withPanelDefault(real({LAYER_SEED, "seed", "LAYER_SEED", "Seed"}, 25.87, plain(0.0, 100.0, 0.0, 100.0, 0.1)), 0.0), FirstValue::StarFieldSeed),
    real({LAYER_SCALE, "scale", "LAYER_SCALE", "Scale"}, 0.5, percent(0.0, {}, 0.0, 5.0)),
    flag({LAYER_NO_SIZE_VARIATION, "no_size_variation", "LAYER_NO_SIZE_VARIATION", "No Size Variation"}, false),
    link({LAYER_MASK, "mask", "LAYER_MASK", "Mask"}),
    real({LAYER_ROTATE, "rotate", "LAYER_ROTATE", "Rotate"}, 0.0, degrees(-PI, PI)),
    real({LAYER_STAR_SIZE, "star_size", "LAYER_STAR_SIZE", "Star Size"}, 0.5, percent(0.0, 10.0, 0.0, 1.0)),
    real({LAYER_STAR_X, "star_x", "LAYER_STAR_X", "Star X Position"}, 0.0, percent(-0.5, 0.5, -0.5, 0.5)),
    real({LAYER_STAR_Y, "star_y", "LAYER_STAR_Y", "Star Y Position"}, 0.0, percent(-0.5, 0.5, -0.5, 0.5)),
    real({LAYER_SUNSPOTS_EXTENT, "sunspots_extent", "LAYER_SUNSPOTS_EXTENT", "Sunspots Extent"}, 0.0, percent(0.0, 1.0, 0.0, 1.0)),
    real({LAYER_SUNSPOTS_SCALE, "sunspots_scale", "LAYER_SUNSPOTS_SCALE", "Sunspots Scale"}, 1.0, percent(0.0, {}, 0.0, 5.0)),
    withFirstValue(withPanelDefault(whole({LAYER_SUNSPOTS_SEED, "sunspots_seed", "LAYER_SUNSPOTS_SEED", "Sunspots Seed"}, 3579.0), 1234.0), FirstValue::SunspotsSeed),
    choice({LAYER_COLOR_MODE, "color_mode", "LAYER_COLOR_MODE", "Star Color Mode"}, COLOR_MODE_RANDOM, COLOR_MODES),
    gradient({LAYER_COLOR_GRADIENT, "color_gradient", "LAYER_COLOR_GRADIENT", "Star Color"}, STAR_GRADIENT),
    colour({LAYER_COLOR, "color", "LAYER_COLOR", "Star Color"}, STAR_COLOR),
    real({LAYER_HUE_SHIFT, "hue_shift", "LAYER_HUE_SHIFT", "Hue Shift"}, 0.0, degrees(0.0, TWO_PI)),
    real({LAYER_BRIGHTNESS, "brightness", "LAYER_BRIGHTNESS", "Star Brightness"}, 1.0, percent(0.0, {}, 0.0, 3.0)),
    real({LAYER_GLOW, "glow", "LAYER_GLOW", "Glow"}, 0.0, percent(0.0, 10.0, 0.0, 1.0)),
    choice({LAYER_SHOW_FLARES, "show_flares", "LAYER_SHOW_FLARES", "Show Flares"}, FLARES_NEVER, SHOW_FLARES),
    choice({LAYER_FLARE_TYPE, "flare_type", "LAYER_FLARE_TYPE", "Flare Type"}, FLARE_ONE_CROSS, FLARE_TYPES),
    real({LAYER_FLARE_WIDTH, "flare_width", "LAYER_FLARE_WIDTH", "Flare Width"}, 0.75, percent(0.0, 1.0, 0.0, 1.0)),
    real({LAYER_FLARE_LENGTH, "flare_length", "LAYER_FLARE_LENGTH", "Flare Length"}, 0.25, percent(0.0, 1.0, 0.0, 1.0)),
    real({LAYER_FLARE_ROTATION, "flare_rotation", "LAYER_FLARE_ROTATION", "Flare Rotation"}, 0.0, degrees(-PI, PI)),
    real({LAYER_STAR_COUNT, "count", "LAYER_STAR_COUNT", "Star Count"}, 6000.0, plain(0.0, {}, 0.0, 20000.0, 100.0)),
    real({LAYER_COUNT_SLOPE, "slope", "LAYER_COUNT_SLOPE", "Count Slope"}, 1.5, plain(0.01, 5.0, 0.5, 2.5, 0.01)),
    real({LAYER_BRIGHT_MAGNITUDE, "bright_magnitude", "LAYER_BRIGHT_MAGNITUDE", "Brightest Magnitude"}, -1.5, plain(-30.0, 30.0, -5.0, 10.0, 0.1)),
    real({LAYER_FAINT_MAGNITUDE, "faint_magnitude", "LAYER_FAINT_MAGNITUDE", "Faintest Magnitude"}, 6.5, plain(-30.0, 30.0, -5.0, 10.0, 0.1)),
    real({LAYER_WHITE_POINT, "white_point", "LAYER_WHITE_POINT", "White Point (K)"}, 6500.0, plain(1000.0, 40000.0, 2000.0, 12000.0, 100.0)),
    real({LAYER_STAR_SATURATION, "saturation", "LAYER_STAR_SATURATION", "Color Saturation"}, 1.0, percent(0.0, {}, 0.0, 2.0)),
    real({LAYER_BRIGHT_HOT_BIAS, "bright_hot_bias", "LAYER_BRIGHT_HOT_BIAS", "Bright Stars Hot"}, 0.8, percent(0.0, 1.0, 0.0, 1.0)),
    real({LAYER_CORE_WIDTH, "core_width", "LAYER_CORE_WIDTH", "Core Width (px)"}, 0.6, plain(0.05, 50.0, 0.1, 3.0, 0.05)),
    real({LAYER_HALO_WIDTH, "halo_width", "LAYER_HALO_WIDTH", "Halo Width (px)"}, 4.0, plain(0.1, 500.0, 0.5, 20.0, 0.1)),
    real({LAYER_HALO_SHARE, "halo_share", "LAYER_HALO_SHARE", "Halo Share"}, 0.04, percent(0.0, 1.0, 0.0, 0.2)),
    choice({LAYER_SPIKE_COUNT, "spike_count", "LAYER_SPIKE_COUNT", "Spikes"}, SPIKES_NONE, SPIKE_COUNTS),
    real({LAYER_SPIKE_ANGLE, "spike_angle", "LAYER_SPIKE_ANGLE", "Spike Angle"}, 45.0, plain(-180.0, 180.0, -180.0, 180.0, 1.0)),
    real({LAYER_SPIKE_LENGTH, "spike_length", "LAYER_SPIKE_LENGTH", "Spike Length (px)"}, 40.0, plain(0.1, 10000.0, 1.0, 200.0, 1.0)),
    real({LAYER_OPEN_CLUSTERS, "open_clusters", "LAYER_OPEN_CLUSTERS", "Open Clusters"}, 30.0, plain(0.0, {}, 0.0, 200.0, 1.0)),
    real({LAYER_OPEN_MEMBERS, "open_members", "LAYER_OPEN_MEMBERS", "Open Cluster Stars"}, 80.0, plain(0.0, {}, 0.0, 500.0, 1.0)),
    real({LAYER_OPEN_RADIUS, "open_radius", "LAYER_OPEN_RADIUS", "Open Cluster Radius"}, 0.6, plain(0.01, 30.0, 0.05, 3.0, 0.05)),
    real({LAYER_GLOBULAR_CLUSTERS, "globular_clusters", "LAYER_GLOBULAR_CLUSTERS", "Globular Clusters"}, 6.0, plain(0.0, {}, 0.0, 50.0, 1.0)),
    real({LAYER_GLOBULAR_MEMBERS, "globular_members", "LAYER_GLOBULAR_MEMBERS", "Globular Cluster Stars"}, 300.0, plain(0.0, {}, 0.0, 2000.0, 10.0)),
    real({LAYER_GLOBULAR_RADIUS, "globular_radius", "LAYER_GLOBULAR_RADIUS", "Globular Cluster Radius"}, 0.15, plain(0.01, 10.0, 0.02, 1.0, 0.01)),
}};

// The global parameters, in the order a saved document lists them.
inline constexpr std::array<Parameter, 10> GLOBAL{{
    gradient({BACKGROUND_GRADIENT, "background_gradient", "BACKGROUND_GRADIENT", "Background"}, BLACK_BACKGROUND),
    flag({MATERIAL_SWITCH, "material_switch", "MATERIAL_SWITCH", "Material Switch"}, true),
    choice({ASPECT_MODE, "aspect_mode", "ASPECT_MODE", "Aspect Mode"}, ASPECT_MODE_CUSTOM, ASPECT_MODES),
    real({ASPECT_RATIO, "aspect_ratio", "ASPECT_RATIO", "Aspect Ratio"}, 1.0, plain(0.01, {}, 0.25, 4.0, 0.01)),
    flag({SKY_SPHERE, "sky_sphere", "SKY_SPHERE", "Sky Sphere"}, false),
    real({SKY_ROTATION, "sky_rotation", "SKY_ROTATION", "Sky Rotation"}, 0.0, degrees(-TWO_PI, TWO_PI)),
    real({GRADE_BRIGHTNESS, "grade_brightness", "GRADE_BRIGHTNESS", "Brightness"}, 0.0, percent(-1.0, 1.0, -1.0, 1.0)),
    real({GRADE_CONTRAST, "grade_contrast", "GRADE_CONTRAST", "Contrast"}, 0.0, plain(-1.0, {}, -1.0, 1.0, 0.01)),
    real({GRADE_SATURATION, "grade_saturation", "GRADE_SATURATION", "Saturation"}, 0.0, percent(-1.0, {}, -1.0, 1.0)),
    real({GRADE_GAMMA, "grade_gamma", "GRADE_GAMMA", "Gamma"}, 1.0, plain(0.01, 10.0, 0.1, 3.0, 0.01)),
}};

// clang-format on

} // namespace parameter_data

inline constexpr std::size_t LAYER_PARAMETER_COUNT = parameter_data::LAYER.size();

// The star-layer parameters, in panel order.
constexpr std::span<const Parameter> layerParameters() {
    return parameter_data::LAYER;
}
// The global parameters, in document order.
constexpr std::span<const Parameter> globalParameters() {
    return parameter_data::GLOBAL;
}

// The seeds that new extra layers take their star-field and sunspot seeds from.
inline constexpr std::array<double, 10> LAYER_SEED_TABLE = {45.32, 1.87,  57.89, 22.46, 12.65,
                                                            75.22, 87.35, 38.47, 66.67, 7.91};

// A layer parameter's place in layerParameters(), by its layer-0 id; LAYER_PARAMETER_COUNT for others.
constexpr std::size_t layerParameterIndex(Int32 layer0Id) {
    for (std::size_t k = 0; k < LAYER_PARAMETER_COUNT; ++k)
        if (parameter_data::LAYER[k].id == layer0Id)
            return k;
    return LAYER_PARAMETER_COUNT;
}

// The layer parameter with a given layer-0 id, which must be one.
constexpr const Parameter& layerParameter(Int32 layer0Id) {
    return parameter_data::LAYER[layerParameterIndex(layer0Id)];
}

// The parameter with a given document key, or null.
constexpr const Parameter* findParameter(std::span<const Parameter> table, std::string_view key) {
    for (const Parameter& p : table)
        if (p.key == key)
            return &p;
    return nullptr;
}

// The choice with a given document key or value, or null.
constexpr const Choice* findChoice(const Parameter& parameter, std::string_view key) {
    for (const Choice& c : parameter.choices)
        if (c.key == key)
            return &c;
    return nullptr;
}
constexpr const Choice* findChoice(const Parameter& parameter, Int32 value) {
    for (const Choice& c : parameter.choices)
        if (c.value == value)
            return &c;
    return nullptr;
}

} // namespace nightdust
