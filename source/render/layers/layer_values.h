#pragma once

#include <nightdust/parameters.h>

#include <host/core/types.h>
#include <host/nodes/document.h>
#include <host/nodes/gradient.h>
#include <host/nodes/settings_container.h>

#include <array>

namespace nightdust {

// One star layer's parameters as the container holds them at render start, read by a loop over the
// layer parameter table with the getter of each parameter's type (a missing or mistyped value reads as
// false, 0 or black). Looked up by layer-0 id; the lookups are resolved at compile time.
class LayerValues {
public:
    // Reads layer `layer` (0, or extra layer n). Links are resolved in `document`.
    static LayerValues read(const host::SettingsContainer& container, Int32 layer,
                            const host::Document* document);

    bool flag(Int32 layer0Id) const { return at(layer0Id).flag; }
    Int32 integer(Int32 layer0Id) const { return at(layer0Id).integer; }
    double real(Int32 layer0Id) const { return at(layer0Id).real; }
    host::Color color(Int32 layer0Id) const { return at(layer0Id).color; }
    host::Node* link(Int32 layer0Id) const { return at(layer0Id).link; }
    const host::Gradient* gradient(Int32 layer0Id) const { return at(layer0Id).gradient; }

private:
    struct Value {
        bool flag = false;
        Int32 integer = 0;
        double real = 0.0;
        host::Color color;
        host::Node* link = nullptr;
        const host::Gradient* gradient = nullptr;
    };
    const Value& at(Int32 layer0Id) const { return values_[layerParameterIndex(layer0Id)]; }

    std::array<Value, LAYER_PARAMETER_COUNT> values_{};
};

} // namespace nightdust
