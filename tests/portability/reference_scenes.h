#pragma once

#include <host/nodes/document.h>
#include <host/plugins/shader.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace portability {

// A scene of the fixed set every build renders and hashes: its name (in the reference file and in a
// mismatch) and how it is made from a new instance.
struct ReferenceScene {
    std::string name;
    void (*build)(host::Document& document, host::Node& material, host::BaseShader& shader);
};

// GoogleTest names a failing case's scene by this.
inline void PrintTo(const ReferenceScene& scene, std::ostream* out) {
    *out << scene.name;
}

const std::vector<ReferenceScene>& referenceScenes();

// The image size and samples per pixel every reference scene is rendered at.
inline constexpr int HASH_WIDTH = 128;
inline constexpr int HASH_HEIGHT = 64;
inline constexpr int HASH_SAMPLES_PER_SIDE = 2;

struct RenderedScene {
    std::uint64_t hash = 0; // FNV-1a of every pixel's channels' bits, row by row
    int litPixels = 0;      // pixels that are not black
    std::string error;      // why it could not render; empty when it did
};

// Renders the scene through the registered plug-in as the standalone host does: render start, every
// pixel the average of its samples in their fixed order, render end.
RenderedScene renderScene(const ReferenceScene& scene);

} // namespace portability
