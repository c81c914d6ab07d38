#pragma once

#include "app/export/export_format.h"
#include "app/render/projection.h"

#include <array>
#include <span>
#include <string>

namespace nightdust::app {

// One of an engine's world axes as the sky frame's: axis 0, 1 or 2 (x, y, z) times sign.
struct FrameAxis {
    int axis;
    double sign;
};

// What an engine or renderer takes: the projection, layout and orientation, and the file format.
struct ExportPreset {
    const char* name;
    Projection projection;
    CubeLayout layout;
    double uTurn; // see ProjectionSettings
    FileKind kind;
    bool half;
    // For people choosing one (the editor shows them): what the file holds, and how to bring it in.
    const char* writes;
    const char* import;
    // The engine's world x, y and z in the sky frame: how its own directions are mapped onto the sky
    // frame above, so that a direction given in them (a star list's) points where its image shows it.
    std::array<FrameAxis, 3> worldAxes;
};

// A direction of the sky frame in the preset's world axes.
Direction inWorldAxes(const ExportPreset& preset, const Direction& skyFrame);

// In the order --preset lists them.
std::span<const ExportPreset> exportPresets();

// unity, godot, unreal, blender; UsageError naming the allowed values otherwise.
const ExportPreset& exportPresetNamed(const std::string& name);

} // namespace nightdust::app
