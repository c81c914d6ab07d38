/*
 * Turns texture points or sky directions into mask values from a fractal sum of noise octaves. On
 * the texture a point is turned, stretched and scaled, optionally displaced by a second noise,
 * summed over the octaves and finally shaped by contrast and levels; the sky route does the same
 * in three dimensions. Single points and groups share the octave loops, which receive the noise
 * lookup as a callable and so know nothing of the point's dimensions. The constructor derives all
 * the state, and sampling only reads it. The generator must already be set up for octaves()
 * octaves.
 */
#include "host/masks/noise_mask.h"

#include "host/maths/portable_math.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {
constexpr double PI = 3.141592653589793;
// The warp's own noise: a few octaves on lattices of their own (far from the pattern's octaves' shifts),
// one per component.
constexpr int WARP_OCTAVES = 3;
// Pattern octaves use indices 0 to 31, so the warp starts above them: component 0 takes 40 to 42,
// component 1 48 to 50 and component 2 56 to 58. The step must stay at least WARP_OCTAVES, or
// components would share lattices and move together.
constexpr int WARP_LATTICE = 40;
constexpr int WARP_LATTICE_STEP = 8;
} // namespace

NoiseMaskPattern::NoiseMaskPattern(const NoiseMaskSettings& settings)
    : settings_(settings), octaves_(std::clamp(settings.octaves, Int32{1}, noisemask::MAX_OCTAVES)) {
    // Exact comparison is intended: only the untouched default weights may go through the
    // generator's own sum. Octave count and warp play no part here, so values() has to test the
    // warp separately.
    originalSum_ = settings.type == noisemask::TYPE_FBM && settings.lacunarity == noisemask::LACUNARITY &&
                   settings.gain == noisemask::GAIN;
    transformed_ = settings.rotate != 0.0 || settings.stretchU != 1.0 || settings.stretchV != 1.0;
    if (settings.rotate != 0.0) {
        cos_ = math::cos(settings.rotate);
        sin_ = math::sin(settings.rotate);
    }
}

// With no rotation and stretchU 2, u = 0.5 reads the pattern at 0.25 before scaling, so features
// come out twice as wide.
Vector3 NoiseMaskPattern::patternPoint(double u, double v) const {
    double x = u;
    double y = v;
    if (transformed_) {
        // Turned back, then the stretch undone: a feature of the unstretched pattern at (x, y) shows at
        // rotate(stretch · (x, y)).
        x = (cos_ * u + sin_ * v) / settings_.stretchU;
        y = (cos_ * v - sin_ * u) / settings_.stretchV;
    }
    return Vector3{x * settings_.scale, y * settings_.scale, 0.0};
}

void NoiseMaskPattern::values(const Noise& noise, const Vector3* points, int count, double* out) const {
    // The grouped lookup below covers just the unwarped default sum; other settings go point by
    // point through value().
    if (!originalSum_ || settings_.warp != 0.0) {
        for (int s = 0; s < count; ++s)
            out[s] = value(noise, points[s].x, points[s].y);
        return;
    }
    for (int first = 0; first < count; first += Noise::GROUP) {
        const int group = std::min(Noise::GROUP, count - first);
        Vector3 p[Noise::GROUP];
        double n[Noise::GROUP];
        for (int s = 0; s < group; ++s)
            p[s] = patternPoint(points[first + s].x, points[first + s].y);
        noise.sampleGroup(p, group, static_cast<double>(octaves_), false, n);
        // sum() and shape() as value() takes them.
        for (int s = 0; s < group; ++s)
            out[first + s] = shape(0.5 + 0.5 * n[s]);
    }
}

double NoiseMaskPattern::value(const Noise& noise, double u, double v) const {
    const Vector3 p = patternPoint(u, v);
    double x = p.x;
    double y = p.y;
    if (settings_.warp != 0.0) {
        // Both shifts are looked up at the unmoved point, so the order of the components does not
        // matter.
        const double wx = x, wy = y;
        const auto at = [&](int component) {
            return [&noise, wx, wy, component](int i, double f, double* n) {
                n[0] = noise.octave(WARP_LATTICE + WARP_LATTICE_STEP * component + i, wx * f, wy * f);
            };
        };
        double shift[2];
        warpComponents(at(0), 1, shift);
        warpComponents(at(1), 1, shift + 1);
        x = wx + settings_.warp * shift[0];
        y = wy + settings_.warp * shift[1];
    }
    return shape(sum(noise, x, y));
}

