// The vector star paths against the star-by-star one, bit for bit, on scenes made to reach what the
// kernels do in their own way: up to sixteen passes at once, every flare shape, unbounded intensities
// and colours, and samples in which some passes have stored cells and others do not.

#include "forced_lane_path.h"
#include "random_values.h"
#include "render_test_support.h"

#include "render/star_field/cell_store.h"
#include "render/star_field/pass_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;
using lanes::LanePath;

namespace {

// Bit for bit, except that any two NaNs match: which NaN comes out depends on the order in which the
// compiler takes the operands of commutative operations.
bool sameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(const Color& a, const Color& b) {
    return sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b);
}

std::string describe(const Color& c) {
    std::ostringstream out;
    out.precision(17);
    out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return out.str();
}

std::string describePoint(double u, double v) {
    std::ostringstream out;
    out.precision(17);
    out << "(u " << u << ", v " << v << ")";
    return out.str();
}

// The parameters of one layer of a scene (layer 0 or an extra layer).
struct LayerWriter {
    Scene& scene;
    Int32 index;

    Int32 id(Int32 layer0Id) const { return layerParameterId(layer0Id, index); }
    LayerWriter& real(Int32 layer0Id, double value) {
        scene.data().setReal(id(layer0Id), value);
        return *this;
    }
    LayerWriter& choice(Int32 layer0Id, Int32 value) {
        scene.data().setInt32(id(layer0Id), value);
        return *this;
    }
    LayerWriter& flag(Int32 layer0Id, bool value) {
        scene.data().setBool(id(layer0Id), value);
        return *this;
    }
    LayerWriter& flares(Int32 show, Int32 type, double rotation, double width, double length) {
        return choice(LAYER_SHOW_FLARES, show)
            .choice(LAYER_FLARE_TYPE, type)
            .real(LAYER_FLARE_ROTATION, rotation)
            .real(LAYER_FLARE_WIDTH, width)
            .real(LAYER_FLARE_LENGTH, length);
    }
    // A colour gradient of these knots (colour, brightness, position), blended linearly.
    LayerWriter& gradient(std::initializer_list<std::tuple<Color, double, double>> knots) {
        host::Gradient g;
        for (const auto& [color, brightness, position] : knots)
            g.insertKnot(
                host::GradientKnot{color, brightness, position, 0.5, 0, host::interpolation::LINEAR});
        scene.data().setCustomData(id(LAYER_COLOR_GRADIENT), g);
        return *this;
    }
};

// A star-field layer of the scene, unmasked, without flares: with glow its every star reaches every
// sample, so its stored passes go through the kernel.
LayerWriter starField(Scene& scene, Int32 index, double density, double scale, double glow) {
    LayerWriter layer{scene, index};
    scene.data().setEmptyLink(layer.id(LAYER_MASK));
    return layer.flag(LAYER_USE, true)
        .choice(LAYER_MODE, MODE_STAR_FIELD)
        .real(LAYER_DENSITY, density)
        .real(LAYER_SCALE, scale)
        .real(LAYER_GLOW, glow)
        .real(LAYER_SEED, 13.7 + 9.1 * index)
        .real(LAYER_BRIGHTNESS, 1.0)
        .flag(LAYER_NO_SIZE_VARIATION, false)
        .choice(LAYER_COLOR_MODE, COLOR_MODE_RANDOM)
        .real(LAYER_HUE_SHIFT, 0.0)
        .flares(FLARES_NEVER, FLARE_ONE_CROSS, 0.0, 0.75, 0.25)
        .gradient({{Color{1.0, 0.8, 0.6}, 1.0, 0.0}, {Color{0.6, 0.7, 1.0}, 1.0, 1.0}});
}

// Adds extra layers first: each starts as a copy of layer 0 as it is then.
void addExtraLayers(Scene& scene, Int32 count) {
    for (Int32 n = 0; n < count; ++n)
        scene.addExtraLayer();
}

struct LaneScene {
    const char* name;
    void (*write)(Scene&);
    std::vector<Int32> laneLayers; // the layers whose stored passes the kernels must take
    int firstLayerPasses = 0;      // the passes layer 0 gives the kernel (0: any)
    // Whether a star of weight 0 may be left out in layer 0 (not when a colour can be NaN times 0).
    std::optional<bool> zeroWeightAddsNothing = std::nullopt;
    bool someCellsUnstored = false;   // some of layer 0's passes have no stored cells at all
    bool singleStreakRotated = false; // a layer has a turned single streak, whose edges can be hit
};

void PrintTo(const LaneScene& scene, std::ostream* out) {
    *out << scene.name;
}

