#pragma once

#include <host/types.h>

#include <span>
#include <string>
#include <string_view>

// The kinds of mask a scene document can link to a star layer: each kind's name in the document, the
// host shader it makes, and its keys with the setting each one fills. Loading and saving both loop over
// this table. Keys a document leaves out keep the host shader's own defaults.
namespace nightdust::app {

enum class MaskValue { Color, Integer, Real, Axis, Gradient, File };

struct MaskKey {
    std::string_view name;
    MaskValue value;
    host::Int32 id; // the setting in the mask shader's container
};

struct MaskKind {
    std::string_view name;
    host::Int32 shaderType;
    std::span<const MaskKey> keys; // none for a nested Nightdust, whose keys are an instance's
};

std::span<const MaskKind> maskKinds();
const MaskKind* findMaskKind(std::string_view name);
const MaskKind* findMaskKind(host::Int32 shaderType);
// "color, image, noise, gradient or nightdust", for messages.
const std::string& maskKindList();

} // namespace nightdust::app