// A weighted mean with fixed weights of about 1, 0.69 and 0.476, whatever gain and lacunarity the
// pattern has. As the result stays within -1 to 1, the warp setting bounds the displacement along
// each axis, in noise units.
template <typename Octave>
void NoiseMaskPattern::warpComponents(Octave octave, int count, double* out) const {
    double total[Noise::GROUP] = {0.0, 0.0, 0.0, 0.0};
    double weightSum = 0.0;
    double weight = 1.0;
    double frequency = settings_.warpScale;
    for (int i = 0; i < WARP_OCTAVES; ++i) {
        double n[Noise::GROUP];
        octave(i, frequency, n);
        for (int s = 0; s < count; ++s)
            total[s] += weight * n[s];
        weightSum += weight;
        weight *= noisemask::GAIN;
        frequency *= noisemask::LACUNARITY;
    }
    for (int s = 0; s < count; ++s) {
        const double value = total[s] / weightSum;
        // The NaN test has to come first, since std::clamp passes NaN through.
        out[s] = std::isnan(value) ? 0.0 : std::clamp(value, -1.0, 1.0);
    }
}

double NoiseMaskPattern::valueInSky(const Noise& noise, Vector3 p) const {
    double value;
    valuesInSky(noise, &p, 1, &value);
    return value;
}

void NoiseMaskPattern::valuesInSky(const Noise& noise, const Vector3* points, int count, double* out) const {
    // The local arrays hold one group, so longer runs are split and each part takes the path
    // below.
    if (count > Noise::GROUP) {
        for (int first = 0; first < count; first += Noise::GROUP)
            valuesInSky(noise, points + first, std::min(Noise::GROUP, count - first), out + first);
        return;
    }
    // Half a turn of the sphere is one unit of v.
    const double k = settings_.scale / PI;
    double x[Noise::GROUP], y[Noise::GROUP], z[Noise::GROUP];
    for (int s = 0; s < count; ++s) {
        const Vector3 p = points[s];
        // The texture's u and v directions at its centre (+Z): u grows towards -X, v towards -Y.
        const double a = -(cos_ * p.x + sin_ * p.y) / settings_.stretchU;
        const double b = (sin_ * p.x - cos_ * p.y) / settings_.stretchV;
        // Depth shares the first stretch, so the whole great circle along the turned u direction
        // is stretched evenly. At scale 4, a small arc of 0.01 half turns moves about 0.04 in
        // noise space, as 0.01 of v does on the texture.
        const double c = p.z / settings_.stretchU;
        x[s] = a * k;
        y[s] = b * k;
        z[s] = c * k;
    }
    const auto octaves = [&noise, count](int index, const double* px, const double* py, const double* pz,
                                         double f, double* n) {
        if (count == 1) {
            n[0] = noise.octave(index, px[0] * f, py[0] * f, pz[0] * f);
            return;
        }
        double fx[Noise::GROUP], fy[Noise::GROUP], fz[Noise::GROUP];
        for (int s = 0; s < count; ++s) {
            fx[s] = px[s] * f;
            fy[s] = py[s] * f;
            fz[s] = pz[s] * f;
        }
        noise.octaveGroup(index, fx, fy, fz, count, n);
    };
    if (settings_.warp != 0.0) {
        // The loop overwrites x, y and z in place, so later components need these copies to read
        // the unmoved points.
        double wx[Noise::GROUP], wy[Noise::GROUP], wz[Noise::GROUP];
        std::copy(x, x + count, wx);
        std::copy(y, y + count, wy);
        std::copy(z, z + count, wz);
        double* const warped[3] = {x, y, z};
        const double* const unwarped[3] = {wx, wy, wz};
        for (int component = 0; component < 3; ++component) {
            double shift[Noise::GROUP];
            warpComponents(
                [&](int i, double f, double* n) {
                    octaves(WARP_LATTICE + WARP_LATTICE_STEP * component + i, wx, wy, wz, f, n);
                },
                count, shift);
            for (int s = 0; s < count; ++s)
                warped[component][s] = unwarped[component][s] + settings_.warp * shift[s];
        }
    }
    double sums[Noise::GROUP];
    fractalSums([&](int i, double f, double* n) { octaves(i, x, y, z, f, n); }, count, sums);
    for (int s = 0; s < count; ++s)
        out[s] = shape(sums[s]);
}