const LaneScene LANE_SCENES[] = {
    {"sixteen_passes_thinned_last",
     [](Scene& s) {
         starField(s, 0, 15.37, 1.5, 0.2).flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 0.3, 0.8, 0.5);
     },
     {0},
     16},
    {"whole_density_last_pass_left_out", [](Scene& s) { starField(s, 0, 15.0, 1.2, 0.15); }, {0}, 15},
    {"one_thinned_pass", [](Scene& s) { starField(s, 0, 0.45, 0.7, 0.4); }, {0}, 1},
    {"two_crosses_always_rotated",
     [](Scene& s) { starField(s, 0, 3.6, 1.2, 0.1).flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 0.7, 0.9, 0.6); },
     {0},
     4},
    {"one_cross_size_dependent_rotated",
     [](Scene& s) {
         starField(s, 0, 2.4, 3.9, 0.25).flares(FLARES_SIZE_DEPENDENT, FLARE_ONE_CROSS, 2.1, 0.7, 0.8);
     },
     {0},
     3},
    {"single_streak_always_full_width",
     [](Scene& s) { starField(s, 0, 4.2, 0.9, 0.05).flares(FLARES_ALWAYS, FLARE_SINGLE, 1.1, 1.0, 0.7); },
     {0},
     5,
     std::nullopt,
     false,
     true},
    {"single_streak_size_dependent_one_size",
     [](Scene& s) {
         starField(s, 0, 5.5, 2.2, 0.3)
             .flag(LAYER_NO_SIZE_VARIATION, true)
             .flares(FLARES_SIZE_DEPENDENT, FLARE_SINGLE, 4.0, 0.9, 0.75);
     },
     {0},
     6,
     std::nullopt,
     false,
     true},
    // Without glow, flares that long keep every star within reach of every sample.
    {"no_glow_endless_flares",
     [](Scene& s) { starField(s, 0, 3.3, 1.1, 0.0).flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.2, 0.8, 1.0); },
     {0},
     4},
    {"no_glow_long_flares",
     [](Scene& s) {
         starField(s, 0, 2.8, 1.4, 0.0).flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 5.5, 0.9, 0.98);
     },
     {0},
     3},
    // Longer than whole: the streaks grow with the distance instead of fading.
    {"flares_growing_with_distance",
     [](Scene& s) {
         starField(s, 0, 2.2, 0.8, 0.0).flares(FLARES_SIZE_DEPENDENT, FLARE_TWO_CROSSES, 0.9, 0.85, 1.4);
     },
     {0},
     3},
    // Streaks that grow without bound: off their axes infinity meets a width term of 0.
    {"flares_of_infinite_length",
     [](Scene& s) { starField(s, 0, 2.3, 1.2, 0.1).flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 0.4, 0.8, INF); },
     {0},
     3},
    {"huge_glow", [](Scene& s) { starField(s, 0, 3.5, 1.3, 1e200); }, {0}, 4},
    // Every star's weight infinite, times a colour channel of 0.
    {"infinite_glow",
     [](Scene& s) {
         starField(s, 0, 2.5, 1.3, INF)
             .flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.0, 0.8, 0.5)
             .gradient({{Color{1.0, 0.0, 0.4}, 1.0, 0.0}, {Color{0.3, 0.7, 0.0}, 1.0, 0.6}});
     },
     {0},
     3},
    {"nan_glow", [](Scene& s) { starField(s, 0, 1.5, 1.0, NaN); }, {0}, 2},
    {"unbounded_flare_rotation",
     [](Scene& s) { starField(s, 0, 2.5, 1.1, 0.2).flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, INF, 0.8, 0.5); },
     {0},
     3},
    {"gradient_with_zero_channels",
     [](Scene& s) {
         starField(s, 0, 3.7, 1.6, 0.2)
             .flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.4, 0.8, 0.6)
             // Green 0 for every star, blue for those beyond the second knot.
             .gradient({{Color{1.0, 0.0, 0.4}, 1.0, 0.0}, {Color{0.3, 0.0, 0.0}, 1.0, 0.6}});
     },
     {0},
     4,
     true},
    {"gradient_with_negative_channels",
     [](Scene& s) {
         starField(s, 0, 3.2, 1.4, 0.3)
             .flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 0.1, 0.8, 0.5)
             .gradient({{Color{-0.5, 1.0, 2.0}, 1.0, 0.0}, {Color{1.0, -3.0, 0.0}, 1.0, 1.0}});
     },
     {0},
     4,
     false},
    {"gradient_with_huge_and_infinite_channels",
     [](Scene& s) {
         starField(s, 0, 2.9, 1.4, 0.1)
             .flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.3, 0.8, 0.5)
             .gradient({{Color{1e301, 0.5, 0.0}, 1.0, 0.0}, {Color{2.0, 1e308, INF}, 1e10, 1.0}});
     },
     {0},
     3,
     false},
    {"gradient_with_nan_channel",
     [](Scene& s) {
         starField(s, 0, 2.1, 1.2, 0.2)
             .gradient({{Color{NaN, 0.5, 0.2}, 1.0, 0.3}, {Color{0.1, 0.9, 1.0}, 1.0, 0.9}});
     },
     {0},
     3,
     false},
    // Most stars weigh exactly 0 here, and 0 times a NaN colour is NaN: the stars below the middle of
    // the gradient have one, the others not.
    {"no_glow_endless_flares_nan_colour",
     [](Scene& s) {
         starField(s, 0, 2.7, 1.3, 0.0)
             .flares(FLARES_ALWAYS, FLARE_SINGLE, 0.8, 0.8, 1.0)
             .gradient({{Color{0.2, NaN, 1.0}, 1.0, 0.0}, {Color{1.0, 0.4, 0.0}, 1.0, 0.5}});
     },
     {0},
     3,
     false,
     false,
     true},
    {"hue_shift_size_dependent_colours",
     [](Scene& s) {
         starField(s, 0, 4.4, 2.6, 0.2)
             .choice(LAYER_COLOR_MODE, COLOR_MODE_SIZE_DEPENDENT)
             .real(LAYER_HUE_SHIFT, 2.5)
             .gradient({{Color{1.0, 0.2, 0.1}, 1.0, 0.0},
                        {Color{0.2, 1.0, 0.3}, 1.5, 0.5},
                        {Color{0.1, 0.3, 1.0}, 1.0, 1.0}});
     },
     {0},
     5,
     true},
    {"hue_shift_beyond_safe",
     [](Scene& s) { starField(s, 0, 2.6, 1.5, 0.2).real(LAYER_HUE_SHIFT, 1e302); },
     {0},
     3,
     false},
    {"infinite_brightness_whole_density",
     [](Scene& s) { starField(s, 0, 3.0, 1.3, 0.2).real(LAYER_BRIGHTNESS, INF); },
     {0},
     4},
    {"negative_brightness_wide_aspect",
     [](Scene& s) {
         starField(s, 0, 2.6, 1.0, 0.3)
             .real(LAYER_BRIGHTNESS, -2.0)
             .flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 1.3, 0.8, 0.5);
         s.data().setInt32(ASPECT_MODE, ASPECT_MODE_CUSTOM);
         s.data().setReal(ASPECT_RATIO, 3.1);
     },
     {0},
     3},
    // Small stars: the first pass has too many cells to store (the others are small enough).
    {"first_pass_without_stored_cells",
     [](Scene& s) {
         starField(s, 0, 12.45, 0.025, 0.1).flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.5, 0.8, 0.5);
     },
     {0},
     13,
     std::nullopt,
     true},
    {"several_layers_one_masked",
     [](Scene& s) {
         addExtraLayers(s, 4);
         host::BaseShader* maskNode = nullptr;
         s.addMask(Color{0.3, 0.6, 0.9}, &maskNode).record = false;
         starField(s, 0, 2.5, 1.2, 0.2).flares(FLARES_ALWAYS, FLARE_TWO_CROSSES, 0.6, 0.8, 0.5);
         starField(s, 1, 5.3, 3.5, 0.1)
             .flares(FLARES_SIZE_DEPENDENT, FLARE_SINGLE, 1.9, 0.9, 0.7)
             .real(LAYER_ROTATE, 0.8)
             .real(LAYER_HUE_SHIFT, 1.0);
         s.data().setLink(layerParameterId(LAYER_MASK, 1), maskNode);
         // Culls by reach: star by star on every path.
         starField(s, 2, 3.4, 0.9, 0.0);
         LayerWriter single{s, 3};
         single.choice(LAYER_MODE, MODE_SINGLE_STAR)
             .real(LAYER_STAR_SIZE, 1.5)
             .real(LAYER_GLOW, 0.3)
             .flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.3, 0.8, 0.5);
         starField(s, 4, 1.7, 1.8, INF).real(LAYER_HUE_SHIFT, 4.0);
     },
     {0, 1, 4},
     3,
     std::nullopt,
     false,
     true},
};

