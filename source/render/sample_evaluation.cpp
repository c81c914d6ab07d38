#include "sample_evaluation.h"

#include "grading.h"
#include "mask.h"
#include "nightdust_ids.h"
#include "single_star.h"
#include "star_field.h"
#include "star_field_passes.h"

#include <bit>
#include <cstdint>

namespace nightdust {

namespace {

Color starFieldLayer(const RenderSnapshot& snapshot, Int32 layer, Vector3 centred) {
    const LayerRecord& L = snapshot.layers[layer];
    const LayerPlan& plan = L.plan;
    Color sum;
    const auto addPass = [&](double zoom, double offset, bool lastPass, const CellBlock* block) {
        const Vector3 point{zoom * centred.x + offset, zoom * centred.y + offset, zoom * centred.z + offset};
        const Color pass = calcStarFieldPass(snapshot, point, layer, lastPass, block);
        sum = Color{sum.r + pass.r, sum.g + pass.g, sum.b + pass.b};
    };
    // An empty last pass adds an exact 0, which leaves the sum as it is (it is never -0).
    const Int32 count = plan.passCount;
    if (count <= PLANNED_PASSES) {
        const Int32 passes = plan.skipLastPass ? count - 1 : count;
        for (Int32 k = 0; k < passes; ++k)
            addPass(plan.passZoom[k], plan.passOffset[k], k == count - 1, &plan.cellBlocks[k]);
    } else {
        forEachStarFieldPass(L, [&](double, double zoom, double offset, bool lastPass) {
            if (!(lastPass && plan.skipLastPass))
                addPass(zoom, offset, lastPass, nullptr);
        });
    }
    return sum;
}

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
            sum = starFieldLayer(snapshot, i, centred);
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

} // namespace nightdust
