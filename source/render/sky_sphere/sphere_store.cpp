#include "render/sky_sphere/sphere_store.h"

#include "nightdust_ids.h"
#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_geometry.h"
#include "render/star_color.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/storable_passes.h"

#include <host/maths/portable_math.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace nightdust {

namespace {

using sphere::PI;

// Rows beyond this index do not take part: their sums with small steps stay exact.
constexpr double LARGEST_STORED_ROW = 1099511627776.0; // 2^40

// The lit areas are worked out from bounds on the angle between a sample and a star; these margins
// cover the rounding of the sample path's offsets and of the bounds themselves, far below a star's
// reach.
constexpr double RELATIVE_MARGIN = 1e-6;
constexpr double ABSOLUTE_MARGIN = 1e-9;
// Beyond this bound on the half difference of longitudes' sine, the bound below is not worth having:
// the whole row counts.
constexpr double LARGEST_SINE_BOUND = 0.5;

// The rows a pass's samples reach from anywhere on the sphere: a sample's pass y, zoom latitude +
// offset with the latitude in [-0.5, 0.5], is monotonic in the latitude, rounding included; the
// neighbours add one row on each side.
bool rowsFor(double zoom, double offset, double& firstRow, double& lastRow) {
    firstRow = std::floor(zoom * -0.5 + offset) - 1.0;
    lastRow = std::floor(zoom * 0.5 + offset) + 1.0;
    // NaN fails these tests too.
    return std::fabs(firstRow) <= LARGEST_STORED_ROW && std::fabs(lastRow) <= LARGEST_STORED_ROW &&
           firstRow <= lastRow;
}

// How far in longitude (turns) from a star at latitude `latitude` (half turns) with latitude cosine
// `cosLat` a sample can lie and still be within `angle` radians of it; negative when any longitude can.
// The angle a between points at latitudes p and q and longitudes d apart has
// sin²(a / 2) >= cos p cos q sin²(d / 2), and every sample within the angle lies at a latitude whose
// cosine is at least that of the latitude `angle` further from the equator; asin(m) <= m / sqrt(1 - m²).
double longitudeReach(double latitude, double cosLat, double angle, double sinHalfAngle) {
    const double farthest = std::min(0.5, std::fabs(latitude) + angle / PI);
    const double cosFarthest = host::math::cos(PI * farthest) - ABSOLUTE_MARGIN;
    const double cosStar = cosLat - ABSOLUTE_MARGIN;
    if (!(cosFarthest > 0.0 && cosStar > 0.0))
        return -1.0;
    const double m = sinHalfAngle / std::sqrt(cosFarthest * cosStar);
    if (!(m < LARGEST_SINE_BOUND))
        return -1.0;
    const double halfDifference = m / std::sqrt(1.0 - m * m);
    return (2.0 * halfDifference / sphere::TWO_PI) * (1.0 + RELATIVE_MARGIN);
}

// A stored pass as the lit areas read it.
struct PassRows {
    const SphereRowEntry* rows; // the block's first row
    const SphereCell* cells;    // the store's cells
    Int32 count;
    std::size_t firstCell;                   // the index of the block's first cell in the store
    const std::vector<double>* reachInTurns; // longitudeReach of each of the block's cells
};

// The lit areas of the cells of a pass of a layer that culls by reach: for each cell, the stars of the
// rows above, beside and below whose columns a sample in the cell can visit, each widened by what the
// bounds allow.
void fillLitAreas(const PassRows& pass, double reach, LitArea* areas) {
    const double extentY = reach * (1.0 + RELATIVE_MARGIN) + ABSOLUTE_MARGIN;
    for (Int32 q = 1; q + 1 < pass.count; ++q) {
        const SphereRowEntry& own = pass.rows[q];
        const double n = own.columns;
        for (double c = 0.0; c < n; c = c + 1.0) {
            LitArea area;
            for (int i = -1; i <= 1; ++i) {
                const SphereRowEntry& row = pass.rows[q + i];
                const double m = row.columns;
                if (!(m > 0.0))
                    continue;
                // Every column a sample of the cell can visit, and one more on each side for rounding.
                double first = std::floor(c * m / n) - 2.0;
                double last = std::floor((c + 1.0) * m / n) + 2.0;
                if (m <= 5.0 || last - first + 1.0 >= m) {
                    first = 0.0;
                    last = m - 1.0;
                }
                for (double k = first; k <= last; k = k + 1.0) {
                    const double column = sphere::wrappedColumn(k, m);
                    const std::size_t index = row.start + static_cast<std::size_t>(column);
                    const SphereCell& star = pass.cells[index];
                    // A star is there on some pass only if its hash exceeds 0 (NaN and -1 never do).
                    if (!(star.cell.hash > 0.0))
                        continue;
                    const double y = (i + frac(star.cell.hash * 10.0)) - 0.5;
                    LitBox& box = i == 0 && column == c ? area.own : area.neighbours;
                    const double turns = (*pass.reachInTurns)[index - pass.firstCell];
                    if (turns < 0.0) {
                        addToBox(box, 0.0, y, 0.5, extentY);
                        continue;
                    }
                    const double x = (star.cell.placeX * n - c) - 0.5;
                    const double extentX = turns * n + ABSOLUTE_MARGIN;
                    for (double wrap = -n; wrap <= n; wrap = wrap + n)
                        addToBox(box, x + wrap, y, extentX, extentY);
                }
            }
            areas[own.start + static_cast<std::size_t>(c)] = area;
        }
    }
}

void fillBlock(const RenderLayer& layer, const SphereBlock& block, double zoom, double offset,
               SphereCellStore& store) {
    for (Int32 q = 0; q < block.rows; ++q) {
        const SphereRowEntry& row = store.rows[block.rowStart + static_cast<std::size_t>(q)];
        const double r = block.firstRow + q;
        for (double c = 0.0; c < row.columns; c = c + 1.0) {
            SphereCell cell = sphereCellAt(layer, c, r, row.columns, zoom, offset);
            if (cell.cell.hash > -1.0)
                cell.cell.color =
                    starColor(layer, starGradientPosition(layer, cell.cell.hash, cell.cell.size));
            store.cells[row.start + static_cast<std::size_t>(c)] = cell;
        }
    }
    if (!layer.plan.cullByReach)
        return;
    // The angle within which a star can light a sample: d = cells per radian × tan(angle) >= reach.
    const double angle = layer.plan.reach * PI / zoom * (1.0 + RELATIVE_MARGIN);
    const double sinHalfAngle = host::math::sin(angle * 0.5) * (1.0 + RELATIVE_MARGIN);
    const SphereRowEntry* rows = store.rows.data() + block.rowStart;
    const std::size_t first = rows[0].start;
    const std::size_t end =
        rows[block.rows - 1].start + static_cast<std::size_t>(rows[block.rows - 1].columns);
    std::vector<double> reachInTurns(end - first, -1.0);
    for (std::size_t k = first; k < end; ++k) {
        const SphereCell& cell = store.cells[k];
        reachInTurns[k - first] =
            longitudeReach(cell.cell.placeY, cell.direction.cosLat, angle, sinHalfAngle);
    }
    fillLitAreas(PassRows{rows, store.cells.data(), block.rows, first, &reachInTurns}, layer.plan.reach,
                 store.litAreas.data());
}

} // namespace