struct Point {
    double u = 0.0;
    double v = 0.0;
};

// One pass of a layer the kernel takes, as a sample reaches it.
struct LanePass {
    double zoom = 0.0;
    double offset = 0.0;
    double aspect = 1.0;
    double threshold = 0.0;

    // The pass point of a sample, as the renderer forms it...
    double x(double u) const { return zoom * ((u - 0.5) * aspect) + offset; }
    double y(double v) const { return zoom * -(v - 0.5) + offset; }
    // ...and where a sample has to be for it, up to rounding.
    double u(double x) const { return (x - offset) / zoom / aspect + 0.5; }
    double v(double y) const { return 0.5 - (y - offset) / zoom; }
};

// A star of a pass: its cell and its place from the cell's centre.
struct PassStar {
    double column = 0.0;
    double row = 0.0;
    double placeX = 0.0;
    double placeY = 0.0;
};

// A sample's offset from a star along one axis, as the star path forms it from the pass coordinate p:
// the place in the sample's own cell, less the star cell's distance from it, less the star's place.
// NaN when the star's cell is not one of the nine around the sample.
double offsetFrom(double p, double cell, double place) {
    const double c0 = std::floor(p);
    const double j = cell - c0;
    if (!(std::fabs(j) <= 1.0))
        return NaN;
    return (((p - c0) - 0.5) - j) - place;
}

