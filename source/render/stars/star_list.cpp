#include "render/stars/star_list.h"

#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_sample.h"
#include "render/star_population/cell_stars.h"

#include <host/maths/inverse_trig.h>

#include <cstdint>

namespace nightdust {

void listStars(const RenderSnapshot& snapshot, host::StarListRecord& record) {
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
        ++record.listing;
        const stars::StarsPlan& plan = *planned;
        const RenderLayer rendered = snapshot.layer(layer);
        const int cells = plan.sphereRows * plan.sphereColumns;
        const double share = 1.0 / cells;
        // A star at (x, y) of its cell, placed on the sphere as the sample path places it.
        const auto list = [&](int cell, double x, double y, double magnitude, double light,
                              double temperature, double maskThreshold) {
            if (!(magnitude < record.belowMagnitude))
                return;
            const int i = cell % plan.sphereColumns, j = cell / plan.sphereColumns;
            const double u = (i + x) / plan.sphereColumns;
            const double z = -1.0 + 2.0 * (j + y) / plan.sphereRows;
            if (!SkySphere::starKept(rendered, u, z, 0.0, maskThreshold))
                return;
            const stars::StarRgb color = stars::colorOfTemperature(plan.colors, temperature);
            const double whole = light * plan.brightness * stars::REFERENCE_PIXEL_SOLID_ANGLE;
            host::ListedStar star;
            star.u = u;
            star.v = host::math::acos(z) / 3.141592653589793;
            star.r = color.r * whole;
            star.g = color.g * whole;
            star.b = color.b * whole;
            star.magnitude = magnitude;
            star.temperature = temperature;
            star.coreWidth = plan.settings.pointSpread.coreWidth;
            if (record.accept)
                record.accept(record.context, star);
        };
        for (int c = 0; c < cells; ++c) {
            const auto cell = static_cast<std::uint64_t>(c);
            const int count = plan.fieldStored
                                  ? 0
                                  : stars::fieldStarCount(plan.settings.brightness, plan.seed, cell, share);
            for (int k = 0; k < count; ++k) {
                const stars::FieldStar star = stars::fieldStar(plan.settings, plan.seed, cell, k);
                list(c, star.x, star.y, star.magnitude, star.light, star.temperature, star.maskThreshold);
            }
            for (std::uint32_t k = plan.members.first[cell]; k < plan.members.first[cell + 1]; ++k) {
                const stars::CellMember& m = plan.members.members[k];
                list(c, m.x, m.y, m.magnitude, m.light, m.temperature, m.maskThreshold);
            }
        }
    }
}

} // namespace nightdust
