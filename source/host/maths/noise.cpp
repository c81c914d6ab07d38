#include "host/maths/noise.h"

#include "host/maths/portable_math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>

namespace host {

namespace {

std::atomic<bool> failCreate{false};
std::atomic<Int64> liveCount{0};

constexpr int LATTICE = 256;

// SplitMix64: a tiny generator with a fixed, portable sequence, so one seed gives one permutation on
// every platform and standard library.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state) : state_(state) {}
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// Eight unit gradient directions, every 45 degrees, scaled by sqrt(2) so that the noise peaks near ±1.
constexpr double DIAGONAL = 1.0;
constexpr double AXIS = 1.4142135623730951;
constexpr double GRADIENTS[8][2] = {{AXIS, 0.0},           {DIAGONAL, DIAGONAL}, {0.0, AXIS},
                                    {-DIAGONAL, DIAGONAL}, {-AXIS, 0.0},         {-DIAGONAL, -DIAGONAL},
                                    {0.0, -AXIS},          {DIAGONAL, -DIAGONAL}};

// The normalised fractal sum of unit-peak noise rarely leaves ±0.5 (its median magnitude is near 0.1),
// which would crowd every threshold a user sets on it into the lower half of [0, 1]. Doubling it lets
// the values use the whole range; the rare excursions past ±1 are clamped.
constexpr double NOISE_GAIN = 2.0;

// Each octave samples a shifted copy of the lattice, so the octaves do not all vanish at the same
// lattice points (the origin above all).
constexpr double OCTAVE_SHIFT_X = 0.3183098861837907;
constexpr double OCTAVE_SHIFT_Y = 0.6180339887498949;
constexpr double OCTAVE_SHIFT_Z = 0.4142135623730951;

// Twelve gradient directions, the middles of a cube's edges, each of length sqrt(2) as the flat ones.
constexpr double GRADIENTS_3D[12][3] = {{1.0, 1.0, 0.0},   {-1.0, 1.0, 0.0},  {1.0, -1.0, 0.0},
                                        {-1.0, -1.0, 0.0}, {1.0, 0.0, 1.0},   {-1.0, 0.0, 1.0},
                                        {1.0, 0.0, -1.0},  {-1.0, 0.0, -1.0}, {0.0, 1.0, 1.0},
                                        {0.0, -1.0, 1.0},  {0.0, 1.0, -1.0},  {0.0, -1.0, -1.0}};
// Noise of three dimensions spreads less than noise of two; this gain gives both the same spread, so
// that a mask's levels and contrast mean the same on the sphere and on the flat texture.
constexpr double NOISE_GAIN_3D = 2.3;

template <class T> [[gnu::always_inline]] inline T lerp(T a, T b, T t) {
    return a + t * (b - a);
}

// Two doubles side by side, for the points of a group: the compiler's vector extension does each
// lane's arithmetic as the scalar code does it, in the vector registers every processor the host runs
// on has.
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));

