#include "render/star_field/pass_sampling.h"

namespace nightdust {

Color calcStarFieldPass(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass,
                        const CellBlock* block) {
    return starFieldPass(snapshot.cells, snapshot.layer(layer), point.x, point.y, lastPass, block);
}

Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass) {
    // Any stored block that holds the point's cells will do: a cell is the same in every pass.
    const double c0 = std::floor(point.x);
    const double r0 = std::floor(point.y);
    if (const CellBlock* blocks = snapshot.cells.blocksOf(layer)) {
        for (Int32 k = 0; k < PLANNED_PASSES; ++k)
            if (blocks[k].columns > 0 && storedCentre(blocks[k], c0, r0) >= 0)
                return calcStarFieldPass(snapshot, point, layer, lastPass, &blocks[k]);
    }
    return calcStarFieldPass(snapshot, point, layer, lastPass, nullptr);
}

} // namespace nightdust