// The doubles from `steps` below t to `steps` above it.
std::vector<double> doublesAround(double t, int steps) {
    std::vector<double> values(static_cast<std::size_t>(2 * steps + 1));
    values[static_cast<std::size_t>(steps)] = t;
    for (int k = 1; k <= steps; ++k) {
        values[static_cast<std::size_t>(steps + k)] =
            std::nextafter(values[static_cast<std::size_t>(steps + k - 1)], INF);
        values[static_cast<std::size_t>(steps - k)] =
            std::nextafter(values[static_cast<std::size_t>(steps - k + 1)], -INF);
    }
    return values;
}

// Among the doubles near `estimate`, a texture coordinate at which the sample's offset from the star
// (`offset` of it) is exactly 0. None when rounding steps over it.
template <class Offset> std::optional<double> exactlyOnStar(const Offset& offset, double estimate) {
    for (const double t : doublesAround(estimate, 256))
        if (offset(t) == 0.0)
            return t;
    return std::nullopt;
}

// Up to `wanted` samples near (u, v), within `steps` doubles each way, whose offsets (x, y) from the star
// lie exactly on `edge`.
template <class Edge>
int addPointsOnEdge(const LanePass& pass, const PassStar& star, double u, double v, int steps,
                    const Edge& edge, int wanted, std::vector<Point>& points) {
    const std::vector<double> us = doublesAround(u, steps), vs = doublesAround(v, steps);
    std::vector<double> xs, ys;
    for (const double t : us)
        xs.push_back(offsetFrom(pass.x(t), star.column, star.placeX));
    for (const double t : vs)
        ys.push_back(offsetFrom(pass.y(t), star.row, star.placeY));
    int found = 0;
    for (std::size_t i = 0; i < us.size() && found < wanted; ++i)
        for (std::size_t j = 0; j < vs.size() && found < wanted; ++j)
            if (edge(xs[i], ys[j])) {
                points.push_back({us[i], vs[j]});
                ++found;
            }
    return found;
}

// Points where a star's light is decided: its exact centre (infinite intensity, and the products in
// which a zero wins over it) on each pass, in the texture's unit square and beyond its right edge, points
// around it, and samples exactly on the edge of its core (0.05 / d = 2) and of a single streak
// (|p| = 0.01), where the star path decides by a comparison; rounding puts a sample exactly there only
// now and then, so many stars are tried.
struct StarPoints {
    std::vector<Point> points;
    int centresInside = 0;
    int onCoreEdge = 0;
    int onStreakEdge = 0;
};