SphereCell sphereCellAt(const RenderLayer& layer, double column, double row, double columns, double zoom,
                        double offset) {
    SphereCell cell;
    const double seed = layer.settings.seed;
    const double D = cellHash(columnTerm(column, seed), rowTerm(row, seed), seed);
    const sphere::SphereStar star = sphere::sphereStar(column, row, columns, zoom, offset, D);
    cell.cell.hash = star.present ? D : -1.0;
    // The flat cell's place holds the star's longitude (turns) and latitude (half turns).
    cell.cell.placeX = star.longitude;
    cell.cell.placeY = star.latitude;
    cell.cell.size = starSize(layer, D);
    cell.cell.flareWeight = starFlareWeight(layer, cell.cell.size);
    cell.direction = star.direction;
    return cell;
}

SphereCellStore buildSphereCellStore(const RenderSnapshot& snapshot) {
    SphereCellStore store;
    const Int32 layerCount = snapshot.layerCount();
    std::size_t total = 0;
    try {
        store.blocks.resize(static_cast<std::size_t>(layerCount));
        forEachStorablePass(snapshot, [&](Int32 i, Int32 k) {
            const LayerPlan& plan = snapshot.plans[i];
            const double zoom = plan.passZoom[k];
            const double offset = plan.passOffset[k];
            double firstRow = 0.0, lastRow = 0.0;
            if (!rowsFor(zoom, offset, firstRow, lastRow))
                return;
            const double rowCount = lastRow - firstRow + 1.0;
            if (!(rowCount <= static_cast<double>(MAX_STORED_SPHERE_CELLS)))
                return;
            const std::size_t rowStart = store.rows.size();
            std::size_t cells = 0;
            for (double r = firstRow; r <= lastRow; r = r + 1.0) {
                const double columns = sphere::rowColumns(r, zoom, offset);
                store.rows.push_back(SphereRowEntry{columns, total + cells});
                cells += columns <= static_cast<double>(MAX_STORED_SPHERE_CELLS)
                             ? static_cast<std::size_t>(columns)
                             : MAX_STORED_SPHERE_CELLS + 1;
            }
            if (total + cells > MAX_STORED_SPHERE_CELLS) {
                store.rows.resize(rowStart);
                return;
            }
            total += cells;
            store.blocks[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                SphereBlock{firstRow, static_cast<Int32>(rowCount), rowStart};
        });
        store.cells.resize(total);
        store.litAreas.resize(total);
    } catch (const std::bad_alloc&) {
        // Without the store every pass works its cells out as it goes.
        return SphereCellStore{};
    }
    for (Int32 i = 0; i < layerCount; ++i) {
        const RenderLayer layer = snapshot.layer(i);
        for (Int32 k = 0; k < PLANNED_PASSES; ++k) {
            const SphereBlock& block = store.blocks[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            if (block.rows == 0)
                continue;
            try {
                fillBlock(layer, block, layer.plan.passZoom[k], layer.plan.passOffset[k], store);
            } catch (const std::bad_alloc&) {
                return SphereCellStore{};
            }
        }
    }
    return store;
}

} // namespace nightdust