template <class T> [[gnu::always_inline]] inline T fade(T t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// The lattice cell of a finite coordinate as an index 0..255. fmod is exact, so this works for any
// magnitude without converting a huge value to an integer.
int latticeIndex(double cellFloor) {
    // A whole number this small converts exactly; its low bits are the same index, negatives included
    // (two's complement), without the division.
    if (std::fabs(cellFloor) < 0x1p52)
        return static_cast<int>(static_cast<std::int64_t>(cellFloor) & (LATTICE - 1));
    double wrapped = std::fmod(cellFloor, static_cast<double>(LATTICE));
    if (wrapped < 0.0)
        wrapped += LATTICE;
    return static_cast<int>(wrapped) & (LATTICE - 1);
}

// The gradients at the four corners of lattice cell (ix, iy).
struct CellGradients {
    const double* g00;
    const double* g10;
    const double* g01;
    const double* g11;
};
CellGradients cellGradients(const std::array<std::uint16_t, 2 * LATTICE>& permutation, int ix, int iy) {
    const int ix1 = (ix + 1) & (LATTICE - 1);
    const int iy1 = (iy + 1) & (LATTICE - 1);
    const auto gradient = [&permutation](int cx, int cy) {
        return GRADIENTS[permutation[permutation[cx] + cy] & 7];
    };
    return {gradient(ix, iy), gradient(ix1, iy), gradient(ix, iy1), gradient(ix1, iy1)};
}

// The flat noise at (fx, fy) in a cell with those gradients, for one point (double) or a group's
// (Lanes, one point a lane).
template <class T> [[gnu::always_inline]] inline T blendCorners(const CellGradients& g, T fx, T fy) {
    const T n00 = g.g00[0] * fx + g.g00[1] * fy;
    const T n10 = g.g10[0] * (fx - 1.0) + g.g10[1] * fy;
    const T n01 = g.g01[0] * fx + g.g01[1] * (fy - 1.0);
    const T n11 = g.g11[0] * (fx - 1.0) + g.g11[1] * (fy - 1.0);
    const T u = fade(fx);
    const T v = fade(fy);
    const T bottom = n00 + u * (n10 - n00);
    const T top = n01 + u * (n11 - n01);
    return NOISE_GAIN * (bottom + v * (top - bottom));
}

// The gradients at the eight corners of lattice cell (ix, iy, iz), corner (dx, dy, dz) at 4 dz + 2 dy + dx.
struct CellGradients3 {
    const double* g[8];
};
CellGradients3 cellGradients(const std::array<std::uint16_t, 2 * LATTICE>& permutation, int ix, int iy,
                             int iz) {
    CellGradients3 gradients;
    for (int corner = 0; corner < 8; ++corner) {
        const int cx = (ix + (corner & 1)) & (LATTICE - 1);
        const int cy = (iy + (corner >> 1 & 1)) & (LATTICE - 1);
        const int cz = (iz + (corner >> 2)) & (LATTICE - 1);
        gradients.g[corner] = GRADIENTS_3D[permutation[permutation[permutation[cx] + cy] + cz] % 12];
    }
    return gradients;
}

// The noise of three dimensions at (fx, fy, fz) in a cell with those gradients, for one point (double)
// or a group's (Lanes, one point a lane).
template <class T> [[gnu::always_inline]] inline T blendCorners(const CellGradients3& g, T fx, T fy, T fz) {
    const auto corner = [&](int dx, int dy, int dz) {
        const double* c = g.g[4 * dz + 2 * dy + dx];
        return (c[0] * (fx - dx) + c[1] * (fy - dy)) + c[2] * (fz - dz);
    };
    const T u = fade(fx);
    const T v = fade(fy);
    const T w = fade(fz);
    const T near =
        lerp(lerp(corner(0, 0, 0), corner(1, 0, 0), u), lerp(corner(0, 1, 0), corner(1, 1, 0), u), v);
    const T far =
        lerp(lerp(corner(0, 0, 1), corner(1, 0, 1), u), lerp(corner(0, 1, 1), corner(1, 1, 1), u), v);
    return NOISE_GAIN_3D * lerp(near, far, w);
}

// out[0 .. count) from pair(first, second), which answers points first and second in its lanes (the
// same point twice for an odd count's last).
template <class Pair> [[gnu::always_inline]] inline void inPairs(int count, double* out, Pair pair) {
    for (int first = 0; first < count; first += 2) {
        const int second = first + 1 < count ? first + 1 : first;
        const Lanes values = pair(first, second);
        // Both lanes in one store where both are the group's: the caller reads them back as a pair, which
        // two separate stores would hold up.
        if (second != first)
            std::memcpy(out + first, &values, sizeof values);
        else
            out[first] = values[0];
    }
}

} // namespace

Noise* Noise::create(Int32 seed) {
    if (failCreate.load(std::memory_order_relaxed))
        return nullptr;
    Noise* noise = new (std::nothrow) Noise(seed);
    if (noise)
        liveCount.fetch_add(1, std::memory_order_relaxed);
    return noise;
}

void Noise::destroy(Noise*& noise) {
    if (noise)
        liveCount.fetch_sub(1, std::memory_order_relaxed);
    delete noise;
    noise = nullptr;
}

Noise::Noise(Int32 seed) {
    std::array<std::uint16_t, LATTICE> table{};
    std::iota(table.begin(), table.end(), std::uint16_t{0});
    SplitMix64 random(static_cast<std::uint64_t>(static_cast<UInt32>(seed)));
    for (int i = LATTICE - 1; i > 0; --i) {
        const auto j = static_cast<int>(random.next() % static_cast<std::uint64_t>(i + 1));
        std::swap(table[i], table[j]);
    }
    for (int i = 0; i < 2 * LATTICE; ++i)
        permutation_[i] = table[i & (LATTICE - 1)];
    // Until initFbm sets up a fractal sum, sampling gives the plain noise of one octave.
    weights_[0] = 1.0;
    maxOctaves_ = 1;
}

