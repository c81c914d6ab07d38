#include "render/render_snapshot.h"

#include "nightdust_ids.h"
#include "render/grading/grading.h"
#include "render/layers/layer_reading.h"
#include "render/simd/lane_path.h"
#include "render/sky_sphere/sphere_geometry.h"
#include "render/star_field/lane_passes.h"
#include "render/star_population/settings_check.h"

#include <host/core/console.h>
#include <host/core/desc_id.h>
#include <host/nodes/node.h>

#include <cmath>
#include <limits>

namespace nightdust {

namespace {

// Ends every mask render a layer started and releases its noise generator. Render end does this, and
// so does a render start that was not preceded by one, so nothing leaks.
void releaseLayerResources(RenderSnapshot& snapshot) {
    for (Int64 i = 0; i < snapshot.owned.count(); ++i) {
        LayerResources& owned = snapshot.owned[i];
        if (host::BaseShader* mask = snapshot.settings[i].mask) {
            while (owned.maskStarts > 0) {
                mask->freeRender();
                --owned.maskStarts;
            }
        }
        if (owned.noise)
            host::Noise::destroy(owned.noise);
        owned.noise = nullptr;
    }
}

// One entry of resources for each layer read, with its sunspot noise; a layer whose entry cannot be
// stored is not drawn (render start then fails), and the noise made for it is released at once.
void startLayerResources(RenderSnapshot& snapshot) {
    snapshot.owned.clear();
    for (const LayerSettings& layer : snapshot.settings) {
        LayerResources owned;
        owned.noise = host::Noise::create(layer.sunspotsSeed);
        if (owned.noise)
            owned.noise->initFbm(10, 2.1, 0.5);
        if (!snapshot.owned.append(owned)) {
            host::Noise::destroy(owned.noise);
            break;
        }
    }
}

double aspectFor(const RenderSnapshot& snapshot) {
    if (snapshot.aspectMode != ASPECT_MODE_RENDER_SETTINGS)
        return snapshot.aspectRatio;
    if (snapshot.document) {
        if (const host::Node* settings = snapshot.document->activeRenderSettings())
            return settings->data().getReal(host::rendersettings::FILM_ASPECT, 0.0);
    }
    return 1.0;
}

void writeMaterialSwitch(const host::BaseShader& node, const host::SettingsContainer& container) {
    host::Node* owner = node.owner();
    if (!owner || owner->typeId() != MATERIAL_TYPE)
        return;
    const bool value = !container.getBool(MATERIAL_SWITCH, false);
    owner->setParameter(host::DescID::oneLevel(MATERIAL_SWITCH_TARGET, 0, 0), host::Value(value), 0);
}

} // namespace

void planRender(RenderSnapshot& snapshot) {
    // Gradients are prepared from a fresh record that names the render's document; the samples read the
    // prepared data. A failed preparation is kept as a flag so that the affected samples still turn
    // black.
    host::RenderInitRecord fresh;
    fresh.document = snapshot.document;

    const auto background = host::prepareRenderData(snapshot.backgroundGradient, fresh);
    snapshot.backgroundReady = background.has_value();
    snapshot.backgroundData = background.value_or(host::GradientRenderData{});
    snapshot.backgroundEnds = host::gradientEnds(snapshot.backgroundData);

    // Each layer's colour gradient is prepared once for the render; a failed preparation is kept as a
    // flag so that every pass that finds a star still turns black.
    snapshot.plans.clear();
    for (Int64 i = 0; i < snapshot.owned.count(); ++i) {
        const LayerSettings& layer = snapshot.settings[i];
        LayerResources& owned = snapshot.owned[i];
        const auto prepared = host::prepareRenderData(layer.gradient, fresh);
        owned.gradientReady = prepared.has_value();
        owned.gradientData = prepared.value_or(host::GradientRenderData{});
        if (!snapshot.plans.append(
                planLayer(layer, owned.gradientData, owned.gradientReady, snapshot.aspect)))
            break;
    }
    snapshot.starsPlans.clear();
    snapshot.starsPlanOf.assign(static_cast<std::size_t>(snapshot.layerCount()), -1);
    for (Int32 i = 0; i < snapshot.layerCount(); ++i) {
        const LayerSettings& layer = snapshot.settings[i];
        // Settings a population cannot be drawn from (a host that let them through) draw nothing.
        if (!layer.use || layer.mode != MODE_STARS || stars::checkPopulationSettings(layer.population))
            continue;
        snapshot.starsPlanOf[static_cast<std::size_t>(i)] = static_cast<int>(snapshot.starsPlans.size());
        snapshot.starsPlans.push_back(stars::makeStarsPlan(layer.population, layer.populationSeed,
                                                           layer.brightness, snapshot.skySphere));
        // Only the sky sphere's stars can be listed, so only they are left out.
        if (snapshot.skySphere)
            snapshot.starsPlans.back().leftOutBelowMagnitude = snapshot.leftOutBelowMagnitude;
    }
    snapshot.cells = snapshot.skySphere ? StarCellStore{} : buildCellStore(snapshot);
    snapshot.sphereCells = snapshot.skySphere ? buildSphereCellStore(snapshot) : SphereCellStore{};
    const lanes::LanePath path = lanes::chosenLanePath();
    snapshot.starLanes = lanes::laneKernel(path);
    snapshot.laneLayers = snapshot.starLanes ? buildLaneLayers(snapshot) : std::vector<lanes::LaneLayer>{};
    // With a kernel there is an entry for every layer, so that the sample path looks no further.
    if (snapshot.laneLayers.size() != static_cast<std::size_t>(snapshot.layerCount()))
        snapshot.starLanes = nullptr;
    snapshot.sphereLanes = snapshot.skySphere ? lanes::sphereLaneKernel(path) : nullptr;
    const double gamma = snapshot.gradeGamma;
    const bool gammaTaken = std::isfinite(gamma) && gamma != 0.0 && gamma != 1.0;
    snapshot.gammaLanes = gammaTaken ? lanes::gammaKernel(path) : nullptr;
    snapshot.gammaGroupLanes = snapshot.gammaLanes ? lanes::gammaGroupKernel(path) : nullptr;
    snapshot.saturationLanes = lanes::saturationKernel(path);
    snapshot.gradedBlack = gradeColor(snapshot, Color{});
}

Int32 beginRender(RenderSnapshot& snapshot, host::BaseShader& node, const host::RenderInitRecord& record) {
    releaseLayerResources(snapshot);

    snapshot.minValue = std::numeric_limits<double>::max();
    snapshot.maxValue = -std::numeric_limits<double>::max();

    const host::SettingsContainer& container = node.data();
    const bool allRead = readLayers(snapshot.settings, container, node.document(), &node);
    startLayerResources(snapshot);

    snapshot.aspectMode = container.getInt32(ASPECT_MODE, 0);
    snapshot.aspectRatio = container.getReal(ASPECT_RATIO, 0.0);
    snapshot.skySphere = container.getBool(SKY_SPHERE, false);
    // A turn in [0, 1): the turned u = 0 and u = 1 then round alike.
    snapshot.skyTurn = frac(container.getReal(SKY_ROTATION, 0.0) / sphere::TWO_PI);
    snapshot.backgroundGradient = static_cast<const host::Gradient*>(
        container.getCustomData(BACKGROUND_GRADIENT, host::CUSTOMDATATYPE_GRADIENT));
    snapshot.gradeBrightness = container.getReal(GRADE_BRIGHTNESS, 0.0);
    snapshot.gradeContrast = container.getReal(GRADE_CONTRAST, 0.0);
    const double t = container.getReal(GRADE_SATURATION, 0.0) + 1.0;
    snapshot.gradeSaturationFactor = (t * t) * t;
    snapshot.gradeGamma = container.getReal(GRADE_GAMMA, 0.0);
    snapshot.document = record.document;
    snapshot.cancelled = record.cancelled;
    snapshot.leftOutBelowMagnitude = record.leftOutBelowMagnitude;
    snapshot.aspect = aspectFor(snapshot);
    planRender(snapshot);
    // Each array holds at most the layers of the one before it.
    const bool allStored = allRead && snapshot.layerCount() == snapshot.settings.count();

    writeMaterialSwitch(node, container);

    // Every start is counted, whatever the mask answers, and ended at render end.
    for (Int64 i = 0; i < snapshot.owned.count(); ++i) {
        if (host::BaseShader* mask = snapshot.settings[i].mask) {
            mask->initRender(record);
            ++snapshot.owned[i].maskStarts;
        }
    }
    // A render that could not hold every layer would draw a sky without some of them: it fails as out
    // of memory instead, so that the host says so rather than show the wrong image.
    if (!allStored)
        return host::RENDER_START_OUT_OF_MEMORY;
    return snapshot.document ? 0 : -100;
}

void endRender(RenderSnapshot& snapshot) {
    host::consoleLine(host::formatReals("minval = @, maxval = @", {snapshot.minValue, snapshot.maxValue}),
                      host::output::STANDARD);
    releaseLayerResources(snapshot);
    // The stored cells are the render's alone; the layers stay, and without the store they work their
    // cells out.
    snapshot.cells = StarCellStore{};
    snapshot.sphereCells = SphereCellStore{};
}

void releaseNoise(RenderSnapshot& snapshot) {
    for (LayerResources& owned : snapshot.owned) {
        if (owned.noise)
            host::Noise::destroy(owned.noise);
        owned.noise = nullptr;
    }
}

Int32 renderInfo() {
    return host::RENDER_INFO_FLAG;
}

} // namespace nightdust
