#pragma once

// The value the built-in `noise` shader draws at a texture point: a fractal sum of the host noise
// (plain, turbulent or ridged) over a stretched, turned and scaled copy of the texture, shaped by a
// contrast and levels. With every setting at its default it is the shader's original grey,
// 0.5 + 0.5 · n, bit for bit. In sky space the same sum is taken of the noise of three dimensions at a
// direction of the sky sphere, so that the pattern is seamless and alike at every latitude.

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/maths/noise.h"

namespace host {

namespace noisemask {
inline constexpr Int32 TYPE_FBM = 0;        // the signed sum, 0.5 + 0.5 · n
inline constexpr Int32 TYPE_TURBULENCE = 1; // the sum of the octaves' magnitudes
inline constexpr Int32 TYPE_RIDGED = 2;     // ridged multifractal: thin bright lines where the noise is 0

inline constexpr double SCALE = 4.0;
inline constexpr Int32 OCTAVES = 6;
inline constexpr Int32 MAX_OCTAVES = 32;
inline constexpr double LACUNARITY = 2.1;
// Each octave's weight relative to the one before: 2.1^-0.5, the weights the noise always had.
inline constexpr double GAIN = 0.6900655593423543;
} // namespace noisemask

struct NoiseMaskSettings {
    Int32 type = noisemask::TYPE_FBM;
    double scale = noisemask::SCALE;
    Int32 octaves = noisemask::OCTAVES; // used within 1 .. MAX_OCTAVES
    double lacunarity = noisemask::LACUNARITY;
    double gain = noisemask::GAIN;
    double contrast = 1.0;
    double low = 0.0;
    double high = 1.0;
    double stretchU = 1.0;
    double stretchV = 1.0;
    double rotate = 0.0; // radians, from +u towards +v
    // Domain warping: the pattern looked up at a point moved by a smooth noise of its own, for wisps
    // and filaments. The amount is in the pattern's features (0: none, the pattern as it was); the scale
    // is the warp noise's frequency relative to the pattern's.
    double warp = 0.0;
    double warpScale = 1.0;
};

class HOST_API NoiseMaskPattern {
public:
    explicit NoiseMaskPattern(const NoiseMaskSettings& settings = {});

    // The octave count the generator must be set up for (initFbm) before value() is asked.
    Int32 octaves() const { return octaves_; }

    // The value at texture point (u, v), in [0, 1]. `noise` has been set up with initFbm(octaves(),
    // LACUNARITY, 0.5).
    double value(const Noise& noise, double u, double v) const;

    // value(noise, points[s].x, points[s].y) at each of `count` texture points, with the same bits;
    // neighbouring points share the noise's lattice lookups.
    void values(const Noise& noise, const Vector3* points, int count, double* out) const;

    // The value at point p of the sky sphere (a unit direction; +Y the zenith, +Z the texture's centre),
    // in [0, 1]. A feature is as tall on the sphere as it is on the texture at the same scale (v spans
    // half a turn). The pattern's frame is the texture's at its centre turned by `rotate` about +Z:
    // `stretch`'s first value stretches it along the great circle through the centre in the turned u
    // direction (and every circle parallel to it), its second across.
    double valueInSky(const Noise& noise, Vector3 p) const;
    // valueInSky(noise, points[s]) at each of `count` points, with the same bits; neighbouring points
    // share the noise's lattice lookups.
    void valuesInSky(const Noise& noise, const Vector3* points, int count, double* out) const;

    // The fractal sum alone at a point of noise space, before contrast and levels, in [0, 1].
    double sum(const Noise& noise, double x, double y) const;
    double sum(const Noise& noise, double x, double y, double z) const;
    // Contrast around 0.5, then levels: below low 0, above high 1, linear between.
    double shape(double value) const;

private:
    // The texture point (u, v) in noise space: turned, stretched and scaled; z is 0.
    Vector3 patternPoint(double u, double v) const;
    // The fractal sums, by the pattern's type, at `count` points (at most Noise::GROUP) of which
    // octave(i, frequency, n) gives octave i's noise in n[0 .. count).
    template <typename Octave> void fractalSums(Octave octave, int count, double* out) const;
    // One component of the warp's displacement at those points: a signed three-octave sum of them.
    template <typename Octave> void warpComponents(Octave octave, int count, double* out) const;

    NoiseMaskSettings settings_;
    Int32 octaves_;
    bool originalSum_; // the fbm sum with the original weights, through Noise::sample
    bool transformed_; // stretched or turned
    double cos_ = 1.0;
    double sin_ = 0.0;
};

} // namespace host
