#pragma once

#include "layer_kind_table.h"
#include "nightdust_ids.h"
#include "render/gas/nebula.h"
#include "render/grading/grading.h"
#include "render/masks/mask.h"
#include "render/render_snapshot.h"
#include "render/stars/light_curve.h"

#include <bit>
#include <cstdint>

namespace nightdust::sampling {

// The background's colour at `position` along v.
inline Color backgroundAt(const RenderSnapshot& snapshot, double position) {
    const host::GradientEnds& ends = snapshot.backgroundEnds;
    if (position <= ends.lowEnd)
        return ends.low;
    if (position >= ends.highEnd)
        return ends.high;
    return host::calcGradientPixel(snapshot.backgroundData, position);
}

// Where a sample at texture point p lies along the background's v.
inline double backgroundPosition(Vector3 p) {
    return (p.y - 0.5) + 0.5;
}

// The background at the last few positions asked, for a block of samples: a pixel's sub-samples lie on a
// few rows, and the next pixel's on the same ones. Keyed by the position's bits, so every position gets
// its own colour.
class BackgroundRows {
public:
    Color at(const RenderSnapshot& snapshot, double position) {
        const auto key = std::bit_cast<std::uint64_t>(position);
        for (int k = 0; k < kept_; ++k)
            if (key_[k] == key)
                return color_[k];
        const Color color = backgroundAt(snapshot, position);
        key_[next_] = key;
        color_[next_] = color;
        next_ = (next_ + 1) % ROWS;
        kept_ = kept_ < ROWS ? kept_ + 1 : ROWS;
        return color;
    }

private:
    static constexpr int ROWS = 4;
    std::uint64_t key_[ROWS];
    Color color_[ROWS];
    int kept_ = 0;
    int next_ = 0;
};

inline constexpr Color WHITE{1.0, 1.0, 1.0};

inline bool isPositiveZero(double x) {
    return std::bit_cast<std::uint64_t>(x) == 0;
}

inline bool isZero(Color c) {
    return c.r == 0.0 && c.g == 0.0 && c.b == 0.0;
}

inline bool hasNegativeZero(Color c) {
    constexpr std::uint64_t NEGATIVE_ZERO = std::uint64_t{1} << 63;
    return std::bit_cast<std::uint64_t>(c.r) == NEGATIVE_ZERO ||
           std::bit_cast<std::uint64_t>(c.g) == NEGATIVE_ZERO ||
           std::bit_cast<std::uint64_t>(c.b) == NEGATIVE_ZERO;
}

// What the dust layers after layer `layer` let through of it: the product of their transmissions, 1
// when there are none. Their masks are sampled again: only a single star before a dust layer asks.
template <class Mask> inline double dustAfter(const RenderSnapshot& snapshot, Int32 layer, Mask& mask) {
    double through = 1.0;
    for (Int32 j = layer + 1; j < snapshot.layerCount(); ++j) {
        const LayerSettings& L = snapshot.settings[j];
        const LayerKind* kind = layerKind(L.mode);
        if (L.use && kind && kind->composes == Composition::Absorbs)
            through = through * dustTransmission(snapshot.layer(j), L.mask ? mask(j) : WHITE);
    }
    return through;
}

// A group of samples composed, not yet graded, layer by layer for the whole group, each sample as if
// alone: `total[s]` comes in as sample s's background along v and leaves as its colour. Then every used
// layer in list order: a star field adds its stars (times its mask), a nebula its colour, dust multiplies
// all that came before by what it lets through; then the single stars over them, whatever their place
// in the list (a core covers all that lies beneath it), each dimmed by the dust listed after it.
// `starField(i, s)`, `mask(i, s)` and `singleStar(i, s, inCore)` give layer i's colour and mask at sample
// s in the samples' geometry, flat or on the sky sphere; `light(i, s)` a layer's light, which enters
// through the inverse of the export's curve.
template <class StarField, class Mask, class SingleStar, class Light>
[[gnu::always_inline]] inline void composeGroup(const RenderSnapshot& snapshot, int samples, Color* total,
                                                StarField starField, Mask mask, SingleStar singleStar,
                                                Light light) {
    const auto plus = [](Color a, Color b) { return Color{a.r + b.r, a.g + b.g, a.b + b.b}; };
    const auto times = [](Color a, double k) { return Color{a.r * k, a.g * k, a.b * k}; };
    const Int32 layerCount = snapshot.layerCount();

    bool singleStars = false;
    bool dust = false;
    for (Int32 i = 0; i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        // Every used layer adds its sum, a zero one for other modes (which turns a -0 channel into +0).
        const LayerKind* kind = layerKind(L.mode);
        const Composition composes = kind ? kind->composes : Composition::Covers;
        if (composes == Composition::Adds && kind->drawsStars && L.mask) {
            const bool bounded = snapshot.plans[i].starSumBounded;
            for (int s = 0; s < samples; ++s) {
                // Where the mask is 0 a bounded sum adds a zero, which leaves a total without a -0 as
                // it is: such a layer's stars are not looked at there.
                const Color m = mask(i, s);
                if (bounded && isZero(m) && !hasNegativeZero(total[s]))
                    continue;
                const Color sum = starField(i, s);
                total[s] = plus(total[s], Color{sum.r * m.r, sum.g * m.g, sum.b * m.b});
            }
        } else if (composes == Composition::Adds && kind->drawsStars) {
            for (int s = 0; s < samples; ++s)
                total[s] = plus(total[s], starField(i, s));
        } else if (composes == Composition::Adds) {
            for (int s = 0; s < samples; ++s)
                total[s] = plus(total[s], nebulaColor(snapshot.layer(i), L.mask ? mask(i, s) : WHITE));
        } else if (composes == Composition::AddsLight) {
            for (int s = 0; s < samples; ++s)
                total[s] = stars::withLightAdded(total[s], light(i, s));
        } else if (composes == Composition::Absorbs) {
            dust = true;
            for (int s = 0; s < samples; ++s) {
                const double through = dustTransmission(snapshot.layer(i), L.mask ? mask(i, s) : WHITE);
                total[s] = plus(times(total[s], through), Color{});
            }
        } else {
            // A covering layer is drawn after all others; a mode outside the table draws nothing.
            singleStars = singleStars || kind;
            for (int s = 0; s < samples; ++s)
                total[s] = plus(total[s], Color{});
        }
    }

    for (Int32 i = 0; singleStars && i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        const LayerKind* kind = layerKind(L.mode);
        if (!L.use || !kind || kind->composes != Composition::Covers)
            continue;
        for (int s = 0; s < samples; ++s) {
            bool inCore = false;
            Color q = singleStar(i, s, inCore);
            if (dust) {
                const auto maskAt = [&](Int32 j) { return mask(j, s); };
                q = times(q, dustAfter(snapshot, i, maskAt));
            }
            total[s] = inCore ? q : plus(total[s], q);
        }
    }
}

// One sample composed, not yet graded, as a group of one.
template <class StarField, class Mask, class SingleStar, class Light>
[[gnu::always_inline]] inline Color composeUngraded(const RenderSnapshot& snapshot, Color background,
                                                    StarField starField, Mask mask, SingleStar singleStar,
                                                    Light light) {
    Color total = background;
    composeGroup(
        snapshot, 1, &total, [&](Int32 i, int) { return starField(i); },
        [&](Int32 i, int) { return mask(i); },
        [&](Int32 i, int, bool& inCore) { return singleStar(i, inCore); },
        [&](Int32 i, int) { return light(i); });
    return total;
}

// Most of a night sky is black: its grading was worked out at render start.
inline bool isBlack(Color total) {
    return isPositiveZero(total.r) && isPositiveZero(total.g) && isPositiveZero(total.b);
}

// One sample composed and graded.
template <class StarField, class Mask, class SingleStar, class Light>
[[gnu::always_inline]] inline Color composeSample(const RenderSnapshot& snapshot, host::SampleRecord& sample,
                                                  StarField starField, Mask mask, SingleStar singleStar,
                                                  Light light) {
    const Color total = composeUngraded(snapshot, backgroundAt(snapshot, backgroundPosition(sample.p)),
                                        starField, mask, singleStar, light);
    if (isBlack(total))
        return snapshot.gradedBlack;
    return gradeColor(snapshot, total);
}

} // namespace nightdust::sampling
