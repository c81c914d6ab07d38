#pragma once

#include "app/document/json_values.h"

#include <cstddef>

namespace nightdust::app {

// The most layers a document may hold, its nightdust masks' layers included (an instance without a
// layer list counts as one). Each layer costs the plug-in about 40 KB and a third of a millisecond to
// add, so this bounds a document to about 400 MB and a few seconds before any work starts.
inline constexpr std::size_t MAX_DOCUMENT_LAYERS = 10000;

// Checks the shape of a parsed document before any instance is made or layer added: every layer list
// a list of objects, nightdust masks nested at most MAX_MASK_DEPTH deep, at most MAX_DOCUMENT_LAYERS
// layers in all, image paths without control characters. Throws InputError naming the file and the key path
// of the first fault. What the values mean is the loader's business.
void checkDocumentShape(const Json& document, const ValuePlace& place);

// The same for a value given to a layer key on its own (`set layers.0.mask=...`), `depth` levels below
// the document's instance.
void checkMaskShape(const Json& value, const ValuePlace& place, int depth);

} // namespace nightdust::app
