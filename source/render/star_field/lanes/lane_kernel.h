#pragma once

// The star kernel, written once over the vector types of the including file: V (doubles) and I (cell
// indices), with (found by argument-dependent lookup) load, store, loadIndex, storeIndex, loadCells,
// sqrt, floor, abs, maxOf, minOf, maskedProduct, isNan, ordered, any, all, bitsOf, select, toIndex, + and
// - of indices, allEqual of indices, the comparisons <, <=, >, >=, !=, masks combined by &, and where
// V::PICKS_LANES, lanesOf. maxOf(a, b) is a > b ? a : b and minOf(a, b) is a < b ? a : b, as the vector
// units' max and min are; loadCells(cells, index, values) reads the stored cell index[lane] of each lane
// into values[CELL_HASH] to values[CELL_BLUE]; lanesOf(chunks, count, index) gives lane index[l] of the
// lanes of `count` chunks laid end to end in lane l.
//
// Every lane does what the scalar star path does to one star, operation for operation: only operations that
// IEEE arithmetic rounds exactly once (add, subtract, multiply, divide, square root), comparisons and
// selections, in the scalar path's order and grouping, so each lane has its bits.

#include "render/star_field/lanes/star_lanes.h"
#include "render/star_light/star_profile_constants.h"

#include <cstdint>