bool Noise::initFbm(Int32 maxOctaves, double lacunarity, double h) {
    if (maxOctaves < 1 || !std::isfinite(lacunarity) || lacunarity <= 0.0 || !std::isfinite(h))
        return false;
    maxOctaves_ = std::min<Int32>(maxOctaves, MAX_OCTAVES);
    lacunarity_ = lacunarity;
    for (int i = 0; i < maxOctaves_; ++i)
        weights_[i] = math::pow(lacunarity, -h * i);
    return true;
}

double Noise::gradientNoise(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0;
    const double cellX = std::floor(x);
    const double cellY = std::floor(y);
    const double fx = x - cellX;
    const double fy = y - cellY;
    return blendCorners(cellGradients(permutation_, latticeIndex(cellX), latticeIndex(cellY)), fx, fy);
}

void Noise::gradientNoiseGroup(const double* x, const double* y, int count, double* out) const {
    const double cellX = std::floor(x[0]);
    const double cellY = std::floor(y[0]);
    // Points of one cell are finite when the first one is (a NaN floor equals nothing).
    bool oneCell = std::isfinite(x[0]) && std::isfinite(y[0]);
    for (int s = 1; s < count; ++s)
        oneCell = oneCell && std::floor(x[s]) == cellX && std::floor(y[s]) == cellY;
    if (!oneCell) {
        for (int s = 0; s < count; ++s)
            out[s] = gradientNoise(x[s], y[s]);
        return;
    }
    // The cell's gradients once; each point's arithmetic as gradientNoise does it, two points at a time.
    const CellGradients gradients = cellGradients(permutation_, latticeIndex(cellX), latticeIndex(cellY));
    inPairs(count, out, [&](int first, int second) {
        return blendCorners(gradients, Lanes{x[first] - cellX, x[second] - cellX},
                            Lanes{y[first] - cellY, y[second] - cellY});
    });
}

double Noise::gradientNoise(double x, double y, double z) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return 0.0;
    const double cellX = std::floor(x);
    const double cellY = std::floor(y);
    const double cellZ = std::floor(z);
    return blendCorners(
        cellGradients(permutation_, latticeIndex(cellX), latticeIndex(cellY), latticeIndex(cellZ)), x - cellX,
        y - cellY, z - cellZ);
}

void Noise::gradientNoiseGroup(const double* x, const double* y, const double* z, int count,
                               double* out) const {
    const double cellX = std::floor(x[0]);
    const double cellY = std::floor(y[0]);
    const double cellZ = std::floor(z[0]);
    // Points of one cell are finite when the first one is (a NaN floor equals nothing).
    bool oneCell = std::isfinite(x[0]) && std::isfinite(y[0]) && std::isfinite(z[0]);
    for (int s = 1; s < count; ++s)
        oneCell =
            oneCell && std::floor(x[s]) == cellX && std::floor(y[s]) == cellY && std::floor(z[s]) == cellZ;
    if (!oneCell) {
        for (int s = 0; s < count; ++s)
            out[s] = gradientNoise(x[s], y[s], z[s]);
        return;
    }
    // The cell's gradients once; each point's arithmetic as gradientNoise does it, two points at a time.
    const CellGradients3 gradients =
        cellGradients(permutation_, latticeIndex(cellX), latticeIndex(cellY), latticeIndex(cellZ));
    inPairs(count, out, [&](int first, int second) {
        return blendCorners(gradients, Lanes{x[first] - cellX, x[second] - cellX},
                            Lanes{y[first] - cellY, y[second] - cellY},
                            Lanes{z[first] - cellZ, z[second] - cellZ});
    });
}

