/*
 * Implements the constant colour, image, noise and gradient shaders and registers them as plugins.
 * Settings live in the node's container; for all but the constant colour, prepare turns them into
 * members of the shader, on an update message or at the start of a render. Evaluation then only
 * reads those members, one sample at a time in evaluateSample or a block at a time in
 * handleMessage, and picks texture or sky coordinates from what the sample carries. Nothing here
 * locks, so prepare must not overlap evaluation of the same shader. Before a successful prepare
 * these shaders give a default Color.
 */
#include "host/masks/builtin_shaders.h"

#include "host/images/image_file.h"
#include "host/masks/sky_space.h"
#include "host/maths/portable_math.h"
#include "host/nodes/node.h"
#include "host/plugins/plugin_registry.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace host {

namespace {

constexpr Color WHITE{1.0, 1.0, 1.0};
constexpr double NOISE_H = 0.5; // with noisemask::LACUNARITY, the original octave weights
// Used both as the stored defaults and as prepare's fallbacks, so a container without these
// settings behaves like a fresh one.
constexpr double BAND_CENTER = 0.5;
constexpr double BAND_WIDTH = 0.5;

// The fractional part of a texture coordinate, which makes the image repeat; non-finite coordinates
// land on 0.
double wrapUnit(double x) {
    if (!std::isfinite(x))
        return 0.0;
    // Negative values wrap upwards: -0.25 gives 0.75. A tiny negative x such as -1e-20 rounds to
    // exactly 1.0, so callers must not count on a result below 1.
    return x - std::floor(x);
}

// Bilinear between pixel centres: pixel (i, j) has its centre at ((i + 0.5) / width, (j + 0.5) /
// height), row 0 on top; neighbours past an edge come from the opposite edge.
Color sampleBilinear(const RgbImage& image, double u, double v) {
    // The half pixel moves from texture edges to pixel centres. With a width of 4, u = 0 gives x =
    // -0.5, so x0 is -1 and fx 0.5: an even blend of columns 3 and 0 across the seam.
    const double x = wrapUnit(u) * image.width - 0.5;
    const double y = wrapUnit(v) * image.height - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    // x0 lies in -1..width, y0 in -1..height, so the conversions are safe.
    const auto wrapIndex = [](double index, int size) {
        // The remainder keeps the sign of the index, so -1 % 4 is -1 and needs size added to
        // become 3. The size must not be 0; evaluateSample turns empty images away first.
        const int i = static_cast<int>(index) % size;
        return i < 0 ? i + size : i;
    };
    const int left = wrapIndex(x0, image.width);
    const int right = (left + 1) % image.width;
    const int top = wrapIndex(y0, image.height);
    const int bottom = (top + 1) % image.height;
    const auto mix = [](const Color& a, const Color& b, double t) {
        return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
    };
    const Color upper = mix(image.at(left, top), image.at(right, top), fx);
    const Color lower = mix(image.at(left, bottom), image.at(right, bottom), fx);
    return mix(upper, lower, fy);
}

// Bilinear as above, for a panorama of the sky at the texture point of a unit direction: columns wrap
// round, and a row beyond the top or the bottom edge is the edge row (the one before it, and so on)
// half a turn round, as the sphere continues over its pole.
Color sampleBilinearOnSphere(const RgbImage& image, Vector3 direction) {
    // Same half-pixel shift as in sampleBilinear, but without wrapUnit.
    const double x = sky::uOf(direction) * image.width - 0.5;
    const double y = sky::vOf(direction) * image.height - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const int width = image.width;
    const int height = image.height;
    // x0 lies in -1..width, y0 in -1..height: every index below stays in range.
    const int left = (static_cast<int>(x0) + width) % width;
    const int right = (left + 1) % width;
    const auto at = [&](int column, int row) {
        // Mirrors the row over the pole: -1 becomes 0, and height becomes height - 1. The column
        // moves by half the width, so in an image 8 wide column 1 continues in column 5. An odd
        // width rounds that half down.
        if (row < 0 || row >= height) {
            row = row < 0 ? -1 - row : 2 * height - 1 - row;
            column = (column + width / 2) % width;
        }
        return image.at(column, row);
    };
    // Left unwrapped on purpose: `at` needs to see a row outside the image to know that the pole
    // was crossed. Wrapping it here would blend the top edge with the bottom one.
    const int top = static_cast<int>(y0);
    const auto mix = [](const Color& a, const Color& b, double t) {
        return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
    };
    const Color upper = mix(at(left, top), at(right, top), fx);
    const Color lower = mix(at(left, top + 1), at(right, top + 1), fx);
    return mix(upper, lower, fy);
}

bool registerBuiltin(Int32 id, const char* name, ShaderAllocator allocate) {
    // An id that is already taken counts as success, whichever plugin holds it, so a repeated call
    // leaves the existing record alone.
    if (findPlugin(id) != nullptr)
        return true;
    PluginRecord record;
    record.type = plugintype::SHADER;
    record.id = id;
    record.name = name;
    record.allocate = allocate;
    return registerPlugin(record);
}

} // namespace

