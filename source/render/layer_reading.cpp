/*
 * Turns a settings container's parameters into render-time records, layer 0 first and then the
 * extra layers in order. readLayers empties the array and hands readLayer the ids that
 * LayerIds::forLayer works out for each layer. readLayer raises scales to their minimum, converts
 * units, resolves the mask link, creates the noise and appends the finished record. From then on
 * the record in the array holds the noise, while its mask and gradient are only borrowed.
 */
#include "layer_reading.h"

#include "nightdust_ids.h"

#include <host/gradient.h>
#include <host/noise.h>
#include <host/shader.h>

#include <cmath>

namespace nightdust {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double MIN_SCALE = 0.01;

// Zero and negative scales become 0.01; a NaN fails the comparison and comes back unchanged.
double atLeastMinScale(double value) {
    return value < MIN_SCALE ? MIN_SCALE : value;
}

// A link that resolves to something other than a shader cannot be sampled, and a shader masking
// itself would start and sample itself without end: both count as no mask.
host::BaseShader* resolveMask(const host::SettingsContainer& container, Int32 id,
                              const host::Document* document, const host::Node* self) {
    host::Node* node = container.getLink(id, document, 0);
    if (!node || node == self)
        return nullptr;
    return dynamic_cast<host::BaseShader*>(node);
}

} // namespace

LayerIds LayerIds::forLayer(Int32 layer) {
    const auto id = [layer](Int32 layer0Id) { return layerParameterId(layer0Id, layer); };
    // The ids are matched by position, so this order has to follow the one LayerIds expects; two
    // swapped entries could still compile and read each other's parameter.
    return LayerIds{id(LAYER_USE),
                    id(LAYER_MODE),
                    id(LAYER_DENSITY),
                    id(LAYER_SEED),
                    id(LAYER_SCALE),
                    id(LAYER_NO_SIZE_VARIATION),
                    id(LAYER_MASK),
                    id(LAYER_ROTATE),
                    id(LAYER_STAR_SIZE),
                    id(LAYER_STAR_X),
                    id(LAYER_STAR_Y),
                    id(LAYER_SUNSPOTS_EXTENT),
                    id(LAYER_SUNSPOTS_SCALE),
                    id(LAYER_SUNSPOTS_SEED),
                    id(LAYER_COLOR_MODE),
                    id(LAYER_COLOR_GRADIENT),
                    id(LAYER_COLOR),
                    id(LAYER_BRIGHTNESS),
                    id(LAYER_SHOW_FLARES),
                    id(LAYER_FLARE_TYPE),
                    id(LAYER_FLARE_ROTATION),
                    id(LAYER_GLOW),
                    id(LAYER_FLARE_WIDTH),
                    id(LAYER_FLARE_LENGTH),
                    id(LAYER_HUE_SHIFT)};
}

// Runs two steps of a linear congruential generator, so the same seed gives the same offset. Seed
// 0 gives x1 = 69069 and x2 = 475628534, an offset of about (0.22148, 0.00003, 0).
Vector3 noiseOffsetForSeed(Int32 sunspotsSeed) {
    // Unsigned arithmetic wraps where the signed seed would overflow; the top bit is cleared after
    // each step.
    constexpr host::UInt32 MULTIPLIER = 69069u;
    constexpr host::UInt32 LOW_31_BITS = 0x7fffffffu;
    // (2^31 - 1) / 2^62, not quite 2^-31.
    constexpr double K = 2147483647.0 / 4611686018427387904.0;
    const host::UInt32 s = static_cast<host::UInt32>(sunspotsSeed);
    const host::UInt32 x1 = ((s + 1u) * MULTIPLIER) & LOW_31_BITS;
    const host::UInt32 x2 = ((x1 + 1u) * MULTIPLIER) & LOW_31_BITS;
    // The later draw goes to x and the earlier one to y; K keeps both below 1.
    return Vector3{static_cast<double>(x2) * K, static_cast<double>(x1) * K, 0.0};
}

void readLayer(LayerRecordArray& layers, const host::SettingsContainer& container, const LayerIds& ids,
               const host::Document* document, const host::Node* self) {
    LayerRecord record;
    record.use = container.getBool(ids.use, false);
    record.density = container.getReal(ids.density, 0.0);
    record.scale = atLeastMinScale(container.getReal(ids.scale, 0.0));
    record.rotate = container.getReal(ids.rotate, 0.0);
    record.showFlares = container.getInt32(ids.showFlares, 0);
    record.glow = container.getReal(ids.glow, 0.0);
    record.colorMode = container.getInt32(ids.colorMode, 0);
    record.starSize = container.getReal(ids.starSize, 0.0);
    record.mode = container.getInt32(ids.mode, 0);
    record.noSizeVariation = container.getBool(ids.noSizeVariation, false);
    record.starX = container.getReal(ids.starX, 0.0);
    record.starY = container.getReal(ids.starY, 0.0);
    record.brightness = container.getReal(ids.brightness, 0.0);
    record.mask = resolveMask(container, ids.mask, document, self);
    record.maskInitCount = 0;
    record.color = container.getColor(ids.color, Color{});
    record.seed = container.getReal(ids.seed, 0.0);
    record.sunspotsScale = atLeastMinScale(container.getReal(ids.sunspotsScale, 0.0));
    record.sunspotsExtent = container.getReal(ids.sunspotsExtent, 0.0);
    record.sunspotsSeed = container.getInt32(ids.sunspotsSeed, 0);
    record.flareRotation = container.getReal(ids.flareRotation, 0.0);
    record.flareType = container.getInt32(ids.flareType, 0);
    record.flareWidthComplement = 1.0 - container.getReal(ids.flareWidth, 0.0);
    record.flareLengthComplement = 1.0 - container.getReal(ids.flareLength, 0.0);
    // Radians become turns, the unit in which an HSV hue runs from 0 to 1: a shift of pi is stored
    // as 0.5.
    record.hueShift = container.getReal(ids.hueShift, 0.0) / TWO_PI;
    record.gradient = static_cast<const host::Gradient*>(
        container.getCustomData(ids.colorGradient, host::CUSTOMDATATYPE_GRADIENT));

    // Creation may give null, which then stays in the record, so the fractal setup is skipped.
    record.noise = host::Noise::create(record.sunspotsSeed);
    if (record.noise)
        record.noise->initFbm(10, 2.1, 0.5);
    record.noiseOffset = noiseOffsetForSeed(record.sunspotsSeed);

    // After a failed append no stored record holds the noise, so it is released here or it would
    // leak.
    if (!layers.append(record))
        host::Noise::destroy(record.noise);
}

void readLayers(LayerRecordArray& layers, const host::SettingsContainer& container,
                const host::Document* document, const host::Node* self) {
    // This only resets the count and destroys no noise, so noise held by earlier records must have
    // been released before the call.
    layers.clear();
    readLayer(layers, container, LayerIds::forLayer(0), document, self);
    if (container.getInt32(EXTRA_LAYER_COUNT, 0) < 1)
        return;
    // The count is read afresh after every layer. Layers beyond the last one whose ids fit in 32 bits
    // have no parameters to read.
    for (Int32 n = 1; n <= MAX_EXTRA_LAYER; ++n) {
        readLayer(layers, container, LayerIds::forLayer(n), document, self);
        // The test follows the read, so a count of 3 reads layers 1, 2 and 3 and, with layer 0,
        // leaves four records, provided every append succeeded.
        if (n >= container.getInt32(EXTRA_LAYER_COUNT, 0))
            break;
    }
}

} // namespace nightdust
