#include "app/export/export_presets.h"

#include "app/system/app_errors.h"

#include <array>

namespace nightdust::app {

namespace {

// The sky frame is OpenEXR's lat-long map: right-handed, +Y up, -Z at u = 0, +X at u = 0.25, +Z at
// u = 0.5. Each engine's own directions are mapped onto it so that its default view (-Z of a right-handed
// +Y-up frame, +Z of a left-handed one, Unreal's and Blender's forward) sees u = 0, as Godot's does.
// - Godot (right-handed, +Y up) samples a panorama at (atan2(x, -z) wrapped to [0, 2 pi), acos(y)) /
//   (2 pi, pi): exactly this frame's mapping, so the texture as it is.
// - Unity (left-handed, +Y up, +Z forward) takes a horizontal cross as a cubemap whose faces are the
//   usual left-handed cube-map faces: this frame's faces with Z negated, so Unity's +Z face is this frame's
//   -Z face, the cross's centre.
// - Unreal (left-handed, +Z up, +X forward, +Y right) imports a long-lat .hdr as a cubemap with the
//   image's centre along +X and +Y at three quarters: forward onto forward (this frame's u = 0) and
//   right onto right, so the panorama turns by half.
// - Blender (right-handed, +Z up, the front view looking along +Y) maps an equirectangular image's
//   centre onto +X, u growing towards -Y. This frame's -Z (forward) goes onto +Y and +X onto +X: the
//   image's centre is this frame's u = 0.25, the panorama turned three quarters.
// The same mappings as world axes: Godot's are this frame's; Unity's are (x, y, -z); Unreal's forward x
// is -z, its right y is x, its up z is y; Blender's x is x, its front y is -z, its up z is y.
constexpr std::array<ExportPreset, 4> PRESETS{{
    {"unity",
     Projection::Cube,
     CubeLayout::Cross,
     0.0,
     FileKind::Exr,
     true,
     "One .exr file: the six cube faces as a horizontal cross (4 faces wide, 3 high), half-float "
     "OpenEXR. Unity's +Z face (forward, the sky's -Z) in the centre, +X right of it, -X left, -Z at the "
     "end of the row, +Y above and -Y below the centre; the corners black.",
     "Texture Type Default, Texture Shape Cube (the cross is detected), then a Skybox/Cubemap material.",
     {{{0, 1.0}, {1, 1.0}, {2, -1.0}}}},
    {"godot",
     Projection::Equirect,
     CubeLayout::Faces,
     0.0,
     FileKind::Exr,
     true,
     "One .exr file: the panorama as it is (width twice the height), half-float OpenEXR tagged as a "
     "lat-long map. Forward (-Z) at the left and right edges, +X at a quarter, the zenith along the top.",
     "A PanoramaSkyMaterial in the Sky of a WorldEnvironment.",
     {{{0, 1.0}, {1, 1.0}, {2, 1.0}}}},
    {"unreal",
     Projection::Equirect,
     CubeLayout::Faces,
     0.5,
     FileKind::Hdr,
     false,
     "One .hdr file: the panorama turned by half (width twice the height), Radiance HDR. The sky's "
     "forward (-Z) on Unreal's +X at the image's centre, its right (+X) on Unreal's +Y at three quarters, "
     "+Z up.",
     "Import the .hdr (it becomes a TextureCube) and use it in a Sky Light or an HDRI Backdrop.",
     {{{2, -1.0}, {0, 1.0}, {1, 1.0}}}},
    {"blender",
     Projection::Equirect,
     CubeLayout::Faces,
     0.75,
     FileKind::Exr,
     false,
     "One .exr file: the panorama turned three quarters (width twice the height), float OpenEXR. The "
     "image's centre is Blender's +X (the sky's right), the Front view's direction (+Y, the sky's forward) "
     "at a quarter of the width, +Z up.",
     "World, Environment Texture, projection Equirectangular.",
     {{{0, 1.0}, {2, -1.0}, {1, 1.0}}}},
}};

} // namespace

Direction inWorldAxes(const ExportPreset& preset, const Direction& d) {
    const double sky[3] = {d.x, d.y, d.z};
    const auto along = [&](const FrameAxis& a) { return a.sign * sky[a.axis]; };
    return Direction{along(preset.worldAxes[0]), along(preset.worldAxes[1]), along(preset.worldAxes[2])};
}

std::span<const ExportPreset> exportPresets() {
    return PRESETS;
}

const ExportPreset& exportPresetNamed(const std::string& name) {
    for (const ExportPreset& preset : PRESETS)
        if (name == preset.name)
            return preset;
    throw UsageError("--preset '" + name + "': unknown preset; use unity, godot, unreal or blender");
}

} // namespace nightdust::app
