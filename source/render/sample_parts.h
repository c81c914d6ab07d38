#pragma once

#include "nightdust_ids.h"
#include "render/grading.h"
#include "render/mask.h"
#include "render/nebula.h"
#include "render/render_snapshot.h"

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

// Where a sample lies along the background's v.
inline double backgroundPosition(const host::SampleRecord& sample) {
    return (sample.p.y - 0.5) + 0.5;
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
        if (L.use && L.mode == MODE_DUST)
            through = through * dustTransmission(snapshot.layer(j), L.mask ? mask(j) : WHITE);
    }
    return through;
}

// One sample composed, not yet graded: the background along v (`background`), then every used layer in list
// order: a star field adds its stars (times its mask), a nebula its colour, dust multiplies all that came
// before by what it lets through; then the single stars over them, whatever their place in the list (a core
// covers all that lies beneath it), each dimmed by the dust listed after it. `starField(i)`, `mask(i)` and
// `singleStar(i, inCore)` give one layer's colour and mask in the sample's geometry, flat or on the sky
// sphere.
template <class StarField, class Mask, class SingleStar>
[[gnu::always_inline]] inline Color composeUngraded(const RenderSnapshot& snapshot, Color background,
                                                    StarField starField, Mask mask, SingleStar singleStar) {
    Color total = background;
    const Int32 layerCount = snapshot.layerCount();

    bool singleStars = false;
    bool dust = false;
    for (Int32 i = 0; i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        // Every used layer adds its sum, a zero one for other modes (which turns a -0 channel into +0).
        Color sum;
        if (L.mode == MODE_STAR_FIELD) {
            if (L.mask) {
                // Where the mask is 0 a bounded sum adds a zero, which leaves a total without a -0 as
                // it is: such a layer's stars are not looked at there.
                const Color m = mask(i);
                if (snapshot.plans[i].starSumBounded && isZero(m) && !hasNegativeZero(total))
                    continue;
                sum = starField(i);
                sum = Color{sum.r * m.r, sum.g * m.g, sum.b * m.b};
            } else {
                sum = starField(i);
            }
        } else if (L.mode == MODE_SINGLE_STAR) {
            singleStars = true;
        } else if (L.mode == MODE_NEBULA) {
            sum = nebulaColor(snapshot.layer(i), L.mask ? mask(i) : WHITE);
        } else if (L.mode == MODE_DUST) {
            dust = true;
            const double through = dustTransmission(snapshot.layer(i), L.mask ? mask(i) : WHITE);
            total = Color{total.r * through, total.g * through, total.b * through};
        }
        total = Color{total.r + sum.r, total.g + sum.g, total.b + sum.b};
    }

    for (Int32 i = 0; singleStars && i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use || L.mode != MODE_SINGLE_STAR)
            continue;
        bool inCore = false;
        Color q = singleStar(i, inCore);
        if (dust) {
            const double through = dustAfter(snapshot, i, mask);
            q = Color{q.r * through, q.g * through, q.b * through};
        }
        total = inCore ? q : Color{total.r + q.r, total.g + q.g, total.b + q.b};
    }
    return total;
}

// Most of a night sky is black: its grading was worked out at render start.
inline bool isBlack(Color total) {
    return isPositiveZero(total.r) && isPositiveZero(total.g) && isPositiveZero(total.b);
}

// One sample composed and graded.
template <class StarField, class Mask, class SingleStar>
[[gnu::always_inline]] inline Color composeSample(const RenderSnapshot& snapshot, host::SampleRecord& sample,
                                                  StarField starField, Mask mask, SingleStar singleStar) {
    const Color total = composeUngraded(snapshot, backgroundAt(snapshot, backgroundPosition(sample)),
                                        starField, mask, singleStar);
    if (isBlack(total))
        return snapshot.gradedBlack;
    return gradeColor(snapshot, total);
}

} // namespace nightdust::sampling
