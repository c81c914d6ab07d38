#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"

#include <array>
#include <cstdint>

namespace host {

inline constexpr Int32 NOISE_TYPE_32 = 32;

// The host's noise generator: gradient noise of two dimensions (the texture's) and of three (a point in
// space, such as a direction of the sky sphere) with fractal sums. Deterministic for a
// seed on every platform; once set up it may be sampled from all threads at once.
class HOST_API Noise {
public:
    // Create and destroy, as the host offers them. create() answers null when the host cannot make one
    // (tests can ask for that with testing::failNoiseCreate).
    static Noise* create(Int32 seed);
    static void destroy(Noise*& noise);

    explicit Noise(Int32 seed);

    // Sets up the octave weights of the fractal sum.
    bool initFbm(Int32 maxOctaves, double lacunarity, double h);

    // A sample at point p, summing `octaves` octaves (a fractional count blends the last one),
    // normalised by the weight sum; with absolute on, the value lies in [0, 1]. Sample radius, detail
    // attenuation and the repeat period are accepted and ignored.
    double sample(Int32 noiseType, bool twoDimensional, Vector3 p, double time, double octaves, bool absolute,
                  double sampleRadius, double detailAttenuation, Int32 repeat) const;

    // sample(..., p[s], ..., octaves, absolute, ...) of two dimensions at each of `count` points, with
    // the same bits: an octave in which the points share a lattice cell (the samples of one pixel, most
    // often) looks the cell up once for all of them.
    void sampleGroup(const Vector3* p, int count, double octaves, bool absolute, double* out) const;
    static constexpr int GROUP = 4; // sampleGroup's points, at most

    // Octave `index` of the fractal sums on its own: the signed noise at (x, y), the point already
    // multiplied by the octave's frequency, on the lattice shifted for that octave as sample() shifts
    // it. For sums that treat each octave differently (turbulence, ridges).
    double octave(int index, double x, double y) const;
    // The same of three dimensions: the signed noise at (x, y, z), on the lattice shifted for octave
    // `index`. Its values spread as the flat noise's do.
    double octave(int index, double x, double y, double z) const;
    // octave(index, x[s], y[s], z[s]) at each of `count` points, with the same bits:
    // points in one lattice cell (the samples of one pixel, most often) look it up once.
    void octaveGroup(int index, const double* x, const double* y, const double* z, int count,
                     double* out) const;

private:
    static constexpr int MAX_OCTAVES = 32;
    double gradientNoise(double x, double y) const;
    // gradientNoise at each of `count` points (at most GROUP).
    void gradientNoiseGroup(const double* x, const double* y, int count, double* out) const;
    double gradientNoise(double x, double y, double z) const;
    void gradientNoiseGroup(const double* x, const double* y, const double* z, int count, double* out) const;

    std::array<std::uint16_t, 512> permutation_{};
    std::array<double, MAX_OCTAVES> weights_{};
    double lacunarity_ = 2.0;
    Int32 maxOctaves_ = 0;
};

namespace testing {
HOST_API void failNoiseCreate(bool fail);
// Generators made by create() and not yet destroyed.
HOST_API Int64 liveNoiseCount();
} // namespace testing

} // namespace host
