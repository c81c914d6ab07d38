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
constexpr std::array<ExportPreset, 4> PRESETS{{
    {"unity", Projection::Cube, CubeLayout::Cross, 0.0, FileKind::Exr, true},
    {"godot", Projection::Equirect, CubeLayout::Faces, 0.0, FileKind::Exr, true},
    {"unreal", Projection::Equirect, CubeLayout::Faces, 0.5, FileKind::Hdr, false},
    {"blender", Projection::Equirect, CubeLayout::Faces, 0.75, FileKind::Exr, false},
}};

} // namespace

const ExportPreset& exportPresetNamed(const std::string& name) {
    for (const ExportPreset& preset : PRESETS)
        if (name == preset.name)
            return preset;
    throw UsageError("--preset '" + name + "': unknown preset; use unity, godot, unreal or blender");
}

} // namespace nightdust::app