StarPoints starPoints(const RenderSnapshot& snapshot, Int32 layer) {
    StarPoints found;
    const RenderLayer L = snapshot.layer(layer);
    const lanes::LaneLayer& lanesOf = snapshot.laneLayers[static_cast<std::size_t>(layer)];
    std::mt19937_64 engine(1234 + layer);
    const auto pick = [&engine](double first, double last) {
        return std::floor(std::uniform_real_distribution<double>(first, last + 1.0)(engine));
    };
    // Stars of the pass in cells picked from columns [first, last] and rows [bottom, top].
    const auto starIn = [&](const LanePass& pass, double first, double last, double bottom,
                            double top) -> std::optional<PassStar> {
        const double column = pick(first, last), row = pick(bottom, top);
        const StarCell cell = starCellAt(L, column, row);
        if (!(cell.hash > pass.threshold))
            return std::nullopt;
        return PassStar{column, row, cell.placeX, cell.placeY};
    };
    const double c = L.plan.flareRotationCos, s = L.plan.flareRotationSin;
    const auto coreEdge = [](double x, double y) {
        return 0.05 / std::sqrt((y * y + x * x) + 0.0 * 0.0) == 2.0;
    };
    const auto streakEdge = [c, s](double x, double y) { return std::fabs(x * c + y * s) == 0.01; };
    const bool singleStreak = L.plan.starFieldFlaresAdd && L.settings.flareType == FLARE_SINGLE;
    int edgeStars = 0;

    for (int k = 0; k < lanesOf.passes; ++k) {
        const LanePass pass{lanesOf.zoom[k], lanesOf.offset[k], snapshot.aspect, lanesOf.threshold[k]};
        const double left = std::floor(pass.x(0.0)), right = std::floor(pass.x(1.0));
        const double top = std::floor(pass.y(0.0)), bottom = std::floor(pass.y(1.0));
        for (const bool beyond : {false, true}) {
            // Beyond the right edge lie cells no block holds.
            const double first = beyond ? right + 1.0 : left;
            const double last = beyond ? right + 3.0 : right;
            for (int attempt = 0; attempt < 300; ++attempt) {
                const std::optional<PassStar> star = starIn(pass, first, last, bottom, top);
                if (!star)
                    continue;
                const auto u =
                    exactlyOnStar([&](double t) { return offsetFrom(pass.x(t), star->column, star->placeX); },
                                  pass.u(star->column + 0.5 + star->placeX));
                const auto v =
                    exactlyOnStar([&](double t) { return offsetFrom(pass.y(t), star->row, star->placeY); },
                                  pass.v(star->row + 0.5 + star->placeY));
                if (!u || !v)
                    continue;
                found.points.push_back({*u, *v});
                found.centresInside += !beyond && *u >= 0.0 && *u <= 1.0 && *v >= 0.0 && *v <= 1.0;
                // At the core's edge (0.025 cells), just beyond it and across the streaks.
                for (const double d : {1e-4, 0.01, 0.0249, 0.0251, 0.2}) {
                    const double du = d / pass.zoom / pass.aspect, dv = d / pass.zoom;
                    for (const Point p : {Point{*u + du, *v}, Point{*u, *v - dv}, Point{*u - du, *v + dv},
                                          Point{*u + du * 0.3, *v + dv}})
                        found.points.push_back(p);
                }
                break;
            }
        }
        // A share of the edge searches for each pass.
        const int stars = 400 / lanesOf.passes + 1;
        for (int n = 0; n < stars && (found.onCoreEdge < 4 || (singleStreak && found.onStreakEdge < 4));
             ++n) {
            const std::optional<PassStar> star = starIn(pass, left, right, bottom, top);
            if (!star)
                continue;
            const double angle = 0.4 + 2.39996 * edgeStars++;
            const auto near = [&](double x, double y) {
                return std::pair{pass.u(star->column + 0.5 + star->placeX + x),
                                 pass.v(star->row + 0.5 + star->placeY + y)};
            };
            if (found.onCoreEdge < 4) {
                const auto [u, v] = near(0.025 * std::cos(angle), 0.025 * std::sin(angle));
                found.onCoreEdge += addPointsOnEdge(pass, *star, u, v, 48, coreEdge, 1, found.points);
            }
            if (singleStreak && found.onStreakEdge < 4) {
                // Along the streak (p = ±0.01, q small), where it lights the sample.
                const double p = std::cos(angle) < 0.0 ? -0.01 : 0.01, q = 0.002 * std::sin(angle);
                const auto [u, v] = near(p * c - q * s, p * s + q * c);
                found.onStreakEdge += addPointsOnEdge(pass, *star, u, v, 48, streakEdge, 1, found.points);
            }
        }
    }
    return found;
}

// A grid over the texture and a little beyond, and points just inside and outside each edge of the
// unit square, where a pass's point leaves the cells its block holds at its own distance.
std::vector<Point> gridAndEdgePoints() {
    std::vector<Point> points;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            points.push_back({-0.03 + 1.06 * i / 20.0, -0.03 + 1.06 * j / 20.0});
    const double offsets[] = {0.0, 1e-12, 1e-9, 1e-6, 1e-3, 4e-3, 9e-3, 0.02, 0.05};
    for (const double edge : {0.0, 1.0})
        for (const double sign : {-1.0, 1.0})
            for (const double d : offsets)
                for (const double along : {0.13, 0.5, 0.87}) {
                    points.push_back({edge + sign * d, along});
                    points.push_back({along, edge + sign * d});
                    points.push_back({edge + sign * d, edge - sign * d});
                }
    for (const double edge : {0.0, 1.0}) {
        points.push_back({std::nextafter(edge, -INF), 0.4});
        points.push_back({std::nextafter(edge, INF), 0.6});
        points.push_back({0.3, std::nextafter(edge, -INF)});
        points.push_back({0.7, std::nextafter(edge, INF)});
    }
    return points;
}

Color sampleAt(Scene& scene, const Point& p) {
    host::SampleRecord record;
    record.p = host::Vector3{p.u, p.v, 0.0};
    return scene.star().evaluateSample(scene.shader, record);
}

class LaneSceneTest : public ::testing::TestWithParam<std::tuple<LaneScene, LanePath>> {};

