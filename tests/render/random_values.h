#pragma once

#include <host/core/types.h>
#include <host/nodes/gradient.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>

namespace nightdust::testsupport {

using host::Color;
using host::Int32;

inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Values that take the rarely travelled roads: zeros of both signs, the ends of the double range,
// subnormals, infinities and NaN.
inline const double WILD[] = {
    0.0,    -0.0,  1e300, -1e300, 1e-300, -1e-300, 5e-324, std::numeric_limits<double>::max(),
    -1e-20, 1e-20, 1e15,  -1e15,  INF,    -INF,    NaN};

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // How often real() and color() answer a wild value: some scenes are tame, some are not.
    void setWildness(double wildness) { wildness_ = wildness; }

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    template <typename T, std::size_t N> T pick(const T (&values)[N]) { return values[integer(0, N - 1)]; }
    double wild() { return pick(WILD); }

    // Mostly a value from [lo, hi]; now and then one of `special`, a wild one, or its negation.
    double real(double lo, double hi, std::initializer_list<double> special = {}) {
        if (chance(wildness_))
            return wild();
        const double roll = uniform(0.0, 1.0);
        if (roll < 0.2 && special.size() > 0)
            return special.begin()[integer(0, static_cast<int>(special.size()) - 1)];
        if (roll < 0.25 + wildness_)
            return -uniform(lo, hi);
        return uniform(lo, hi);
    }

    Color color(double hi) {
        if (chance(wildness_))
            return Color{wild(), wild(), wild()};
        return Color{real(0.0, hi, {0.0, 1.0}), real(0.0, hi, {0.0, 1.0}), real(0.0, hi, {0.0, 1.0})};
    }

    std::mt19937_64& engine() { return engine_; }

private:
    std::mt19937_64 engine_;
    double wildness_ = 0.05;
};

inline host::Gradient randomGradient(Random& random) {
    host::Gradient gradient;
    const int knots = random.integer(0, 4);
    const Int32 interpolations[] = {2, 2, 3, 4, 5, 0, 7};
    for (int k = 0; k < knots; ++k) {
        host::GradientKnot knot;
        knot.color = random.color(1.5);
        knot.brightness = random.real(0.0, 2.0, {1.0, 0.0});
        knot.position = random.chance(0.1) ? random.wild() : random.real(0.0, 1.0, {0.0, 1.0, 0.5});
        knot.bias = random.real(0.0, 1.0, {0.5, 0.0, 1.0});
        knot.interpolation = random.pick(interpolations);
        gradient.insertKnot(knot);
    }
    return gradient;
}

// Densities without a pass (NaN, infinities, floors beyond 32 bits, negatives) and small ones with
// whole and fractional parts; never so large that a sample would take long.
inline double randomDensity(Random& random) {
    // 17.5 and 20: more passes than render start plans.
    const double special[] = {0.0,  1.0,  2.0,          2.5,          0.999, 1e-300, 4.5, -0.5, 17.5,
                              20.0, -1.0, 2147483647.5, 2147483648.0, 1e300, NaN,    INF, -INF};
    if (random.chance(0.35))
        return random.pick(special);
    return random.uniform(0.0, 5.0);
}

} // namespace nightdust::testsupport
