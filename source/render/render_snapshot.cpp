#include "render_snapshot.h"

#include "grading.h"
#include "layer_reading.h"
#include "nightdust_ids.h"

#include <host/console.h>
#include <host/desc_id.h>
#include <host/node.h>

#include <limits>

namespace nightdust {

namespace {

// Ends every mask render a record started and releases its noise generator. Render end does this, and
// so does a render start that was not preceded by one, so nothing leaks.
void releaseLayerResources(LayerRecordArray& layers) {
    for (LayerRecord& record : layers) {
        if (record.mask) {
            while (record.maskInitCount > 0) {
                record.mask->freeRender();
                --record.maskInitCount;
            }
        }
        if (record.noise)
            host::Noise::destroy(record.noise);
        record.noise = nullptr;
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

    for (LayerRecord& record : snapshot.layers)
        planLayer(record, fresh, snapshot.aspect);
    buildCellBlocks(snapshot);
    snapshot.gradedBlack = gradeColor(snapshot, Color{});
}

Int32 beginRender(RenderSnapshot& snapshot, host::BaseShader& node, const host::RenderInitRecord& record) {
    releaseLayerResources(snapshot.layers);

    snapshot.minValue = std::numeric_limits<double>::max();
    snapshot.maxValue = -std::numeric_limits<double>::max();

    const host::SettingsContainer& container = node.data();
    readLayers(snapshot.layers, container, node.document(), &node);

    snapshot.aspectMode = container.getInt32(ASPECT_MODE, 0);
    snapshot.aspectRatio = container.getReal(ASPECT_RATIO, 0.0);
    snapshot.backgroundGradient = static_cast<const host::Gradient*>(
        container.getCustomData(BACKGROUND_GRADIENT, host::CUSTOMDATATYPE_GRADIENT));
    snapshot.gradeBrightness = container.getReal(GRADE_BRIGHTNESS, 0.0);
    snapshot.gradeContrast = container.getReal(GRADE_CONTRAST, 0.0);
    const double t = container.getReal(GRADE_SATURATION, 0.0) + 1.0;
    snapshot.gradeSaturationFactor = (t * t) * t;
    snapshot.gradeGamma = container.getReal(GRADE_GAMMA, 0.0);
    snapshot.document = record.document;
    snapshot.aspect = aspectFor(snapshot);
    planRender(snapshot);

    writeMaterialSwitch(node, container);

    // Every start is counted, whatever the mask answers, and ended at render end.
    for (LayerRecord& layer : snapshot.layers) {
        if (layer.mask) {
            layer.mask->initRender(record);
            ++layer.maskInitCount;
        }
    }
    return snapshot.document ? 0 : -100;
}

void endRender(RenderSnapshot& snapshot) {
    host::consoleLine(host::formatReals("minval = @, maxval = @", {snapshot.minValue, snapshot.maxValue}),
                      host::output::STANDARD);
    releaseLayerResources(snapshot.layers);
    // The stored cells are the render's alone; the records stay, and without their blocks they work
    // their cells out.
    for (LayerRecord& record : snapshot.layers)
        record.plan.cellBlocks = {};
    std::vector<StarCell>().swap(snapshot.starCells);
    std::vector<LitArea>().swap(snapshot.litAreas);
}

Int32 renderInfo() {
    return host::RENDER_INFO_FLAG;
}

} // namespace nightdust
