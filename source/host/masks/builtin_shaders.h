#pragma once

// The standalone host's built-in shader types: a constant colour, an image file, the host noise and a
// host gradient. Each is a registered shader plug-in type, so allocShader(type id) makes one and a
// Nightdust layer can link it as its mask.

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/images/png_image.h"
#include "host/masks/noise_mask.h"
#include "host/maths/noise.h"
#include "host/nodes/gradient.h"
#include "host/plugins/shader.h"

#include <memory>
#include <string>
#include <string_view>

namespace host {

// Type ids of the built-in shaders.
namespace shadertype {
inline constexpr Int32 COLOR = 1062001;
inline constexpr Int32 IMAGE = 1062002;
inline constexpr Int32 NOISE = 1062003;
inline constexpr Int32 GRADIENT = 1062004;
} // namespace shadertype

// `color`: samples one colour everywhere.
namespace colorshader {
inline constexpr Int32 COLOR = 1000; // colour, default (1, 1, 1)
} // namespace colorshader

// `image`: a PNG, JPEG, OpenEXR or Radiance HDR file (see image_file.h), bilinear between pixel
// centres, wrapping in u and v; v = 0 is the top row. In sky space (sky_space.h) the image is a
// panorama of the sky, looked up at the direction's texture point, its filtering wrapping across
// u = 0/1 and over the poles (a row beyond the top or the bottom continues half a turn round).
namespace imageshader {
inline constexpr Int32 FILENAME = 1000; // string: the file's path, default empty
} // namespace imageshader

// `noise`: the host noise at (u · scale, v · scale) as a grey value 0.5 + 0.5 · n, n the signed
// fractal sum of `octaves` octaves (lacunarity 2.1, H 0.5). The settings from TYPE on shape it further
// (see noise_mask.h); at their defaults the value is that grey, bit for bit. In sky space the noise is
// of three dimensions, at the direction (NoiseMaskPattern::valueInSky).
namespace noiseshader {
inline constexpr Int32 SEED = 1000;       // int32, default 0
inline constexpr Int32 SCALE = 1001;      // real, default 4.0
inline constexpr Int32 OCTAVES = 1002;    // int32, default 6, used within 1..32
inline constexpr Int32 TYPE = 1003;       // int32: noisemask::TYPE_FBM, _TURBULENCE or _RIDGED, default fbm
inline constexpr Int32 CONTRAST = 1004;   // real, default 1: the value spread around 0.5
inline constexpr Int32 LEVELS = 1005;     // reals at LEVELS and LEVELS + 1: low 0 and high 1
inline constexpr Int32 GRADIENT = 1007;   // gradient: a colour ramp over the value; none (grey) by default
inline constexpr Int32 STRETCH = 1008;    // reals at STRETCH and STRETCH + 1: along u and v, default 1, 1
inline constexpr Int32 ROTATE = 1010;     // real, radians from +u towards +v, default 0
inline constexpr Int32 LACUNARITY = 1011; // real: frequency factor per octave, default 2.1
inline constexpr Int32 GAIN = 1012;       // real: weight factor per octave, default 2.1^-0.5
inline constexpr Int32 WARP = 1013;       // real: domain warping in features, default 0 (none)
inline constexpr Int32 WARP_SCALE = 1014; // real: the warp noise's relative frequency, default 1
} // namespace noiseshader

// `gradient`: a host gradient sampled at u, at v (clamped to [0, 1]), or across a band: at twice the
// distance from the band's centre line over its width, so position 1 is the band's edge. In sky space
// (sky_space.h) u is the direction's azimuth and v its elevation (the texture point it looks at), and
// the band's centre line is the great circle through the centre heading along `rotate` there; the
// distance is the angle from that circle and the width an arc, both with half a turn as one unit (a
// width of 0.5 is a band 90 degrees wide).
namespace gradientshader {
inline constexpr Int32 GRADIENT = 1000; // gradient, default black at 0 to white at 1, linear
inline constexpr Int32 AXIS = 1001;     // int32: AXIS_U, AXIS_V or AXIS_BAND, default AXIS_V
inline constexpr Int32 CENTER = 1002;   // reals at CENTER and CENTER + 1: a point of the band's centre line,
                                        // default (0.5, 0.5)
inline constexpr Int32 WIDTH = 1004;    // real: the band's width in texture units, default 0.5
inline constexpr Int32 ROTATE = 1005;   // real: the centre line's angle from +u towards +v, default 0
inline constexpr Int32 AXIS_U = 0;
inline constexpr Int32 AXIS_V = 1;
inline constexpr Int32 AXIS_BAND = 2;
} // namespace gradientshader

// The built-in shaders prepare what they sample (decoded image, noise generator, gradient copy) at
// render start and when their node receives msg::UPDATE, never while sampling; sampling only reads
// that prepared state, so all render threads may sample at once. Until prepared they sample black.

class HOST_API ColorShader final : public ShaderData {
public:
    static ShaderData* allocate();
    bool initDefaults(BaseShader* node) override;
    bool handleMessage(BaseShader* node, Int32 type, void* data) override;
    Color evaluateSample(BaseShader* node, SampleRecord& sample) override;
};

class HOST_API ImageShader final : public ShaderData {
public:
    static ShaderData* allocate();
    bool initDefaults(BaseShader* node) override;
    bool handleMessage(BaseShader* node, Int32 type, void* data) override;
    // Decodes the file when its path differs from the one decoded last; 0 when an image is ready,
    // RENDER_START_ASSET_MISSING when it cannot be loaded (error() says why).
    Int32 beginRender(BaseShader* node, const RenderInitRecord& record) override;
    Color evaluateSample(BaseShader* node, SampleRecord& sample) override;

