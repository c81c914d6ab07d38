/*
 * Turns what a settings container holds into LayerSettings records, in the units the sample math
 * uses. Each layer's data goes from the container through LayerValues into a local record, which
 * is appended once complete. Render start enters through readLayers, which begins with layer 0;
 * firstPopulationProblem reads the same population settings only to check them and stores nothing.
 * The records borrow their mask and gradient pointers, so a record must not be used after the node
 * or container behind them is gone.
 */
#include "render/layers/layer_reading.h"

#include "render/layers/layer_values.h"
#include "render/star_population/settings_check.h"

#include <nightdust/parameters.h>

#include <host/nodes/gradient.h>
#include <host/plugins/shader.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nightdust {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double MIN_SCALE = 0.01;

// A missing scale is read as 0 and comes out as 0.01, as does a negative one; 0.5 stays 0.5.
double atLeastMinScale(double value) {
    return value < MIN_SCALE ? MIN_SCALE : value;
}

// A link that resolves to something other than a shader cannot be sampled, and a shader masking
// itself would start and sample itself without end: both count as no mask.
host::BaseShader* resolveMask(host::Node* node, const host::Node* self) {
    if (!node || node == self)
        return nullptr;
    // The cast gives null for a node of another class, and beginRender starts no mask render for a
    // null mask.
    return dynamic_cast<host::BaseShader*>(node);
}

// Values are copied as they stand, without clamping: checkPopulationSettings judges them, both for
// firstPopulationProblem and in planRender. Sharing this one mapping keeps the settings checked
// and the settings drawn the same.
stars::StarPopulationSettings readPopulation(const LayerValues& values) {
    stars::StarPopulationSettings s;
    s.brightness.count = values.real(LAYER_STAR_COUNT);
    s.brightness.slope = values.real(LAYER_COUNT_SLOPE);
    s.brightness.brightMagnitude = values.real(LAYER_BRIGHT_MAGNITUDE);
    s.brightness.faintMagnitude = values.real(LAYER_FAINT_MAGNITUDE);
    s.temperatures.brightHotBias = values.real(LAYER_BRIGHT_HOT_BIAS);
    s.color.whitePoint = values.real(LAYER_WHITE_POINT);
    s.color.saturation = values.real(LAYER_STAR_SATURATION);
    s.pointSpread.coreWidth = values.real(LAYER_CORE_WIDTH);
    s.pointSpread.haloWidth = values.real(LAYER_HALO_WIDTH);
    s.pointSpread.haloShare = values.real(LAYER_HALO_SHARE);
    s.pointSpread.spikes.count = values.integer(LAYER_SPIKE_COUNT);
    s.pointSpread.spikes.angle = values.real(LAYER_SPIKE_ANGLE);
    s.pointSpread.spikes.lengthAtMagnitudeZero = values.real(LAYER_SPIKE_LENGTH);
    s.clusters.openCount = values.real(LAYER_OPEN_CLUSTERS);
    s.clusters.openMembers = values.real(LAYER_OPEN_MEMBERS);
    s.clusters.openRadius = values.real(LAYER_OPEN_RADIUS);
    s.clusters.globularCount = values.real(LAYER_GLOBULAR_CLUSTERS);
    s.clusters.globularMembers = values.real(LAYER_GLOBULAR_MEMBERS);
    s.clusters.globularRadius = values.real(LAYER_GLOBULAR_RADIUS);
    return s;
}

} // namespace

Vector3 noiseOffsetForSeed(Int32 sunspotsSeed) {
    // Unsigned arithmetic wraps where the signed seed would overflow; the top bit is cleared after
    // each step.
    constexpr host::UInt32 MULTIPLIER = 69069u;
    constexpr host::UInt32 LOW_31_BITS = 0x7fffffffu;
    // (2^31 - 1) / 2^62, not quite 2^-31.
    constexpr double K = 2147483647.0 / 4611686018427387904.0;
    const host::UInt32 s = static_cast<host::UInt32>(sunspotsSeed);
    // Two steps of one generator, the second giving x and the first y. Seed 0 gives x1 = 69069 and
    // x2 = 4770595830, which wraps and masks to 475628534: an offset of about (0.2215, 0.0000322,
    // 0). Seeds that differ only in their top bit share an offset.
    const host::UInt32 x1 = ((s + 1u) * MULTIPLIER) & LOW_31_BITS;
    const host::UInt32 x2 = ((x1 + 1u) * MULTIPLIER) & LOW_31_BITS;
    // x1 and x2 are below 2^31 and K is below 2^-31, so both products lie in [0, 1).
    return Vector3{static_cast<double>(x2) * K, static_cast<double>(x1) * K, 0.0};
}