// ---- color

ShaderData* ColorShader::allocate() {
    // With std::nothrow, running out of memory yields a null pointer instead of an exception; the
    // other allocators here do the same.
    return new (std::nothrow) ColorShader();
}

bool ColorShader::initDefaults(BaseShader* node) {
    node->data().setColor(colorshader::COLOR, WHITE);
    return true;
}

Color ColorShader::evaluateSample(BaseShader* node, SampleRecord&) {
    // A read of the container: concurrent readers are safe while nobody edits it.
    return node->data().getColor(colorshader::COLOR, WHITE);
}

bool ColorShader::handleMessage(BaseShader* node, Int32 type, void* data) {
    // A block reads the colour once.
    if ((type == msg::EVALUATE_SAMPLES || type == msg::EVALUATE_SKY_SAMPLES) && data != nullptr) {
        auto& block = *static_cast<SampleBlockRecord*>(data);
        const Color color = node->data().getColor(colorshader::COLOR, WHITE);
        for (Int32 i = 0; i < block.count; ++i)
            block.colors[i] = color;
        // Set once the colours are written. The noise shader leaves it alone when it has no noise
        // to evaluate, and the image shader does not answer sample blocks at all.
        block.evaluated = true;
    }
    return true;
}

// ---- image

ShaderData* ImageShader::allocate() {
    return new (std::nothrow) ImageShader();
}

bool ImageShader::initDefaults(BaseShader* node) {
    node->data().setString(imageshader::FILENAME, "");
    return true;
}

bool ImageShader::handleMessage(BaseShader* node, Int32 type, void*) {
    // An update with an empty path does not reach prepare, so pixels loaded earlier stay until
    // beginRender, which calls it whatever the path.
    if (type == msg::UPDATE && !node->data().getString(imageshader::FILENAME).empty())
        prepare(node);
    return true;
}

Int32 ImageShader::beginRender(BaseShader* node, const RenderInitRecord&) {
    return prepare(node);
}

Int32 ImageShader::prepare(BaseShader* node) {
    const std::string path = node->data().getString(imageshader::FILENAME);
    // Decoded once per path: a mask started by several layers, or rendered again, keeps its pixels.
    if (!attempted_ || path != path_) {
        attempted_ = true;
        path_ = path;
        if (path.empty()) {
            image_ = RgbImage{};
            error_ = "image shader: no image file given";
        } else {
            loadImage(path, image_, error_);
        }
    }
    // Judged by the pixels held, not by whether a load just ran, so while image_ is empty every
    // start reports the missing asset.
    return image_.empty() ? RENDER_START_ASSET_MISSING : 0;
}

Color ImageShader::evaluateSample(BaseShader*, SampleRecord& sample) {
    // Also protects the samplers, which take remainders by the image's width and height.
    if (image_.empty())
        return {};
    if (const std::optional<Vector3> direction = sky::directionOf(sample))
        return sampleBilinearOnSphere(image_, *direction);
    return sampleBilinear(image_, sample.p.x, sample.p.y);
}

// ---- noise

ShaderData* NoiseShader::allocate() {
    return new (std::nothrow) NoiseShader();
}

NoiseShader::~NoiseShader() {
    // noise_ is a raw pointer owned by this shader; it comes from Noise::create and goes back
    // through Noise::destroy.
    Noise::destroy(noise_);
}

