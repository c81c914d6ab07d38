/*
 * Builds a fixed list of small shader scenes and turns each into a hash of its pixels. A scene is
 * a name and a function that changes the settings of a freshly allocated shader, sometimes adding
 * nodes to its document or material. renderScene makes the document, lets the scene fill it,
 * starts the render, averages a grid of samples per pixel and feeds the exact doubles to the hash.
 * The settings must be complete before the render starts. Failures come back as text in the
 * result, not as exceptions from the scene.
 */
#include "reference_scenes.h"

#include <host/masks/builtin_shaders.h>
#include <host/nodes/gradient.h>
#include <host/nodes/node.h>
#include <host/resources/description.h>
#include <nightdust/parameters.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace nightdust;

namespace portability {

namespace {

// What a user does to get one more layer: press Add Layer, then the panel is asked for (that is where
// the new layer gets its first values).
Int32 addLayer(host::BaseShader& shader) {
    // The button press has to come before the description request, because the new layer's first
    // values are set during that request. Values written by a scene afterwards are therefore not
    // overwritten by them.
    host::DescriptionCommand command{host::DescID::oneLevel(ADD_LAYER, host::datatype::BUTTON)};
    shader.sendMessage(host::msg::DESCRIPTION_COMMAND, &command);
    host::Description description;
    Int32 flags = 0;
    shader.getDescription(description, flags);
    // The count after the addition doubles as the new layer's number: the first added layer gives
    // 1 if there was none, and callers pass that to extraLayerParameterId.
    return shader.data().getInt32(EXTRA_LAYER_COUNT);
}

host::Gradient gradient(std::initializer_list<host::GradientKnot> knots) {
    host::Gradient g;
    for (const host::GradientKnot& knot : knots)
        g.insertKnot(knot);
    return g;
}

// The material takes ownership, so the returned reference lasts as long as the scene's document
// keeps the node. An unregistered type throws, which renderScene turns into the result's error
// text.
host::BaseShader& addShader(host::Node& material, Int32 type) {
    std::unique_ptr<host::BaseShader> shader = host::allocShader(type);
    if (!shader)
        throw std::runtime_error("no shader of type " + std::to_string(type) + " is registered");
    return *static_cast<host::BaseShader*>(material.children().append(std::move(shader)));
}

// Changes nothing on purpose: its hash pins the default values of a new shader.
void newInstance(host::Document&, host::Node&, host::BaseShader&) {}

// The plain LAYER_ ids address the first layer. Further layers need their ids mapped through
// extraLayerParameterId.
void denseFieldWithGlowAndFlares(host::Document&, host::Node&, host::BaseShader& shader) {
    host::SettingsContainer& data = shader.data();
    data.setReal(LAYER_DENSITY, 3.5);
    data.setReal(LAYER_SCALE, 0.8);
    data.setReal(LAYER_GLOW, 0.3);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_ALWAYS);
    data.setInt32(LAYER_FLARE_TYPE, FLARE_TWO_CROSSES);
    data.setReal(LAYER_FLARE_ROTATION, 0.3);
    data.setReal(LAYER_FLARE_LENGTH, 0.6);
    data.setInt32(LAYER_COLOR_MODE, COLOR_MODE_SIZE_DEPENDENT);
    data.setReal(LAYER_HUE_SHIFT, 1.2);
}

void singleStarWithSunspots(host::Document&, host::Node&, host::BaseShader& shader) {
    host::SettingsContainer& data = shader.data();
    data.setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    data.setReal(LAYER_STAR_SIZE, 4.0);
    data.setReal(LAYER_STAR_X, 0.1);
    data.setReal(LAYER_STAR_Y, -0.05);
    data.setReal(LAYER_SUNSPOTS_EXTENT, 0.45);
    data.setReal(LAYER_SUNSPOTS_SCALE, 0.7);
    data.setReal(LAYER_GLOW, 0.5);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_ALWAYS);
    data.setInt32(LAYER_FLARE_TYPE, FLARE_ONE_CROSS);
    data.setReal(LAYER_HUE_SHIFT, 0.5);
    // The star occupies the first layer, so the field goes into an added one. The sky_sphere scene
    // has them the other way round.
    const Int32 field = addLayer(shader);
    data.setReal(extraLayerParameterId(LAYER_DENSITY, field), 1.6);
    data.setReal(extraLayerParameterId(LAYER_BRIGHTNESS, field), 0.7);
}