namespace nightdust::lanes::kernel {

// A product in which an exact zero wins over an unbounded factor: 0 where a × b is NaN but neither
// factor is. Such lanes are rare, so the fix is looked for only when a product is NaN.
template <class V> inline V zeroWinsProduct(V product, V a, V b) {
    const auto nan = isNan(product);
    if (!any(nan))
        return product;
    return select(nan & ordered(a, b), V(0.0), product);
}
template <class V> inline V zeroWinsProduct(V a, V b) {
    return zeroWinsProduct(a * b, a, b);
}

// One cross of streaks along the axes p = 0 and q = 0 of a frame, narrower as h grows, fading to 0
// at fade = 1. std::max(0.0, x) keeps 0 for x NaN or not above 0: maxOf(x, 0).
template <class V> inline V streakTerm(V p, V q, V h, V fade) {
    const V a = maxOf(V(1.0) - abs(((p * q) * h) * V(profile::STREAK_WIDTH_GAIN)), V(0.0));
    return maxOf(fade * (V(0.0) - a) + a, V(0.0));
}

// The brightness of the star at offset (x, y) from its centre.
template <class V> inline V starIntensity(const StarLaneConstants& layer, V x, V y, V flareWeight) {
    // The scalar path adds 0 * 0 to the sum of squares, which is +0 or more already (never -0): adding +0
    // leaves it as it is.
    const V d = sqrt(y * y + x * x);
    const V g = V(profile::CORE_COEFFICIENT) / d;

    // Glow halo outside the core (a NaN ratio counts as core, as in the scalar comparison).
    const V halo = g * V(layer.glow);
    V intensity = select(g < V(profile::CORE_THRESHOLD), halo * halo, g);
    if (!layer.flaresAdd)
        return intensity;

    const V h(layer.flareWidthComplement);
    const V fade = (V(layer.flareLengthComplement) * d) * V(profile::STREAK_LENGTH_GAIN);
    // From fade 1 on, the scalar path adds a streak term of +0 (times the flare weight) without working
    // the streaks out. Most stars lie that far from most samples.
    const auto faded = fade >= V(1.0);
    if (all(faded)) {
        // The intensity is never -0, so a term of +0 leaves it as it is; 0 times the flare weight may be
        // NaN or -0.
        if (!layer.flareWeighted)
            return intensity;
        const V none = V(0.0) * flareWeight;
        intensity = intensity + none;
        return layer.twoCrosses ? intensity + none : intensity;
    }
    const V c(layer.flareRotationCos);
    const V s(layer.flareRotationSin);
    // -x s + y c is y c - x s exactly: negation is exact and IEEE addition commutes.
    const V p = x * c + y * s;
    const V q = y * c - x * s;
    V u = streakTerm(p, q, h, fade);
    if (layer.singleStreak)
        u = select(abs(p) < V(profile::SINGLE_STREAK_HALF_WIDTH), u, V(0.0));
    V w(0.0);
    if (layer.twoCrosses) {
        const V cosQuarter(profile::COS_QUARTER_PI);
        const V sinQuarter(profile::SIN_QUARTER_PI);
        const V p2 = p * cosQuarter + q * sinQuarter;
        const V q2 = q * cosQuarter - p * sinQuarter;
        w = streakTerm(p2, q2, h, fade);
    }
    u = select(faded, V(0.0), u);
    w = select(faded, V(0.0), w);
    if (layer.flareWeighted) {
        u = u * flareWeight;
        w = w * flareWeight;
    }
    intensity = intensity + u;
    if (layer.twoCrosses)
        intensity = intensity + w;
    return intensity;
}

// Where each planned pass of a layer reads its stars for one sample.
template <class V, class I> struct PassPoints {
    static constexpr int CHUNKS = MAX_PASSES / V::WIDTH;
    V placeX[CHUNKS], placeY[CHUNKS], threshold[CHUNKS];
    I centre[CHUNKS], stride[CHUNKS];
    unsigned stored = 0;
};

// Each pass's point, cell and place in it, as the scalar path works them out. A pass whose cells are
// not stored reads the safe cell and its row, with a threshold no star exceeds.
template <class V, class I>
inline void passPoints(const LaneLayer& layer, double x, double y, PassPoints<V, I>& points) {
    constexpr int W = V::WIDTH;
    const int chunks = (layer.passes + W - 1) / W;
    unsigned stored = 0;
    for (int c = 0; c < chunks; ++c) {
        const int s = c * W;
        const V zoom = load<V>(layer.zoom + s);
        const V offset = load<V>(layer.offset + s);
        const V px = zoom * V(x) + offset;
        const V py = zoom * V(y) + offset;
        const V c0 = floor(px);
        const V r0 = floor(py);
        points.placeX[c] = (px - c0) - V(0.5);
        points.placeY[c] = (py - r0) - V(0.5);
        const V column = c0 - load<V>(layer.firstColumn + s);
        const V row = r0 - load<V>(layer.firstRow + s);
        const auto inside = (column >= V(1.0)) & (column <= load<V>(layer.lastColumn + s)) & (row >= V(1.0)) &
                            (row <= load<V>(layer.lastRow + s));
        // Whole numbers below 2^31: exact in any order.
        const V columns = load<V>(layer.columns + s);
        const V index = (load<V>(layer.start + s) + row * columns) + column;
        points.centre[c] = toIndex(select(inside, index, V(static_cast<double>(layer.safeCell))));
        points.stride[c] = toIndex(select(inside, columns, V(0.0)));
        points.threshold[c] = select(inside, load<V>(layer.threshold + s), V(2.0));
        stored |= bitsOf(inside) << s;
    }
    points.stored = stored & ((1u << layer.passes) - 1u);
}

// Whether two samples read the same cells in every pass (and so the same thresholds). Slots past the
// passes read the safe cell for every sample.
template <class V, class I>
inline bool sameCells(const PassPoints<V, I>& a, const PassPoints<V, I>& b, int passes) {
    constexpr int W = V::WIDTH;
    bool same = a.stored == b.stored;
    for (int c = 0; c < (passes + W - 1) / W; ++c)
        same = same & allEqual(a.centre[c], b.centre[c]);
    return same;
}

// Whether `shared` holds the cells the sample at `points` reads.
template <class V, class I>
inline bool holdsCells(const SharedCells& shared, const PassPoints<V, I>& points, int passes) {
    constexpr int W = V::WIDTH;
    if (!shared.filled)
        return false;
    bool same = shared.stored == points.stored;
    for (int c = 0; c < (passes + W - 1) / W; ++c)
        same = same & allEqual(loadIndex<I>(shared.centreCell + c * W), points.centre[c]);
    return same;
}

// The cells the sample at `points` reads, into `shared`: star n of every pass, its cell read and turned
// into lanes, and the pass's threshold. Each row of lanes overlaps the next one's start, which the next
// one then writes.
template <class V, class I>
inline void readCells(const LaneLayer& layer, const PassPoints<V, I>& points, const double* cells,
                      SharedCells& shared) {
    constexpr int W = V::WIDTH;
    const int count = layer.passes;
    const int chunks = (count + W - 1) / W;
    alignas(64) std::int64_t cell[LANE_CAPACITY];
    for (int n = 0; n < 9; ++n) {
        const int i = n / 3 - 1;
        const int j = n % 3 - 1;
        for (int c = 0; c < chunks; ++c) {
            const int lane = n * count + c * W;
            const I rowCentre = i < 0   ? points.centre[c] - points.stride[c]
                                : i > 0 ? points.centre[c] + points.stride[c]
                                        : points.centre[c];
            storeIndex(cell + lane, rowCentre + I(j));
            store(shared.threshold + lane, points.threshold[c]);
        }
    }
    const int laneCount = 8 * count + chunks * W;
    for (int n = 0; n < laneCount; n += W) {
        V value[CELL_VALUES];
        loadCells(cells, cell + n, value);
        for (int v = 0; v < CELL_VALUES; ++v)
            store(shared.value[v] + n, value[v]);
    }
    for (int c = 0; c < chunks; ++c)
        storeIndex(shared.centreCell + c * W, points.centre[c]);
    shared.stored = points.stored;
    shared.filled = true;
}

// What the stars of the passes add at S samples (and, where the vectors do not pick them in registers,
// the samples' places from the stars' centres), one lane a star, as `SharedCells` lays them out.
template <int S> struct StarColors {
    alignas(64) double x[S][LANE_CAPACITY];
    alignas(64) double y[S][LANE_CAPACITY];
    alignas(64) double red[S][LANE_CAPACITY];
    alignas(64) double green[S][LANE_CAPACITY];
    alignas(64) double blue[S][LANE_CAPACITY];
};

// What the stars of one vector's cells add at the sample's places (x, y) from their centres. A star
// its pass has not got, or (where colours are finite and not negative) one of weight 0, adds +0, which
// leaves the pass's sum (never -0) as it is.
template <class V, class M>
inline void starLight(const V value[CELL_VALUES], M above, V x, V y, const StarLaneConstants& layer,
                      double* redOut, double* greenOut, double* blueOut) {
    const V intensity = starIntensity(layer, x, y, value[CELL_FLARE_WEIGHT]);
    // maskedProduct(m, a, b) is m ? a × b : +0. A lane whose weight is NaN (0 times an unbounded factor,
    // which should be 0) either adds nothing or makes its colour NaN, so one look for a NaN among the
    // three colours finds every lane that needs a product in which zero wins; such lanes are rare.
    V weight = intensity * value[CELL_SIZE];
    auto adds = layer.zeroWeightAddsNothing ? above & (weight != V(0.0)) : above;
    V red = maskedProduct(adds, value[CELL_RED], weight);
    V green = maskedProduct(adds, value[CELL_GREEN], weight);
    V blue = maskedProduct(adds, value[CELL_BLUE], weight);
    if (any(isNan(red + green + blue))) {
        weight = zeroWinsProduct(weight, intensity, value[CELL_SIZE]);
        adds = layer.zeroWeightAddsNothing ? above & (weight != V(0.0)) : above;
        red = zeroWinsProduct(maskedProduct(adds, value[CELL_RED], weight), value[CELL_RED], weight);
        green = zeroWinsProduct(maskedProduct(adds, value[CELL_GREEN], weight), value[CELL_GREEN], weight);
        blue = zeroWinsProduct(maskedProduct(adds, value[CELL_BLUE], weight), value[CELL_BLUE], weight);
    }
    store(redOut, red);
    store(greenOut, green);
    store(blueOut, blue);
}

// The same for stars at the sample's places (x, y) from their centres on the flat texture.
template <class V>
inline void starsAt(const V value[CELL_VALUES], V threshold, const StarLaneConstants& layer, V sampleX,
                    V sampleY, double* redOut, double* greenOut, double* blueOut) {
    starLight(value, value[CELL_HASH] > threshold, sampleX - value[CELL_PLACE_X],
              sampleY - value[CELL_PLACE_Y], layer, redOut, greenOut, blueOut);
}

// What each star of `stars` adds at the sample looking along `direction` on the sky sphere, into
// red[n], green[n] and blue[n] for lane n: its place is the sample's on the plane touching the sphere at
// the star (sphere::tangentOffset, in cells), and a star behind the sample, or (for a layer that culls
// by reach) beyond `reach`, adds +0 as one its pass has not got.
template <class V>
inline void sphereStars(const StarLaneConstants& layer, const double direction[4], double reach, bool cull,
                        const SphereStars& stars, double* red, double* green, double* blue) {
    constexpr int W = V::WIDTH;
    const V pointCosLon(direction[0]), pointSinLon(direction[1]);
    const V pointCosLat(direction[2]), pointSinLat(direction[3]);
    for (int n = 0; n < stars.count; n += W) {
        // A star's place on the sphere is its direction: the places in its cell are not laid out.
        V value[CELL_VALUES];
        for (int v = 0; v < CELL_VALUES; ++v)
            value[v] = v == CELL_PLACE_X || v == CELL_PLACE_Y ? V(0.0) : load<V>(stars.value[v] + n);
        const V cosLon = load<V>(stars.direction[0] + n);
        const V sinLon = load<V>(stars.direction[1] + n);
        const V cosLat = load<V>(stars.direction[2] + n);
        const V sinLat = load<V>(stars.direction[3] + n);
        const V cosDelta = pointCosLon * cosLon + pointSinLon * sinLon;
        const V sinDelta = pointSinLon * cosLon - pointCosLon * sinLon;
        const V along = (pointCosLat * cosLat) * cosDelta + pointSinLat * sinLat;
        const V east = pointCosLat * sinDelta;
        const V north = pointSinLat * cosLat - (sinLat * pointCosLat) * cosDelta;
        const V cellsPerRadian = load<V>(stars.cellsPerRadian + n);
        const V x = (east / along) * cellsPerRadian;
        const V y = (north / along) * cellsPerRadian;
        auto lit = (value[CELL_HASH] > load<V>(stars.threshold + n)) & (along > V(0.0));
        // x and y are not NaN where the star is in front of a sample whose direction is known: the
        // sample path leaves the stored rows to samples of a finite place.
        if (cull)
            lit = lit & (abs(x) <= V(reach)) & (abs(y) <= V(reach));
        starLight(value, lit, x, y, layer, red + n, green + n, blue + n);
    }
}

// The passes of `layer` for S samples whose passes read the cells in `shared`.
template <class V, class I, int S>
inline void sharedPasses(const LaneLayer& layer, const PassPoints<V, I>* points, const SharedCells& shared,
                         PassColors* out) {
    constexpr int W = V::WIDTH;
    const int count = layer.passes;
    const int chunks = (count + W - 1) / W;

    // fx - j and fy - i as the scalar path forms them, for star n (row i, column j) of every pass: picked
    // from the samples' pass vectors in registers where one permute reaches every pass, else laid out in
    // memory (each row of lanes overlaps the next one's start, which the next one then writes).
    StarColors<S> lanes;
    if constexpr (!V::PICKS_LANES) {
        for (int n = 0; n < 9; ++n) {
            for (int c = 0; c < chunks; ++c) {
                const int lane = n * count + c * W;
                for (int s = 0; s < S; ++s) {
                    store(lanes.x[s] + lane, points[s].placeX[c] - V(static_cast<double>(n % 3 - 1)));
                    store(lanes.y[s] + lane, points[s].placeY[c] - V(static_cast<double>(n / 3 - 1)));
                }
            }
        }
    }
    const int laneCount = 8 * count + chunks * W;
    for (int n = 0; n < laneCount; n += W) {
        V value[CELL_VALUES];
        for (int v = 0; v < CELL_VALUES; ++v)
            value[v] = load<V>(shared.value[v] + n);
        const V threshold = load<V>(shared.threshold + n);
        if constexpr (V::PICKS_LANES) {
            const I pass = loadIndex<I>(layer.lanePass + n);
            const V column = load<V>(layer.laneColumn + n);
            const V row = load<V>(layer.laneRow + n);
            for (int s = 0; s < S; ++s)
                starsAt<V>(value, threshold, layer.stars, lanesOf(points[s].placeX, chunks, pass) - column,
                           lanesOf(points[s].placeY, chunks, pass) - row, lanes.red[s] + n,
                           lanes.green[s] + n, lanes.blue[s] + n);
        } else {
            for (int s = 0; s < S; ++s)
                starsAt<V>(value, threshold, layer.stars, load<V>(lanes.x[s] + n), load<V>(lanes.y[s] + n),
                           lanes.red[s] + n, lanes.green[s] + n, lanes.blue[s] + n);
        }
    }

    // Each pass's nine stars summed in order, clamped (std::min(1.0, std::max(0.0, sum))) and scaled.
    const V brightness(layer.stars.brightness);
    for (int s = 0; s < S; ++s) {
        for (int c = 0; c < chunks; ++c) {
            const int k = c * W;
            V red(0.0), green(0.0), blue(0.0);
            for (int n = 0; n < 9; ++n) {
                red = red + load<V>(lanes.red[s] + n * count + k);
                green = green + load<V>(lanes.green[s] + n * count + k);
                blue = blue + load<V>(lanes.blue[s] + n * count + k);
            }
            store(out[s].red + k, minOf(maxOf(red, V(0.0)), V(1.0)) * brightness);
            store(out[s].green + k, minOf(maxOf(green, V(0.0)), V(1.0)) * brightness);
            store(out[s].blue + k, minOf(maxOf(blue, V(0.0)), V(1.0)) * brightness);
        }
        out[s].stored = points[0].stored;
    }
}

// The passes of `layer` at the centred points (x[s], y[s]) of `samples` samples (1 to GROUP_SIZE),
// when they all read the same cells (the sub-samples of a pixel, most often), which are then read once,
// or not at all when `shared` holds them already. Cells `shared` does not hold are read only when the
// caller has found them filled (`cellsReady`).
template <class V, class I>
inline KernelAnswer passes(const LaneLayer& layer, const double* x, const double* y, int samples,
                           const double* cells, bool cellsReady, SharedCells& shared, PassColors* out) {
    PassPoints<V, I> points[GROUP_SIZE];
    for (int s = 0; s < samples; ++s) {
        passPoints(layer, x[s], y[s], points[s]);
        if (!sameCells(points[0], points[s], layer.passes))
            return KernelAnswer::SamplesDiffer;
    }
    if (!holdsCells(shared, points[0], layer.passes)) {
        if (!cellsReady)
            return KernelAnswer::CellsUnchecked;
        readCells(layer, points[0], cells, shared);
    }
    switch (samples) {
    case 4:
        sharedPasses<V, I, 4>(layer, points, shared, out);
        break;
    case 3:
        sharedPasses<V, I, 3>(layer, points, shared, out);
        break;
    case 2:
        sharedPasses<V, I, 2>(layer, points, shared, out);
        break;
    default:
        sharedPasses<V, I, 1>(layer, points, shared, out);
    }
    return KernelAnswer::Done;
}

} // namespace nightdust::lanes::kernel
