#pragma once

#include "host/core/types.h"

#include <atomic>
#include <limits>
#include <string>

namespace host {

class Document;

// What the host hands to a shader's render start. A fresh record has no document, linear workflow off
// and colour profile 0.
struct RenderInitRecord {
    Document* document = nullptr;
    bool linearWorkflow = false;
    Int32 documentColorProfile = 0;
    // Turned true by a host that no longer wants the render (null: it never stops one). A shader's long
    // loops look at it and give up; what the samples answer then is thrown away.
    const std::atomic<bool>* cancelled = nullptr;
    // Stars of a smaller magnitude than this are left out of the image (core, halo and spikes), for a
    // host that draws them itself from the list it asks for (message msg::LIST_STARS) with the same
    // limit. Minus infinity, the default, leaves none out.
    double leftOutBelowMagnitude = -std::numeric_limits<double>::infinity();
};

// What a render start answers besides 0 (success): the host stops a render whose start fails.
inline constexpr Int32 RENDER_START_OUT_OF_MEMORY = -100;
inline constexpr Int32 RENDER_START_ASSET_MISSING = -101;
inline constexpr Int32 RENDER_START_UNKNOWN_ERROR = -102;

// The spatial data of a sample, when the host supplies it. Only its position is used here.
struct VolumeData {
    Vector3 p;
};

// One sample: the texture coordinate (u, v, w) and optional volume data. It belongs to the calling
// thread; a shader may change it while it samples a sub-shader and must put it back.
struct SampleRecord {
    Vector3 p;
    VolumeData* vd = nullptr;
};

// A sample's share of its pixel, for a kind that integrates over it instead of taking one point (a
// star whose image is smaller than a pixel puts its whole light into the pixels it touches). Both
// geometries are given, so a kind reads the one it draws in:
// - extentU, extentV: the size on the texture of the sample's cell, centred on its point, where the
//   image's pixels are cells of the texture (the texture itself, turned or not); 0 where they are not
//   (cube faces, a camera), and there a kind on the flat texture draws with a width of its own.
// - solidAngle: the steradians of the sample's patch of the sky sphere, exactly, whatever the
//   projection; a whole panorama's or a whole cube's add up to 4 pi.
struct SampleFootprint {
    double extentU = 0.0;
    double extentV = 0.0;
    double solidAngle = 0.0;
    // How many sub-samples the pixel has across (and down): the pixel is this many footprints wide, for
    // a kind whose sizes are in output pixels. 1 from a host that does not say.
    Int32 subSamplesAcross = 1;
};

// Many samples in one call, for a host that renders by blocks (message msg::EVALUATE_SAMPLES): the
// shader writes colors[i] for the texture coordinate points[i], without volume data, exactly as a call
// of its sample evaluation each would, and sets `evaluated`. A shader that leaves it false is sampled one
// by one. With `volumes` set (message msg::EVALUATE_SKY_SAMPLES), each sample has the volume position
// volumes[i] too.
struct SampleBlockRecord {
    const Vector3* points = nullptr;
    Color* colors = nullptr;
    Int32 count = 0;
    bool evaluated = false;
    const Vector3* volumes = nullptr;
    // When given, footprints[i] is sample i's footprint; null (every host that samples points, and the
    // one-by-one sample call) gives none.
    const SampleFootprint* footprints = nullptr;
};

// One star handed to the host (message msg::LIST_STARS).
struct ListedStar {
    // The texture point its centre lies at on the sky sphere, where the image draws it.
    double u = 0.0;
    double v = 0.0;
    // Its light, linear, in the document's units times steradians: what the image's light holds summed
    // over the star's pixels, each pixel's light times its solid angle.
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double magnitude = 0.0;
    double temperature = 0.0; // kelvin
    double coreWidth = 0.0;   // the standard deviation of its core, in output pixels
};

// The data of message msg::LIST_STARS, sent after render start: the shader calls `accept` once for every
// star it draws of a smaller magnitude than `belowMagnitude`, in a fixed order. A shader that cannot list
// (the stars do not lie on the sky sphere) leaves the list empty and says why in `refusal`. `listing`
// counts the layers whose stars it looked at; `answered` turns true when a shader took the message.
struct StarListRecord {
    double belowMagnitude = -std::numeric_limits<double>::infinity();
    void (*accept)(void* context, const ListedStar& star) = nullptr;
    void* context = nullptr;
    bool answered = false;
    Int32 listing = 0;
    std::string refusal;
};

} // namespace host
