/*
 * Walks parsed JSON by recursion and builds nothing from it. instance() looks over a layer list
 * and hands each layer's mask to mask(), which goes back to instance() when the mask has layers of
 * its own. One ShapeCheck object serves one walk, so its running total covers all nesting levels.
 * The first fault throws and ends the walk.
 */
#include "app/document/document_shape.h"

#include "app/document/scene_document.h"

#include <algorithm>
#include <string>

namespace nightdust::app {

namespace {

class ShapeCheck {
public:
    // An instance: the document itself or a nightdust mask.
    void instance(const Json& object, const ValuePlace& place, int depth) {
        if (!object.is_object())
            return; // the loader names the wrong type
        const auto layers = object.find("layers");
        if (layers == object.end()) {
            count(1, place);
            return;
        }
        const ValuePlace listPlace = place.key("layers");
        if (!layers->is_array())
            listPlace.fail("expected a list of layers");
        // An empty list counts as one layer, just as a missing list does. The size is added before
        // the entries are looked at, so an overlong list is refused without walking it.
        count(std::max<std::size_t>(1, layers->size()), listPlace);
        for (std::size_t i = 0; i < layers->size(); ++i)
            expectObject((*layers)[i], listPlace.index(i));
        for (std::size_t i = 0; i < layers->size(); ++i) {
            const Json& layer = (*layers)[i];
            if (const auto mask = layer.find("mask"); mask != layer.end())
                this->mask(*mask, listPlace.index(i).key("mask"), depth + 1);
        }
    }

    void mask(const Json& value, const ValuePlace& place, int depth) {
        if (!value.is_object())
            return;
        const auto type = value.find("shader");
        if (type == value.end() || !type->is_string())
            return;
        if (*type == NIGHTDUST_MASK_NAME) {
            // Masks on the document's own layers arrive with depth 1, masks inside those with
            // depth 2. Testing before instance() is entered again keeps the recursion bounded.
            if (depth > MAX_MASK_DEPTH)
                place.fail("masks are nested deeper than " + std::to_string(MAX_MASK_DEPTH) + " levels");
            instance(value, place, depth);
        } else if (*type == IMAGE_MASK_NAME) {
            // Refused before any image is read: a NUL would cut the path short, to another file.
            const auto file = value.find("file");
            if (file != value.end() && file->is_string())
                refuseControlCharacters(file->get_ref<const std::string&>(), place.key("file"));
        }
    }

private:
    void count(std::size_t layers, const ValuePlace& place) {
        total_ += layers;
        if (total_ > MAX_DOCUMENT_LAYERS)
            place.fail("too many layers: a document may hold at most " + std::to_string(MAX_DOCUMENT_LAYERS) +
                       ", its nightdust masks' layers included");
    }

    static constexpr const char* NIGHTDUST_MASK_NAME = "nightdust";
    static constexpr const char* IMAGE_MASK_NAME = "image";
    std::size_t total_ = 0;
};

} // namespace

void checkDocumentShape(const Json& document, const ValuePlace& place) {
    ShapeCheck().instance(document, place, 0);
}

// The caller supplies the depth, since the walk starts inside a document; the layer total starts
// at zero for this value.
void checkMaskShape(const Json& value, const ValuePlace& place, int depth) {
    ShapeCheck().mask(value, place, depth);
}

} // namespace nightdust::app