void gradedBackground(host::Document&, host::Node&, host::BaseShader& shader) {
    host::SettingsContainer& data = shader.data();
    // Each knot has a different interpolation, so smooth, linear and step all enter this one hash.
    data.setCustomData(BACKGROUND_GRADIENT,
                       gradient({{{0.02, 0.03, 0.12}, 1.0, 0.0, 0.3, 0, host::interpolation::SMOOTH},
                                 {{0.3, 0.15, 0.25}, 0.8, 0.7, 0.5, 1, host::interpolation::LINEAR},
                                 {{0.9, 0.5, 0.2}, 1.2, 1.0, 0.5, 2, host::interpolation::STEP}}));
    data.setReal(LAYER_DENSITY, 1.7);
    data.setBool(LAYER_NO_SIZE_VARIATION, true);
    data.setReal(LAYER_GLOW, 0.15);
    data.setReal(GRADE_CONTRAST, 0.3);
    data.setReal(GRADE_BRIGHTNESS, 0.05);
    data.setReal(GRADE_SATURATION, 0.4);
    data.setReal(GRADE_GAMMA, 0.8);
}

void noiseMaskedField(host::Document&, host::Node& material, host::BaseShader& shader) {
    host::BaseShader& noise = addShader(material, host::shadertype::NOISE);
    noise.data().setInt32(host::noiseshader::SEED, 7);
    noise.data().setReal(host::noiseshader::SCALE, 3.0);
    noise.data().setInt32(host::noiseshader::OCTAVES, 5);
    host::SettingsContainer& data = shader.data();
    data.setReal(LAYER_DENSITY, 2.5);
    data.setReal(LAYER_SCALE, 0.6);
    // The link points at a node the material owns, next to the shader being rendered, so both live
    // until renderScene's document is destroyed.
    data.setLink(LAYER_MASK, &noise);
    data.setReal(LAYER_ROTATE, 0.6);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_SIZE_DEPENDENT);
}

// A field lit through another Nightdust: one big soft star as a spotlight.
void nestedNightdustMask(host::Document&, host::Node& material, host::BaseShader& shader) {
    // Both shaders use the same parameter ids but have separate containers: making the spotlight a
    // single star leaves the field's mode alone. renderScene starts and samples only the outer
    // shader.
    host::BaseShader& spotlight = addShader(material, SHADER_PLUGIN_ID);
    spotlight.data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    spotlight.data().setReal(LAYER_STAR_SIZE, 6.0);
    spotlight.data().setReal(LAYER_GLOW, 1.0);
    spotlight.data().setColor(LAYER_COLOR, {1.0, 1.0, 1.0});
    host::SettingsContainer& data = shader.data();
    data.setReal(LAYER_DENSITY, 4.0);
    data.setLink(LAYER_MASK, &spotlight);
}

void skySphere(host::Document&, host::Node&, host::BaseShader& shader) {
    host::SettingsContainer& data = shader.data();
    data.setBool(SKY_SPHERE, true);
    data.setReal(LAYER_DENSITY, 2.2);
    data.setReal(LAYER_GLOW, 0.2);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_SIZE_DEPENDENT);
    const Int32 star = addLayer(shader);
    data.setInt32(extraLayerParameterId(LAYER_MODE, star), MODE_SINGLE_STAR);
    data.setReal(extraLayerParameterId(LAYER_STAR_SIZE, star), 3.0);
    data.setReal(extraLayerParameterId(LAYER_STAR_Y, star), -0.42);
    data.setReal(extraLayerParameterId(LAYER_SUNSPOTS_EXTENT, star), 0.3);
}

// The horizontal stretch taken from the render settings' film aspect.
void filmAspect(host::Document& document, host::Node&, host::BaseShader& shader) {
    // The aspect lives in the document and not in the shader, which is why renderScene hands this
    // same document to the render start.
    document.addRenderSettings()->data().setReal(host::rendersettings::FILM_ASPECT, 2.0);
    host::SettingsContainer& data = shader.data();
    data.setInt32(ASPECT_MODE, ASPECT_MODE_RENDER_SETTINGS);
    data.setReal(LAYER_DENSITY, 1.3);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_ALWAYS);
    data.setInt32(LAYER_FLARE_TYPE, FLARE_SINGLE);
}

// A dense star population on the sky sphere with wide images, spikes and many clusters: the stars'
// hash, brightness law, colour table, image, the cells of the sphere and the curve their light enters
// by, sampled without footprints.
void starPopulations(host::Document&, host::Node&, host::BaseShader& shader) {
    host::SettingsContainer& data = shader.data();
    data.setBool(SKY_SPHERE, true);
    data.setInt32(LAYER_MODE, MODE_STARS);
    data.setReal(LAYER_STAR_COUNT, 60000.0);
    data.setReal(LAYER_CORE_WIDTH, 2.0);
    data.setInt32(LAYER_SPIKE_COUNT, SPIKES_FOUR);
    data.setReal(LAYER_OPEN_CLUSTERS, 200.0);
    data.setReal(LAYER_GLOBULAR_CLUSTERS, 40.0);
}

