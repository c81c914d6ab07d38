#pragma once

#include "app/export/export_format.h"
#include "app/render/projection.h"

#include <span>
#include <string>

namespace nightdust::app {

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
};

// In the order --preset lists them.
std::span<const ExportPreset> exportPresets();

// unity, godot, unreal, blender; UsageError naming the allowed values otherwise.
const ExportPreset& exportPresetNamed(const std::string& name);

} // namespace nightdust::app