    // Why the last load failed, naming the file; empty after a successful load.
    const std::string& error() const { return error_; }
    const RgbImage& image() const { return image_; }

private:
    Int32 prepare(BaseShader* node);

    bool attempted_ = false;
    std::string path_;
    std::string error_;
    RgbImage image_;
};

class HOST_API NoiseShader final : public ShaderData {
public:
    static ShaderData* allocate();
    ~NoiseShader() override;
    bool initDefaults(BaseShader* node) override;
    bool handleMessage(BaseShader* node, Int32 type, void* data) override;
    Int32 beginRender(BaseShader* node, const RenderInitRecord& record) override;
    Color evaluateSample(BaseShader* node, SampleRecord& sample) override;

private:
    Int32 prepare(BaseShader* node);

    Noise* noise_ = nullptr;
    Int32 seed_ = 0;
    Int32 octaves_ = 0;
    NoiseMaskPattern pattern_;
    std::unique_ptr<Gradient> ramp_; // null: grey
    GradientRenderData rampData_;
};

class HOST_API GradientShader final : public ShaderData {
public:
    static ShaderData* allocate();
    bool initDefaults(BaseShader* node) override;
    bool handleMessage(BaseShader* node, Int32 type, void* data) override;
    Int32 beginRender(BaseShader* node, const RenderInitRecord& record) override;
    Color evaluateSample(BaseShader* node, SampleRecord& sample) override;

private:
    void prepare(BaseShader* node);
    // Where a sample lies along the gradient: by its direction in sky space, else by its texture point.
    double position(const SampleRecord& sample) const;
    double flatPosition(double u, double v) const;
    double bandPosition(double u, double v) const;
    double skyPosition(Vector3 direction) const;

    std::unique_ptr<Gradient> gradient_;
    Int32 axis_ = gradientshader::AXIS_V;
    double centerU_ = 0.5;
    double centerV_ = 0.5;
    double width_ = 0.5;
    double cos_ = 1.0;
    double sin_ = 0.0;
    Vector3 pole_{0.0, 1.0, 0.0}; // the band's great circle in sky space
};

// Registers the four built-in shader types with the plug-in registry under the names "color",
// "image", "noise" and "gradient". Types already registered are left alone, so calling it again is
// harmless. False when a registration is refused.
HOST_API bool registerBuiltinShaders();

// The type id of a built-in shader by its name ("color", "image", "noise", "gradient"), or 0.
HOST_API Int32 builtinShaderTypeId(std::string_view name);

} // namespace host