// Every sample as the scalar path gives it, and each stored pass of each layer the kernel takes as
// the star-by-star pass gives it.
TEST_P(LaneSceneTest, TheVectorPathGivesTheScalarBits) {
    const auto& [row, path] = GetParam();
    if (!lanes::lanePathAvailable(path))
        GTEST_SKIP() << "this processor (or build) has no " << lanePathLabel(path) << " path";

    // Two renders of the scene at once, one on each path (render start reads the variable).
    Scene scalarScene, scene;
    row.write(scalarScene);
    row.write(scene);
    {
        const ForcedLanePathVariable scalarPath(LanePath::Scalar);
        scalarScene.begin();
    }
    const ForcedLanePathVariable forced(path);
    scene.begin();
    const RenderSnapshot& snapshot = scene.snapshot();
    ASSERT_EQ(scalarScene.snapshot().starLanes, nullptr);
    ASSERT_EQ(snapshot.starLanes, lanes::laneKernel(path));
    ASSERT_NE(snapshot.starLanes, nullptr);

    // The scene reaches the kernel where it is meant to.
    for (Int32 i = 0; i < snapshot.layerCount(); ++i) {
        const bool expected =
            std::find(row.laneLayers.begin(), row.laneLayers.end(), i) != row.laneLayers.end();
        const int passes =
            static_cast<std::size_t>(i) < snapshot.laneLayers.size() ? snapshot.laneLayers[i].passes : 0;
        EXPECT_EQ(passes > 0, expected) << "layer " << i << " has " << passes << " passes for the kernel";
    }
    ASSERT_FALSE(snapshot.laneLayers.empty());
    const lanes::LaneLayer& first = snapshot.laneLayers[0];
    if (row.firstLayerPasses > 0) {
        EXPECT_EQ(first.passes, row.firstLayerPasses);
    }
    if (row.zeroWeightAddsNothing) {
        EXPECT_EQ(snapshot.plans[0].zeroWeightAddsNothing, *row.zeroWeightAddsNothing);
    }
    if (row.someCellsUnstored) {
        int unstored = 0;
        for (int k = 0; k < first.passes; ++k)
            unstored += first.columns[k] == 0.0;
        EXPECT_GT(unstored, 0);
        EXPECT_LT(unstored, first.passes);
    }

    std::vector<Point> points = gridAndEdgePoints();
    int exactCentres = 0, onCoreEdge = 0, onStreakEdge = 0;
    for (const Int32 layer : row.laneLayers) {
        if (snapshot.laneLayers[static_cast<std::size_t>(layer)].passes == 0)
            continue;
        const StarPoints found = starPoints(snapshot, layer);
        points.insert(points.end(), found.points.begin(), found.points.end());
        exactCentres += layer == 0 ? found.centresInside : 0;
        onCoreEdge += found.onCoreEdge;
        onStreakEdge += found.onStreakEdge;
    }
    // The searches found what they look for, so the comparison reaches them.
    EXPECT_GT(exactCentres, 0) << "no exact star centre found in the square";
    EXPECT_GT(onCoreEdge, 0) << "no sample exactly on a core's edge";
    if (row.singleStreakRotated) {
        EXPECT_GT(onStreakEdge, 0) << "no sample exactly on a single streak's edge";
    }

    int differ = 0, passesDiffer = 0, mixed = 0;
    // Each layer keeps the cells its last point read, as a block of samples does: a point that reads the
    // same cells (the next point along a star's search, say) takes them from there.
    std::vector<lanes::SharedCells> sharedOf(snapshot.laneLayers.size());
    for (const Point& p : points) {
        const Color vector = sampleAt(scene, p);
        const Color scalar = sampleAt(scalarScene, p);
        if (!sameBits(vector, scalar) && ++differ <= 3)
            ADD_FAILURE() << row.name << ", " << lanePathLabel(path) << ": sample at "
                          << describePoint(p.u, p.v) << ": scalar " << describe(scalar) << ", "
                          << lanePathLabel(path) << " " << describe(vector);

        const double x = (p.u - 0.5) * snapshot.aspect;
        const double y = -(p.v - 0.5);
        for (const Int32 layer : row.laneLayers) {
            const lanes::LaneLayer& lanesOf = snapshot.laneLayers[static_cast<std::size_t>(layer)];
            if (lanesOf.passes == 0)
                continue;
            const RenderLayer L = snapshot.layer(layer);
            const CellBlock* blocks = snapshot.cells.blocksOf(layer);
            // A sample may have worked its cells out instead of filling them (few samples in its tile):
            // fill what the kernel reads.
            for (int k = 0; k < lanesOf.passes; ++k) {
                const double column =
                    std::floor(lanesOf.zoom[k] * x + lanesOf.offset[k]) - lanesOf.firstColumn[k];
                const double row = std::floor(lanesOf.zoom[k] * y + lanesOf.offset[k]) - lanesOf.firstRow[k];
                if (column >= 1.0 && column <= lanesOf.lastColumn[k] && row >= 1.0 &&
                    row <= lanesOf.lastRow[k])
                    fillTilesAround(snapshot.cells, L, blocks[k], static_cast<Int32>(column),
                                    static_cast<Int32>(row));
            }
            lanes::PassColors out;
            lanes::SharedCells& shared = sharedOf[static_cast<std::size_t>(layer)];
            snapshot.starLanes(lanesOf, &x, &y, 1, &snapshot.cells.cells.data()->hash, true, shared, &out);
            const unsigned all = (1u << lanesOf.passes) - 1u;
            mixed += layer == 0 && out.stored != 0 && out.stored != all;
            for (int k = 0; k < lanesOf.passes; ++k) {
                if (!(out.stored >> k & 1u))
                    continue;
                const double px = lanesOf.zoom[k] * x + lanesOf.offset[k];
                const double py = lanesOf.zoom[k] * y + lanesOf.offset[k];
                const Color expected =
                    starFieldPass(snapshot.cells, L, px, py, k == L.plan.passCount - 1, &blocks[k]);
                const Color actual{out.red[k], out.green[k], out.blue[k]};
                if (!sameBits(expected, actual) && ++passesDiffer <= 3)
                    ADD_FAILURE() << row.name << ", " << lanePathLabel(path) << ": layer " << layer
                                  << ", pass " << k << " at " << describePoint(p.u, p.v) << ": star by star "
                                  << describe(expected) << ", kernel " << describe(actual);
            }
        }
    }
    scene.end();
    scalarScene.end();
    EXPECT_EQ(differ, 0) << "samples that differ of " << points.size();
    EXPECT_EQ(passesDiffer, 0) << "stored passes that differ";
    // Points at which some of layer 0's passes had stored cells and others had not.
    if (first.passes > 1) {
        EXPECT_GT(mixed, 0);
    }
}

