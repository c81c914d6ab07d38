/*
 * Walks the layers that have a stars plan, cell by cell, and passes each star that survives the
 * magnitude limit and the mask to the record's callback. Field stars are either drawn afresh from
 * the seed or already among the plan's members; both kinds go through the same lambda, so they are
 * filtered and converted alike. Nothing is collected here: the callback receives stars one at a
 * time.
 */
#include "render/stars/star_list.h"

#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_sample.h"
#include "render/star_population/cell_stars.h"

#include <host/maths/inverse_trig.h>

#include <cstdint>

namespace nightdust {

void listStars(const RenderSnapshot& snapshot, host::StarListRecord& record) {
    // Set before the refusal below, so a refused request still counts as answered.
    record.answered = true;
    record.listing = 0;
    if (!snapshot.skySphere) {
        record.refusal =
            "Sky Sphere is off: the stars lie on the flat texture, not in directions of the sky; "
            "turn it on (sky_sphere=true) to list them";
        return;
    }
    record.refusal.clear();
    for (Int32 layer = 0; layer < snapshot.layerCount(); ++layer) {
        const stars::StarsPlan* planned = snapshot.starsPlan(layer);
        if (!planned)
            continue;
        // Counts layers, not stars: a layer whose stars are all filtered out still adds one.
        ++record.listing;
        const stars::StarsPlan& plan = *planned;
        const RenderLayer rendered = snapshot.layer(layer);
        const int cells = plan.sphereRows * plan.sphereColumns;
        const double share = 1.0 / cells;
        // A star of cell (i, j) as the sample path places it on the sphere.
        const auto list = [&](int i, const stars::CellMember& star) {
            // Written as a negation so that a NaN on either side rejects the star.
            if (!(star.magnitude < record.belowMagnitude))
                return;
            const double u = (i + star.x) / plan.sphereColumns;
            const double z = star.direction[2];
            if (!SkySphere::starKept(rendered, u, z, 0.0, star.maskThreshold))
                return;
            const double whole = star.light * plan.brightness * stars::REFERENCE_PIXEL_SOLID_ANGLE;
            host::ListedStar listed;
            listed.u = u;
            // The direction's z is the cosine of the angle from the north pole, so z = 1 gives v =
            // 0 and z = 0 gives v = 0.5.
            listed.v = host::math::acos(z) / 3.141592653589793;
            listed.r = star.color.r * whole;
            listed.g = star.color.g * whole;
            listed.b = star.color.b * whole;
            listed.magnitude = star.magnitude;
            listed.temperature = star.temperature;
            listed.coreWidth = plan.settings.pointSpread.coreWidth;
            if (record.accept)
                record.accept(record.context, listed);
        };
        for (int c = 0; c < cells; ++c) {
            const auto cell = static_cast<std::uint64_t>(c);
            // Cells are numbered row by row, as in SphereStarFrame: with 8 columns, cell 19 is
            // column 3 of row 2.
            const int i = c % plan.sphereColumns, j = c / plan.sphereColumns;
            // With the field stored, the cell's stars come from the members alone, as in
            // starsLightIn; drawing them here too would list them twice.
            const int count = plan.fieldStored
                                  ? 0
                                  : stars::fieldStarCount(plan.settings.brightness, plan.seed, cell, share);
            for (int k = 0; k < count; ++k) {
                const stars::FieldStar field = stars::fieldStar(plan.settings, plan.seed, cell, k);
                stars::CellMember star{};
                star.x = field.x, star.y = field.y, star.magnitude = field.magnitude,
                star.light = field.light;
                star.temperature = field.temperature, star.maskThreshold = field.maskThreshold;
                star.color = stars::colorOfTemperature(plan.colors, field.temperature);
                // The lambda reads z from the direction, so it must be filled in before the call.
                stars::sphereCellDirection(plan.sphereRows, plan.sphereColumns, i, j, star.x, star.y,
                                           star.direction);
                list(i, star);
            }
            // Entries first[cell] up to but excluding first[cell + 1] belong to this cell; equal
            // values mean it has none.
            for (std::uint32_t k = plan.members.first[cell]; k < plan.members.first[cell + 1]; ++k)
                list(i, plan.members.members[k]);
        }
    }
}

} // namespace nightdust
