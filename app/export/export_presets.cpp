#include "app/export/export_presets.h"

#include "app/system/app_errors.h"

#include <array>

namespace nightdust::app {

namespace {

// The sky frame is right-handed with +Y up and forward (u = 0.5) along -Z.
// - Unity (left-handed, +Y up, +Z forward) takes a horizontal cross as a cubemap: its +Z face is this
//   frame's forward face, and its faces are the sky frame's with Z negated, which is how the cross is
//   laid out.
// - Godot (right-handed, +Y up, -Z forward) takes an equirectangular panorama whose centre looks along
//   -Z and whose top row is the zenith: this frame's own texture.
// - Unreal (left-handed, +Z up, +X forward, +Y right) imports a long-lat .hdr as a cubemap with the
//   image's centre along +X: forward onto forward, right onto right, so again the texture as it is.
// - Blender (right-handed, +Z up, the front view looking along +Y) maps the centre of an equirectangular
//   environment onto +X and u growing towards -Y. Forward goes onto +Y: the panorama turns a quarter,
//   the sky frame's +X (u = 0.75) landing in the image's centre.
constexpr std::array<ExportPreset, 4> PRESETS{{
    {"unity", Projection::Cube, CubeLayout::Cross, 0.0, FileKind::Exr, true},
    {"godot", Projection::Equirect, CubeLayout::Faces, 0.0, FileKind::Exr, true},
    {"unreal", Projection::Equirect, CubeLayout::Faces, 0.0, FileKind::Hdr, false},
    {"blender", Projection::Equirect, CubeLayout::Faces, 0.25, FileKind::Exr, false},
}};

} // namespace

const ExportPreset& exportPresetNamed(const std::string& name) {
    for (const ExportPreset& preset : PRESETS)
        if (name == preset.name)
            return preset;
    throw UsageError("--preset '" + name + "': unknown preset; use unity, godot, unreal or blender");
}

} // namespace nightdust::app