const LanePath VECTOR_PATHS[] = {LanePath::Avx2, LanePath::Avx512};

INSTANTIATE_TEST_SUITE_P(
    , LaneSceneTest, ::testing::Combine(::testing::ValuesIn(LANE_SCENES), ::testing::ValuesIn(VECTOR_PATHS)),
    [](const ::testing::TestParamInfo<std::tuple<LaneScene, LanePath>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + lanePathLabel(std::get<1>(info.param));
    });

// A pass whose own cells are not stored reads the safe cell (its block's first inner cell) in their
// stead, with a threshold no star exceeds. A sample just outside the block and one inside it at that
// very cell read the same cell, but only the second has its stars: cells kept from the first sample for
// the next must not lend it the first one's threshold.
TEST(StarLanes, CellsKeptFromOneSampleToTheNextKnowWhetherTheyWereStored) {
    for (const LanePath path : VECTOR_PATHS) {
        if (!lanes::lanePathAvailable(path))
            continue;
        const ForcedLanePathVariable forced(path);
        Scene scene;
        starField(scene, 0, 0.45, 0.7, 0.4);
        scene.begin();
        const RenderSnapshot& snapshot = scene.snapshot();
        ASSERT_FALSE(snapshot.laneLayers.empty());
        const lanes::LaneLayer& layer = snapshot.laneLayers[0];
        ASSERT_EQ(layer.passes, 1);
        ASSERT_EQ(layer.safeCell, static_cast<std::int64_t>(layer.start[0] + layer.columns[0]) + 1);
        // The centre of the block's cell (column, row), as a centred point.
        const auto cellCentre = [&layer](double column, double row, double& x, double& y) {
            x = (column + layer.firstColumn[0] + 0.5 - layer.offset[0]) / layer.zoom[0];
            y = (row + layer.firstRow[0] + 0.5 - layer.offset[0]) / layer.zoom[0];
        };
        const RenderLayer L = snapshot.layer(0);
        const CellBlock* blocks = snapshot.cells.blocksOf(0);
        fillTilesAround(snapshot.cells, L, blocks[0], 1, 1);
        const double* cells = &snapshot.cells.cells.data()->hash;

        lanes::SharedCells shared;
        double x = 0.0, y = 0.0;
        cellCentre(0.0, 1.0, x, y);
        lanes::PassColors outside;
        snapshot.starLanes(layer, &x, &y, 1, cells, true, shared, &outside);
        EXPECT_EQ(outside.stored, 0u) << lanePathLabel(path);

        cellCentre(1.0, 1.0, x, y);
        lanes::PassColors inside;
        snapshot.starLanes(layer, &x, &y, 1, cells, true, shared, &inside);
        ASSERT_EQ(inside.stored, 1u) << lanePathLabel(path);
        const Color expected = starFieldPass(snapshot.cells, L, layer.zoom[0] * x + layer.offset[0],
                                             layer.zoom[0] * y + layer.offset[0], true, &blocks[0]);
        EXPECT_GT(expected.r + expected.g + expected.b, 0.0) << "no star around the safe cell to tell by";
        EXPECT_TRUE(sameBits(expected, Color{inside.red[0], inside.green[0], inside.blue[0]}))
            << lanePathLabel(path) << ": star by star " << describe(expected) << ", kernel "
            << describe(Color{inside.red[0], inside.green[0], inside.blue[0]});
        scene.end();
    }
}