double Noise::sample(Int32, bool, Vector3 p, double, double octaves, bool absolute, double, double,
                     Int32) const {
    // Always the two-dimensional noise of (x, y): the only kind this host offers.
    double count = std::isnan(octaves) ? 0.0 : std::clamp(octaves, 0.0, static_cast<double>(maxOctaves_));
    if (count <= 0.0)
        return 0.0;
    const int whole = static_cast<int>(count);
    const double fraction = count - whole;

    double sum = 0.0;
    double weightSum = 0.0;
    double frequency = 1.0;
    const int used = fraction > 0.0 ? whole + 1 : whole;
    for (int i = 0; i < used; ++i) {
        const double weight = i < whole ? weights_[i] : weights_[i] * fraction;
        const double x = p.x * frequency + OCTAVE_SHIFT_X * i;
        const double y = p.y * frequency + OCTAVE_SHIFT_Y * i;
        sum += weight * gradientNoise(x, y);
        weightSum += weight;
        frequency *= lacunarity_;
    }
    double value = weightSum > 0.0 ? sum / weightSum : 0.0;
    if (std::isnan(value))
        value = 0.0;
    if (absolute)
        return std::min(std::fabs(value), 1.0);
    return std::clamp(value, -1.0, 1.0);
}

void Noise::sampleGroup(const Vector3* p, int count, double octaves, bool absolute, double* out) const {
    if (count > GROUP) {
        for (int first = 0; first < count; first += GROUP)
            sampleGroup(p + first, std::min(GROUP, count - first), octaves, absolute, out + first);
        return;
    }
    // sample()'s loop, each point's sum on its own.
    double octaveCount =
        std::isnan(octaves) ? 0.0 : std::clamp(octaves, 0.0, static_cast<double>(maxOctaves_));
    if (octaveCount <= 0.0) {
        for (int s = 0; s < count; ++s)
            out[s] = 0.0;
        return;
    }
    const int whole = static_cast<int>(octaveCount);
    const double fraction = octaveCount - whole;

    double sum[GROUP] = {0.0, 0.0, 0.0, 0.0};
    double weightSum = 0.0;
    double frequency = 1.0;
    const int used = fraction > 0.0 ? whole + 1 : whole;
    for (int i = 0; i < used; ++i) {
        const double weight = i < whole ? weights_[i] : weights_[i] * fraction;
        double x[GROUP], y[GROUP], n[GROUP];
        for (int s = 0; s < count; ++s) {
            x[s] = p[s].x * frequency + OCTAVE_SHIFT_X * i;
            y[s] = p[s].y * frequency + OCTAVE_SHIFT_Y * i;
        }
        gradientNoiseGroup(x, y, count, n);
        for (int s = 0; s < count; ++s)
            sum[s] += weight * n[s];
        weightSum += weight;
        frequency *= lacunarity_;
    }
    for (int s = 0; s < count; ++s) {
        double value = weightSum > 0.0 ? sum[s] / weightSum : 0.0;
        if (std::isnan(value))
            value = 0.0;
        out[s] = absolute ? std::min(std::fabs(value), 1.0) : std::clamp(value, -1.0, 1.0);
    }
}

double Noise::octave(int index, double x, double y) const {
    return gradientNoise(x + OCTAVE_SHIFT_X * index, y + OCTAVE_SHIFT_Y * index);
}

double Noise::octave(int index, double x, double y, double z) const {
    return gradientNoise(x + OCTAVE_SHIFT_X * index, y + OCTAVE_SHIFT_Y * index, z + OCTAVE_SHIFT_Z * index);
}

void Noise::octaveGroup(int index, const double* x, const double* y, const double* z, int count,
                        double* out) const {
    if (count > GROUP) {
        for (int first = 0; first < count; first += GROUP)
            octaveGroup(index, x + first, y + first, z + first, std::min(GROUP, count - first), out + first);
        return;
    }
    double sx[GROUP], sy[GROUP], sz[GROUP];
    for (int s = 0; s < count; ++s) {
        sx[s] = x[s] + OCTAVE_SHIFT_X * index;
        sy[s] = y[s] + OCTAVE_SHIFT_Y * index;
        sz[s] = z[s] + OCTAVE_SHIFT_Z * index;
    }
    gradientNoiseGroup(sx, sy, sz, count, out);
}

namespace testing {
void failNoiseCreate(bool fail) {
    failCreate.store(fail, std::memory_order_relaxed);
}
Int64 liveNoiseCount() {
    return liveCount.load(std::memory_order_relaxed);
}
} // namespace testing

} // namespace host