// Dividing by the summed weights keeps the range independent of octave count and gain. The
// initialisers give four lanes their starting values; with a larger Noise::GROUP the further ridge
// weights would start at 0 and blank those lanes.
template <typename Octave> void NoiseMaskPattern::fractalSums(Octave octave, int count, double* out) const {
    double total[Noise::GROUP] = {0.0, 0.0, 0.0, 0.0};
    // A ridge's brightness lets the next octave's detail through.
    double ridgeWeight[Noise::GROUP] = {1.0, 1.0, 1.0, 1.0};
    double weightSum = 0.0;
    double weight = 1.0;
    double frequency = 1.0;
    for (int i = 0; i < octaves_; ++i) {
        double n[Noise::GROUP];
        octave(i, frequency, n);
        for (int s = 0; s < count; ++s) {
            double term = n[s];
            if (settings_.type == noisemask::TYPE_TURBULENCE) {
                term = std::min(std::fabs(n[s]), 1.0);
            } else if (settings_.type == noisemask::TYPE_RIDGED) {
                const double ridge = 1.0 - std::min(std::fabs(n[s]), 1.0);
                // The term uses the weight left by the previous octave before replacing it. Noise
                // of 0.5 in two octaves gives 0.25, then a weight of 0.5, then 0.125.
                term = ridge * ridge * ridgeWeight[s];
                ridgeWeight[s] = std::clamp(2.0 * term, 0.0, 1.0);
            }
            total[s] += weight * term;
        }
        weightSum += weight;
        weight *= settings_.gain;
        frequency *= settings_.lacunarity;
    }
    for (int s = 0; s < count; ++s) {
        // A negative gain can cancel the weights, as -1 does over two octaves; the value is then
        // 0, which the signed sum maps to mid grey.
        double value = weightSum > 0.0 ? total[s] / weightSum : 0.0;
        if (std::isnan(value))
            value = 0.0;
        if (settings_.type == noisemask::TYPE_TURBULENCE || settings_.type == noisemask::TYPE_RIDGED)
            out[s] = std::clamp(value, 0.0, 1.0);
        else
            out[s] = 0.5 + 0.5 * std::clamp(value, -1.0, 1.0);
    }
}

double NoiseMaskPattern::sum(const Noise& noise, double x, double y) const {
    if (originalSum_) {
        const double n = noise.sample(NOISE_TYPE_32, true, Vector3{x, y, 0.0}, 0.0,
                                      static_cast<double>(octaves_), false, 0.25, 0.25, 0);
        return 0.5 + 0.5 * n;
    }
    double value;
    fractalSums([&](int i, double f, double* n) { n[0] = noise.octave(i, x * f, y * f); }, 1, &value);
    return value;
}

// Always sums octave by octave, even with default weights, like the sky route but without its
// warp.
double NoiseMaskPattern::sum(const Noise& noise, double x, double y, double z) const {
    double value;
    fractalSums([&](int i, double f, double* n) { n[0] = noise.octave(i, x * f, y * f, z * f); }, 1, &value);
    return value;
}

// Contrast comes before levels: 0.6 at contrast 2 becomes 0.7, which levels 0.2 and 1.2 turn into
// 0.5. Contrast 1 is skipped because subtracting and adding 0.5 could round away low bits.
double NoiseMaskPattern::shape(double value) const {
    if (settings_.contrast != 1.0)
        value = 0.5 + (value - 0.5) * settings_.contrast;
    const double low = settings_.low;
    const double high = settings_.high;
    if (low == 0.0 && high == 1.0)
        value = std::clamp(value, 0.0, 1.0);
    else if (high > low)
        value = std::clamp((value - low) / (high - low), 0.0, 1.0);
    else
        value = value < low ? 0.0 : 1.0; // no room between the levels: a step
    return std::isnan(value) ? 0.0 : value;
}

} // namespace host