bool readLayer(LayerArray<LayerSettings>& layers, const host::SettingsContainer& container, Int32 layer,
               const host::Document* document, const host::Node* self) {
    const LayerValues values = LayerValues::read(container, layer, document);
    LayerSettings settings;
    settings.use = values.flag(LAYER_USE);
    settings.density = values.real(LAYER_DENSITY);
    settings.scale = atLeastMinScale(values.real(LAYER_SCALE));
    settings.rotate = values.real(LAYER_ROTATE);
    settings.showFlares = values.integer(LAYER_SHOW_FLARES);
    settings.glow = values.real(LAYER_GLOW);
    settings.colorMode = values.integer(LAYER_COLOR_MODE);
    settings.starSize = values.real(LAYER_STAR_SIZE);
    settings.mode = values.integer(LAYER_MODE);
    settings.noSizeVariation = values.flag(LAYER_NO_SIZE_VARIATION);
    settings.starX = values.real(LAYER_STAR_X);
    settings.starY = values.real(LAYER_STAR_Y);
    settings.brightness = values.real(LAYER_BRIGHTNESS);
    settings.mask = resolveMask(values.link(LAYER_MASK), self);
    settings.color = values.color(LAYER_COLOR);
    settings.seed = values.real(LAYER_SEED);
    settings.sunspotsScale = atLeastMinScale(values.real(LAYER_SUNSPOTS_SCALE));
    settings.sunspotsExtent = values.real(LAYER_SUNSPOTS_EXTENT);
    settings.sunspotsSeed = values.integer(LAYER_SUNSPOTS_SEED);
    settings.flareRotation = values.real(LAYER_FLARE_ROTATION);
    settings.flareType = values.integer(LAYER_FLARE_TYPE);
    settings.flareWidthComplement = 1.0 - values.real(LAYER_FLARE_WIDTH);
    settings.flareLengthComplement = 1.0 - values.real(LAYER_FLARE_LENGTH);
    // Radians become turns without wrapping: pi gives 0.5, and 4 pi gives 2.
    settings.hueShift = values.real(LAYER_HUE_SHIFT) / TWO_PI;
    settings.gradient = values.gradient(LAYER_COLOR_GRADIENT);

    settings.noiseOffset = noiseOffsetForSeed(settings.sunspotsSeed);
    // Other modes keep the default population, which planRender does not look at for them.
    if (settings.mode == MODE_STARS) {
        settings.population = readPopulation(values);
        // The bits are taken, not the rounded value, so seeds 1.25 and 1.5 draw from different
        // population seeds, and so do 0.0 and -0.0.
        settings.populationSeed = std::bit_cast<std::uint64_t>(settings.seed);
    }
    return layers.append(settings);
}

host::SettingsProblem firstPopulationProblem(const host::SettingsContainer& container) {
    // The cap keeps every parameter id within 32 bits: a count of 50000000 is cut to 42949072.
    const Int32 count = std::min(container.getInt32(EXTRA_LAYER_COUNT, 0), MAX_EXTRA_LAYER);
    for (Int32 layer = 0; layer <= count; ++layer) {
        // The mode is looked up alone first, so a layer of another kind is passed over without
        // reading its whole parameter table.
        if (container.getInt32(layerParameterId(LAYER_MODE, layer), MODE_STAR_FIELD) != MODE_STARS)
            continue;
        // A population is made of numbers only, so no document is needed to resolve links.
        const LayerValues values = LayerValues::read(container, layer, nullptr);
        if (const auto problem = stars::checkPopulationSettings(readPopulation(values)))
            return host::SettingsProblem{layer, problem->key, problem->message};
    }
    return {};
}

bool readLayers(LayerArray<LayerSettings>& layers, const host::SettingsContainer& container,
                const host::Document* document, const host::Node* self) {
    layers.clear();
    // A layer that fails to append leaves no gap, so later entries would sit one index below their
    // layer number; beginRender answers out of memory whenever this function returns false.
    bool allStored = readLayer(layers, container, 0, document, self);
    if (container.getInt32(EXTRA_LAYER_COUNT, 0) < 1)
        return allStored;
    // The count is read afresh after every layer. Layers beyond the last one whose ids fit in 32 bits
    // have no parameters to read.
    for (Int32 n = 1; n <= MAX_EXTRA_LAYER; ++n) {
        // The call stands left of && so that it runs even after an earlier failure; the other way
        // round, the first dropped layer would end all further reading.
        allStored = readLayer(layers, container, n, document, self) && allStored;
        // Tested after the read, since the check above has already found at least one extra layer:
        // a count of 3 reads n = 1, 2 and 3, then stops.
        if (n >= container.getInt32(EXTRA_LAYER_COUNT, 0))
            break;
    }
    return allStored;
}

} // namespace nightdust