bool NoiseShader::initDefaults(BaseShader* node) {
    SettingsContainer& data = node->data();
    // prepare takes its fallbacks from the same structure, so stored and missing settings agree.
    // The seed is not part of it and is 0 in both places.
    const NoiseMaskSettings defaults;
    data.setInt32(noiseshader::SEED, 0);
    data.setReal(noiseshader::SCALE, defaults.scale);
    data.setInt32(noiseshader::OCTAVES, defaults.octaves);
    data.setInt32(noiseshader::TYPE, defaults.type);
    data.setReal(noiseshader::CONTRAST, defaults.contrast);
    // Paired values occupy two consecutive ids, here the low level and then the high one; STRETCH
    // does the same, so the id after each is taken.
    data.setReal(noiseshader::LEVELS, defaults.low);
    data.setReal(noiseshader::LEVELS + 1, defaults.high);
    data.setReal(noiseshader::STRETCH, defaults.stretchU);
    data.setReal(noiseshader::STRETCH + 1, defaults.stretchV);
    data.setReal(noiseshader::ROTATE, defaults.rotate);
    data.setReal(noiseshader::LACUNARITY, defaults.lacunarity);
    data.setReal(noiseshader::GAIN, defaults.gain);
    data.setReal(noiseshader::WARP, defaults.warp);
    data.setReal(noiseshader::WARP_SCALE, defaults.warpScale);
    return true;
}

bool NoiseShader::handleMessage(BaseShader* node, Int32 type, void* data) {
    // The result is dropped here; beginRender runs prepare again and passes a failure on.
    if (type == msg::UPDATE)
        prepare(node);
    // The samples of a pixel share the noise's lookups: on the texture, or in sky space (the volume
    // positions) as evaluateSample takes them.
    if ((type == msg::EVALUATE_SAMPLES || type == msg::EVALUATE_SKY_SAMPLES) && noise_ != nullptr &&
        data != nullptr) {
        auto& block = *static_cast<SampleBlockRecord*>(data);
        // A sky message without volume positions falls back to the texture points.
        const bool inSky = type == msg::EVALUATE_SKY_SAMPLES && block.volumes != nullptr;
        for (Int32 first = 0; first < block.count; first += Noise::GROUP) {
            // The last group may be short: if GROUP were 8, a block of 20 samples would go as 8, 8
            // and 4. `value` has room for a full group, and only the first `count` entries are
            // read.
            const int count = static_cast<int>(std::min<Int32>(Noise::GROUP, block.count - first));
            double value[Noise::GROUP];
            if (inSky)
                pattern_.valuesInSky(*noise_, block.volumes + first, count, value);
            else
                pattern_.values(*noise_, block.points + first, count, value);
            for (int s = 0; s < count; ++s)
                block.colors[first + s] = ramp_ != nullptr ? calcGradientPixel(rampData_, value[s])
                                                           : Color{value[s], value[s], value[s]};
        }
        block.evaluated = true;
    }
    return true;
}

Int32 NoiseShader::beginRender(BaseShader* node, const RenderInitRecord&) {
    return prepare(node);
}

// Rebuilds the pattern and the ramp on each call, but the noise only when it has to. A failure
// returns at once, leaving the later steps undone.
Int32 NoiseShader::prepare(BaseShader* node) {
    const SettingsContainer& data = node->data();
    NoiseMaskSettings settings;
    settings.type = data.getInt32(noiseshader::TYPE, settings.type);
    settings.scale = data.getReal(noiseshader::SCALE, settings.scale);
    settings.octaves = data.getInt32(noiseshader::OCTAVES, settings.octaves);
    settings.lacunarity = data.getReal(noiseshader::LACUNARITY, settings.lacunarity);
    settings.gain = data.getReal(noiseshader::GAIN, settings.gain);
    settings.contrast = data.getReal(noiseshader::CONTRAST, settings.contrast);
    settings.low = data.getReal(noiseshader::LEVELS, settings.low);
    settings.high = data.getReal(noiseshader::LEVELS + 1, settings.high);
    settings.stretchU = data.getReal(noiseshader::STRETCH, settings.stretchU);
    settings.stretchV = data.getReal(noiseshader::STRETCH + 1, settings.stretchV);
    settings.rotate = data.getReal(noiseshader::ROTATE, settings.rotate);
    settings.warp = data.getReal(noiseshader::WARP, settings.warp);
    settings.warpScale = data.getReal(noiseshader::WARP_SCALE, settings.warpScale);
    pattern_ = NoiseMaskPattern(settings);

    const auto* ramp =
        dynamic_cast<const Gradient*>(data.getCustomData(noiseshader::GRADIENT, CUSTOMDATATYPE_GRADIENT));
    // A copy of its own, as the gradient shader keeps one.
    ramp_ = ramp != nullptr ? std::make_unique<Gradient>(*ramp) : nullptr;
    // Cleared along with the old ramp, so that it never describes a gradient that has been
    // replaced. ramp_ and rampData_ must change together.
    rampData_ = {};
    if (ramp_ != nullptr) {
        const std::optional<GradientRenderData> prepared = prepareRenderData(ramp_.get(), RenderInitRecord{});
        if (!prepared) {
            // Without the ramp, evaluation falls back to grey instead of using unprepared data.
            ramp_ = nullptr;
            return RENDER_START_OUT_OF_MEMORY;
        }
        rampData_ = *prepared;
    }

    const Int32 seed = data.getInt32(noiseshader::SEED, 0);
    // Taken from the pattern rather than from the container, so that the noise is set up for the
    // count the pattern works with.
    const Int32 octaves = pattern_.octaves();
    // Only the seed and the octave count shape the noise object; a new scale, contrast or ramp
    // keeps it. After a failed create noise_ is null, so the next call tries again even with the
    // same seed.
    if (noise_ == nullptr || seed != seed_ || octaves != octaves_) {
        Noise::destroy(noise_);
        noise_ = Noise::create(seed);
        if (noise_ == nullptr)
            return RENDER_START_OUT_OF_MEMORY;
        // The lacunarity here is the fixed constant; the node's own setting goes to the pattern
        // alone, which is why changing it needs no new noise.
        noise_->initFbm(octaves, noisemask::LACUNARITY, NOISE_H);
        seed_ = seed;
        octaves_ = octaves;
    }
    return 0;
}