// FNV-1a, 64 bits, over bytes.
class Fnv1a {
public:
    void add(const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // The exclusive or comes before the multiplication, as FNV-1a demands. The unsigned
            // product wraps modulo 2^64, which is well defined.
            hash_ ^= static_cast<const unsigned char*>(bytes)[i];
            hash_ *= 0x100000001b3ull;
        }
    }
    // Any NaN counts as one value: which NaN an invalid operation yields depends on how the compiler
    // orders operands, not on the scene.
    void add(double value) {
        std::uint64_t bits = 0x7ff8000000000000ull;
        if (!std::isnan(value))
            std::memcpy(&bits, &value, sizeof bits);
        // Bytes go in from the lowest up by shifting, so the machine's byte order has no say. For
        // 1.0, bits 0x3ff0000000000000, that is six zero bytes, then 0xf0, then 0x3f.
        for (int i = 0; i < 8; ++i) {
            const unsigned char byte = static_cast<unsigned char>(bits >> (8 * i));
            add(&byte, 1);
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    // A start other than zero matters: from zero, leading zero bytes would leave the hash at zero,
    // however many there were.
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

} // namespace

// Built on the first call, so test registration can use it during static initialisation. The names
// are keys in the reference file and are read back up to the first space, so they must be unique,
// free of spaces and stable.
const std::vector<ReferenceScene>& referenceScenes() {
    static const std::vector<ReferenceScene> scenes = {
        {"new_instance", newInstance},
        {"dense_field_glow_flares", denseFieldWithGlowAndFlares},
        {"single_star_sunspots", singleStarWithSunspots},
        {"graded_background", gradedBackground},
        {"noise_mask", noiseMaskedField},
        {"nested_nightdust_mask", nestedNightdustMask},
        {"sky_sphere", skySphere},
        {"film_aspect", filmAspect},
        {"star_populations", starPopulations},
    };
    return scenes;
}

RenderedScene renderScene(const ReferenceScene& scene) {
    RenderedScene result;
    host::Document document;
    host::Node* material = document.addMaterial();
    std::unique_ptr<host::BaseShader> created = host::allocShader(SHADER_PLUGIN_ID);
    if (!created) {
        result.error = "no shader with the plug-in's id is registered";
        return result;
    }
    // Ownership moves to the material here; the plain pointer stays usable while the document
    // lives.
    auto* shader = static_cast<host::BaseShader*>(material->children().append(std::move(created)));
    try {
        scene.build(document, *material, *shader);
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }

    host::RenderInitRecord init;
    init.document = &document;
    // Zero means the render started. Any other answer ends the scene with an error and no hash.
    if (const Int32 started = shader->initRender(init); started != 0) {
        result.error = "render start answered " + std::to_string(started);
        return result;
    }
    Fnv1a hash;
    const int n = HASH_SAMPLES_PER_SIDE;
    for (int y = 0; y < HASH_HEIGHT; ++y) {
        for (int x = 0; x < HASH_WIDTH; ++x) {
            host::Color sum;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    host::SampleRecord record;
                    // Samples sit at the centres of an n by n grid inside the pixel: n = 2 would
                    // give offsets 0.25 and 0.75. Coordinates thus stay strictly between 0 and 1.
                    record.p = {(x + (i + 0.5) / n) / HASH_WIDTH, (y + (j + 0.5) / n) / HASH_HEIGHT, 0.0};
                    const host::Color c = shader->sample(record);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            // The doubles are hashed unrounded, so one changed last bit in one channel changes the
            // result. Even the order of the sums counts, since floating-point addition is not
            // associative.
            const host::Color pixel{sum.r / (n * n), sum.g / (n * n), sum.b / (n * n)};
            hash.add(pixel.r);
            hash.add(pixel.g);
            hash.add(pixel.b);
            // Negative zero counts as unlit here though its bits hash differently from zero; a NaN
            // counts as lit.
            if (pixel.r != 0.0 || pixel.g != 0.0 || pixel.b != 0.0)
                ++result.litPixels;
        }
    }
    // Ends the render only after the last sample, pairing with the successful start above.
    shader->freeRender();
    result.hash = hash.value();
    return result;
}

} // namespace portability
