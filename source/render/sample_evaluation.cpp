#include "sample_evaluation.h"

#include "grading.h"
#include "mask.h"
#include "nightdust_ids.h"
#include "nightdust_shader.h"
#include "single_star.h"
#include "star_field_pass.h"

#include <bit>
#include <cstdint>

namespace nightdust {

namespace {

Color backgroundAt(const RenderSnapshot& snapshot, double position) {
    const host::GradientEnds& ends = snapshot.backgroundEnds;
    if (position <= ends.lowEnd)
        return ends.low;
    if (position >= ends.highEnd)
        return ends.high;
    return host::calcGradientPixel(snapshot.backgroundData, position);
}

bool isPositiveZero(double x) {
    return std::bit_cast<std::uint64_t>(x) == 0;
}

} // namespace

Color evaluateSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    // The background gradient was prepared once for the render (from a fresh record naming the
    // render's document); a failed preparation makes every sample black and ungraded. A null background
    // gradient prepares to empty render data, which samples black: the sample is still graded.
    if (!snapshot.backgroundReady)
        return Color{};
    // Colours and gradients are used as stored, also in linear workflow.
    const double u = sample.p.x;
    const double v = sample.p.y;
    const double w = sample.p.z;
    Color total = backgroundAt(snapshot, (v - 0.5) + 0.5);

    const Vector3 centred{(u - 0.5) * snapshot.aspect, -(v - 0.5), w};
    const LayerRecordArray& layers = snapshot.layers;
    const Int32 layerCount = static_cast<Int32>(layers.count());

    bool singleStars = false;
    for (Int32 i = 0; i < layerCount; ++i) {
        const LayerRecord& L = layers[i];
        if (!L.use)
            continue;
        // Every used layer adds its sum, a zero one for other modes (which turns a -0 channel into +0).
        Color sum;
        if (L.mode == MODE_STAR_FIELD) {
            sum = starFieldLayerSum(snapshot, i, centred);
            if (L.mask) {
                const Color m = sampleMask(L, sample);
                sum = Color{sum.r * m.r, sum.g * m.g, sum.b * m.b};
            }
        } else if (L.mode == MODE_SINGLE_STAR) {
            singleStars = true;
        }
        total = Color{total.r + sum.r, total.g + sum.g, total.b + sum.b};
    }

    // Single stars come after every star field, whatever their place in the list; a core covers all
    // that lies beneath it.
    for (Int32 i = 0; singleStars && i < layerCount; ++i) {
        const LayerRecord& L = layers[i];
        if (!L.use || L.mode != MODE_SINGLE_STAR)
            continue;
        bool inCore = false;
        const Color q = calcSingleStar(snapshot, centred, i, inCore);
        total = inCore ? q : Color{total.r + q.r, total.g + q.g, total.b + q.b};
    }

    // Most of a night sky is black: its grading was worked out at render start.
    if (isPositiveZero(total.r) && isPositiveZero(total.g) && isPositiveZero(total.b))
        return snapshot.gradedBlack;
    return gradeColor(snapshot, total);
}

// Here, so that the sample path is one call from the host's shader node on.
Color StarShader::evaluateSample(BaseShader*, SampleRecord& sample) {
    return nightdust::evaluateSample(snapshot_, sample);
}

} // namespace nightdust