Color NoiseShader::evaluateSample(BaseShader*, SampleRecord& sample) {
    if (noise_ == nullptr)
        return {};
    // Sky space takes the volume position as it is: a 3D point, unit on the sky sphere.
    const double value = sample.vd != nullptr ? pattern_.valueInSky(*noise_, sample.vd->p)
                                              : pattern_.value(*noise_, sample.p.x, sample.p.y);
    if (ramp_ != nullptr)
        return calcGradientPixel(rampData_, value);
    return {value, value, value};
}

// ---- gradient

ShaderData* GradientShader::allocate() {
    return new (std::nothrow) GradientShader();
}

bool GradientShader::initDefaults(BaseShader* node) {
    Gradient* gradient = Gradient::make();
    // If no gradient could be made, the node goes without one and still counts as initialised;
    // unless one is set later, it evaluates to a default Color.
    if (gradient != nullptr) {
        gradient->setSetting(GRADIENT_MODE, 0);
        gradient->insertKnot({Color{0.0, 0.0, 0.0}, 1.0, 0.0, 0.5, 0, interpolation::LINEAR});
        gradient->insertKnot({WHITE, 1.0, 1.0, 0.5, 1, interpolation::LINEAR});
        node->data().setCustomData(gradientshader::GRADIENT, *gradient);
        Gradient::release(gradient);
    }
    SettingsContainer& data = node->data();
    data.setInt32(gradientshader::AXIS, gradientshader::AXIS_V);
    data.setReal(gradientshader::CENTER, BAND_CENTER);
    data.setReal(gradientshader::CENTER + 1, BAND_CENTER);
    data.setReal(gradientshader::WIDTH, BAND_WIDTH);
    data.setReal(gradientshader::ROTATE, 0.0);
    return true;
}

bool GradientShader::handleMessage(BaseShader* node, Int32 type, void* data) {
    if (type == msg::UPDATE)
        prepare(node);
    // A block prepares the gradient's knots once for all its points.
    if ((type == msg::EVALUATE_SAMPLES || type == msg::EVALUATE_SKY_SAMPLES) && data != nullptr) {
        auto& block = *static_cast<SampleBlockRecord*>(data);
        const std::optional<GradientRenderData> prepared =
            gradient_ != nullptr ? prepareRenderData(gradient_.get(), RenderInitRecord{}) : std::nullopt;
        const bool inSky = type == msg::EVALUATE_SKY_SAMPLES && block.volumes != nullptr;
        // Both records are reused for the whole block. sample.vd points at the local `volume`, so
        // it must not be kept beyond this call, and it is reset on each pass.
        SampleRecord sample;
        VolumeData volume;
        for (Int32 s = 0; s < block.count; ++s) {
            sample.p = block.points[s];
            sample.vd = nullptr;
            if (inSky) {
                volume.p = block.volumes[s];
                sample.vd = &volume;
            }
            // When there is no gradient or its preparation fails, the block is filled with default
            // colours and still marked as evaluated, matching what evaluateSample returns.
            block.colors[s] = prepared ? calcGradientPixel(*prepared, position(sample)) : Color{};
        }
        block.evaluated = true;
    }
    return true;
}

Int32 GradientShader::beginRender(BaseShader* node, const RenderInitRecord&) {
    prepare(node);
    // Always a successful start: a missing gradient shows only in the colours.
    return 0;
}

