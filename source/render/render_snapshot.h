#pragma once

#include "render/layers/layer_array.h"
#include "render/layers/layer_plan.h"
#include "render/layers/layer_resources.h"
#include "render/layers/layer_settings.h"
#include "render/render_layer.h"
#include "render/simd/gamma_lanes.h"
#include "render/simd/saturation_lanes.h"
#include "render/sky_sphere/sphere_store.h"
#include "render/star_field/cell_store.h"
#include "render/star_field/lanes/star_lanes.h"
#include "render/stars/stars_plan.h"

#include <host/core/types.h>
#include <host/nodes/document.h>
#include <host/nodes/gradient.h>
#include <host/nodes/render_records.h>
#include <host/plugins/shader.h>

#include <atomic>
#include <limits>
#include <vector>

namespace nightdust {

// Everything one render needs, copied from the settings container at render start. Written only by
// render start and render end; between them every render thread reads it at once, without locks.
struct RenderSnapshot {
    double aspect = 1.0;                // horizontal stretch of texture space
    bool skySphere = false;             // the texture maps the sky sphere (the aspect takes no part)
    double skyTurn = 0.0;               // on the sphere: the turn east about its pole, in [0, 1) of u
    host::Document* document = nullptr; // the document of the current render, may be null
    // The host's flag of a render it no longer wants, may be null: long loops give up when it is set.
    const std::atomic<bool>* cancelled = nullptr;
    // Stars below this magnitude are the host's to draw (RenderInitRecord), on the sky sphere only.
    double leftOutBelowMagnitude = -std::numeric_limits<double>::infinity();
    // The star layers, layer 0 then extra layers 1 to n, one index in each array: the settings as
    // read, what the render owns for them and their plans, each built from the ones before it. The
    // later arrays hold as many layers as could be stored (layerCount); a render start that could not
    // store them all answers out of memory.
    LayerArray<LayerSettings> settings;
    LayerArray<LayerResources> owned;
    LayerArray<LayerPlan> plans;
    Int32 aspectMode = 0;
    double aspectRatio = 0.0;
    const host::Gradient* backgroundGradient = nullptr; // not owned: the settings container holds it
    double gradeBrightness = 0.0;
    double gradeContrast = 0.0;
    double gradeSaturationFactor = 0.0; // (saturation + 1) cubed
    double gradeGamma = 0.0;
    double minValue = 0.0;
    double maxValue = 0.0;

    // The background gradient prepared once per render; when the preparation failed,
    // `backgroundReady` is false and every sample is black.
    host::GradientRenderData backgroundData;
    bool backgroundReady = false;
    // The background's colours at and beyond its ends, and the grading of a black sample: the colours
    // most samples end with.
    host::GradientEnds backgroundEnds;
    Color gradedBlack;
    // The star-field cells the layers' planned passes can reach: on the flat texture, or on the sky
    // sphere (only the one the render uses is filled).
    StarCellStore cells;
    SphereCellStore sphereCells;
    // The kernel that works out the stars of a layer's stored passes together (null for star by star),
    // and what it knows of each layer.
    lanes::StarLaneKernel starLanes = nullptr;
    std::vector<lanes::LaneLayer> laneLayers;
    // The sky sphere's star kernel (null for star by star).
    lanes::SphereLaneKernel sphereLanes = nullptr;
    // The kernel that raises a graded colour's three channels to the gamma together (null for one by
    // one, and for a gamma it does not take).
    lanes::GammaLaneKernel gammaLanes = nullptr;
    // The same for the channels of several colours at once (null whenever gammaLanes is).
    lanes::GammaGroupKernel gammaGroupLanes = nullptr;
    // The grading's saturation step on up to eight colours at once (null for one by one).
    lanes::SaturationLaneKernel saturationLanes = nullptr;

    // What each `stars` layer's samples share, and for every layer the index of its plan (-1: none).
    std::vector<stars::StarsPlan> starsPlans;
    std::vector<int> starsPlanOf;

    // Layer `index`'s `stars` plan, or null (another kind, or settings it cannot draw).
    const stars::StarsPlan* starsPlan(Int32 index) const {
        const int k = starsPlanOf[static_cast<std::size_t>(index)];
        return k < 0 ? nullptr : &starsPlans[static_cast<std::size_t>(k)];
    }
    Int32 layerCount() const { return static_cast<Int32>(plans.count()); }
    RenderLayer layer(Int32 index) const { return RenderLayer{settings[index], plans[index], owned[index]}; }
};

// Render start: reads the shader node's settings, creates the layers' sunspot noise, plans the render
// (planRender), starts the mask renders and writes the owning material's switch. Answers 0, or -100 when the
// record names no document or a layer could not be stored (after doing all of that).
Int32 beginRender(RenderSnapshot& snapshot, host::BaseShader& node, const host::RenderInitRecord& record);

// Works out at render start what no sample needs to repeat: the prepared gradients, each layer's plan
// (planLayer), the star-field cell store and the colours most samples end with. Plans the layers that
// have their resources (`owned`); needs the snapshot's other fields in place.
void planRender(RenderSnapshot& snapshot);

// Render end: one console line, then the mask renders are ended and the noise generators released.
void endRender(RenderSnapshot& snapshot);

// Releases the layers' noise generators, as a shader destroyed mid-render must. The masks are left
// alone: they may be gone already.
void releaseNoise(RenderSnapshot& snapshot);

// What the shader answers to the host's render-information request.
Int32 renderInfo();

} // namespace nightdust