// A scene whose layer goes through the kernel on the vector paths.
void writeGlowingField(Scene& scene) {
    starField(scene, 0, 2.5, 1.0, 0.2);
}

// The path the variable asks for, as far as the processor allows.
LanePath fallenTo(LanePath path) {
    while (path != LanePath::Scalar && !lanes::lanePathAvailable(path))
        path = path == LanePath::Avx512 ? LanePath::Avx2 : LanePath::Scalar;
    return path;
}

} // namespace

TEST(StarLanePath, EachRenderStartTakesThePathTheVariableNames) {
    Scene scene;
    writeGlowingField(scene);
    for (const LanePath path : ALL_LANE_PATHS) {
        const ForcedLanePathVariable forced(path);
        scene.begin();
        const RenderSnapshot& snapshot = scene.snapshot();
        EXPECT_EQ(snapshot.starLanes, lanes::laneKernel(fallenTo(path))) << lanePathLabel(path);
        if (fallenTo(path) == LanePath::Scalar) {
            EXPECT_EQ(snapshot.starLanes, nullptr) << lanePathLabel(path);
            EXPECT_TRUE(snapshot.laneLayers.empty()) << lanePathLabel(path);
        } else {
            EXPECT_NE(snapshot.starLanes, nullptr) << lanePathLabel(path);
            ASSERT_EQ(snapshot.laneLayers.size(), 1u) << lanePathLabel(path);
            EXPECT_EQ(snapshot.laneLayers[0].passes, 3) << lanePathLabel(path);
        }
        scene.end();
    }
}

// Layers whose stars do not all reach every sample, or that have more passes than render start plans,
// or no prepared colour gradient, go star by star on every path.
TEST(StarLanePath, OnlyLayersWhoseStarsAllReachEverySampleGoThroughTheKernel) {
    struct Case {
        const char* name;
        void (*write)(Scene&);
        bool failGradient;
    };
    const Case cases[] = {
        {"seventeen_passes", [](Scene& s) { starField(s, 0, 16.5, 1.0, 0.2); }, false},
        {"no_glow_short_flares",
         [](Scene& s) {
             starField(s, 0, 2.5, 1.0, 0.0).flares(FLARES_ALWAYS, FLARE_ONE_CROSS, 0.0, 0.8, 0.5);
         },
         false},
        {"gradient_not_prepared", [](Scene& s) { starField(s, 0, 2.5, 1.0, 0.2); }, true},
        {"single_star", [](Scene& s) { starField(s, 0, 2.5, 1.0, 0.2).choice(LAYER_MODE, MODE_SINGLE_STAR); },
         false},
    };
    for (const LanePath path : {LanePath::Avx2, LanePath::Avx512}) {
        if (!lanes::lanePathAvailable(path))
            continue;
        const ForcedLanePathVariable forced(path);
        for (const Case& c : cases) {
            Scene scene;
            c.write(scene);
            host::testing::failGradientPreparation(c.failGradient);
            scene.begin();
            host::testing::failGradientPreparation(false);
            const RenderSnapshot& snapshot = scene.snapshot();
            EXPECT_EQ(snapshot.starLanes, lanes::laneKernel(path)) << c.name;
            for (const lanes::LaneLayer& layer : snapshot.laneLayers)
                EXPECT_EQ(layer.passes, 0) << c.name << ", " << lanePathLabel(path);
            scene.end();
        }
    }
}

TEST(StarLanePath, AnUnknownOrMissingNameTakesTheFastestPath) {
    const LanePath fastest = fallenTo(LanePath::Avx512);
    Scene scene;
    writeGlowingField(scene);
    for (const char* value : {"avx3", "AVX2", "", "auto", static_cast<const char*>(nullptr)}) {
        const ForcedLanePathVariable forced(value);
        scene.begin();
        EXPECT_EQ(scene.snapshot().starLanes, lanes::laneKernel(fastest)) << (value ? value : "(unset)");
        scene.end();
    }
}

TEST(StarLanePath, TheVariableIsPutBackAfterATest) {
    {
        const ForcedLanePathVariable outer("avx2");
        {
            const ForcedLanePathVariable inner(LanePath::Scalar);
            EXPECT_STREQ(std::getenv(lanes::LANE_PATH_VARIABLE), "scalar");
        }
        EXPECT_STREQ(std::getenv(lanes::LANE_PATH_VARIABLE), "avx2");
        const ForcedLanePathVariable unset(nullptr);
        EXPECT_EQ(std::getenv(lanes::LANE_PATH_VARIABLE), nullptr);
    }
}