void GradientShader::prepare(BaseShader* node) {
    const SettingsContainer& data = node->data();
    axis_ = data.getInt32(gradientshader::AXIS, gradientshader::AXIS_V);
    centerU_ = data.getReal(gradientshader::CENTER, BAND_CENTER);
    centerV_ = data.getReal(gradientshader::CENTER + 1, BAND_CENTER);
    width_ = data.getReal(gradientshader::WIDTH, BAND_WIDTH);
    const double rotate = data.getReal(gradientshader::ROTATE, 0.0);
    // The flat band uses the cosine and sine, the sky band the pole. Both come from the same
    // rotation, so they must be refreshed together.
    cos_ = math::cos(rotate);
    sin_ = math::sin(rotate);
    pole_ = sky::greatCirclePole(centerU_, centerV_, rotate);
    const auto* stored =
        dynamic_cast<const Gradient*>(data.getCustomData(gradientshader::GRADIENT, CUSTOMDATATYPE_GRADIENT));
    // A copy of its own, so edits to the container cannot pull the knots away from a running render.
    gradient_ = stored != nullptr ? std::make_unique<Gradient>(*stored) : nullptr;
}

Color GradientShader::evaluateSample(BaseShader*, SampleRecord& sample) {
    if (gradient_ == nullptr)
        return {};
    // Prepared anew for each sample and kept local, so this call changes no member. The block path
    // in handleMessage does it once for all samples.
    const std::optional<GradientRenderData> data = prepareRenderData(gradient_.get(), RenderInitRecord{});
    if (!data)
        return {};
    return calcGradientPixel(*data, position(sample));
}

double GradientShader::position(const SampleRecord& sample) const {
    if (const std::optional<Vector3> direction = sky::directionOf(sample))
        return skyPosition(*direction);
    return flatPosition(sample.p.x, sample.p.y);
}

double GradientShader::flatPosition(double u, double v) const {
    // An axis value that is neither AXIS_U nor AXIS_BAND is treated as AXIS_V, here and in
    // skyPosition.
    if (axis_ == gradientshader::AXIS_U)
        return u;
    if (axis_ == gradientshader::AXIS_BAND)
        return bandPosition(u, v);
    return v;
}

double GradientShader::bandPosition(double u, double v) const {
    // The distance from the centre line, which runs through the centre along (cos, sin).
    const double distance = std::fabs(cos_ * (v - centerV_) - sin_ * (u - centerU_));
    // The position is 0 on the line and 1 at half the width from it, on either side. With the
    // default centre and width and no rotation, v = 0.625 lies 0.125 away and gives 0.5; v = 1
    // gives 2, as nothing is clamped here. A negative width is handled like zero.
    if (width_ > 0.0)
        return 2.0 * distance / width_;
    return distance > 0.0 ? 1.0 : 0.0; // no width: only the line itself is at the centre
}

double GradientShader::skyPosition(Vector3 direction) const {
    if (axis_ == gradientshader::AXIS_U)
        return sky::uOf(direction);
    if (axis_ != gradientshader::AXIS_BAND)
        return sky::vOf(direction);
    // Half a turn is one unit, as v spans it from pole to pole.
    const double distance = sky::angleFromGreatCircle(direction, pole_) / 3.141592653589793;
    // The same scale as the flat band: an angle of an eighth of pi is a distance of 0.125, which a
    // width of 0.5 turns into 0.5.
    if (width_ > 0.0)
        return 2.0 * distance / width_;
    return distance > 0.0 ? 1.0 : 0.0;
}

// ---- registration

bool registerBuiltinShaders() {
    bool registered = registerBuiltin(shadertype::COLOR, "color", &ColorShader::allocate);
    // The call stands to the left of && so that it runs even after an earlier failure: one shader
    // that cannot register does not keep the others out, but the result is still false.
    registered = registerBuiltin(shadertype::IMAGE, "image", &ImageShader::allocate) && registered;
    registered = registerBuiltin(shadertype::NOISE, "noise", &NoiseShader::allocate) && registered;
    registered = registerBuiltin(shadertype::GRADIENT, "gradient", &GradientShader::allocate) && registered;
    return registered;
}

// The match is exact and case-sensitive, and 0 means an unknown name. The names repeat those given
// in registerBuiltinShaders, so both lists must be changed together.
Int32 builtinShaderTypeId(std::string_view name) {
    if (name == "color")
        return shadertype::COLOR;
    if (name == "image")
        return shadertype::IMAGE;
    if (name == "noise")
        return shadertype::NOISE;
    if (name == "gradient")
        return shadertype::GRADIENT;
    return 0;
}

} // namespace host
