#include "render/sky_sphere/sphere_store.h"

#include "nightdust_ids.h"
#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_geometry.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/storable_passes.h"
#include "render/star_light/star_color.h"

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

// A cell of a stored pass, with its colour when its star is there on some pass.
SphereCell colouredCellAt(const RenderLayer& layer, double column, double row, double columns, double zoom,
                          double offset) {
    SphereCell cell = sphereCellAt(layer, column, row, columns, zoom, offset);
    if (cell.cell.hash > -1.0)
        cell.cell.color = starColor(layer, starGradientPosition(layer, cell.cell.hash, cell.cell.size));
    return cell;
}

// Fills the cells of rows [first, end) of a stored pass and, for a layer that culls by reach, their lit
// areas: for each cell, the stars of the rows above, beside and below whose columns a sample in the
// cell can visit, each widened by what the bounds allow. The rows beside the band that a lit area
// reads are worked out on the spot, so that a band never waits on another.
void fillBand(const RenderLayer& layer, const SphereBlock& block, double zoom, double offset, Int32 first,
              Int32 end, const SphereCellStore& store) {
    const SphereRowEntry* rows = store.rows.data() + block.rowStart;
    for (Int32 q = first; q < end; ++q) {
        const SphereRowEntry& row = rows[q];
        for (double c = 0.0; c < row.columns; c = c + 1.0)
            new (&store.cells[row.start + static_cast<std::size_t>(c)])
                SphereCell(colouredCellAt(layer, c, block.firstRow + q, row.columns, zoom, offset));
    }
    if (!layer.plan.cullByReach)
        return;
    // The angle within which a star can light a sample: d = cells per radian × tan(angle) >= reach.
    const double angle = layer.plan.reach * PI / zoom * (1.0 + RELATIVE_MARGIN);
    const double sinHalfAngle = host::math::sin(angle * 0.5) * (1.0 + RELATIVE_MARGIN);
    const double extentY = layer.plan.reach * (1.0 + RELATIVE_MARGIN) + ABSOLUTE_MARGIN;
    const auto starAt = [&](Int32 q, double column) {
        const SphereRowEntry& row = rows[q];
        if (q >= first && q < end)
            return store.cells[row.start + static_cast<std::size_t>(column)];
        return sphereCellAt(layer, column, block.firstRow + q, row.columns, zoom, offset);
    };
    for (Int32 q = std::max(first, 1); q < std::min(end, block.rows - 1); ++q) {
        const SphereRowEntry& own = rows[q];
        const double n = own.columns;
        for (double c = 0.0; c < n; c = c + 1.0) {
            LitArea area;
            for (int i = -1; i <= 1; ++i) {
                const double m = rows[q + i].columns;
                if (!(m > 0.0))
                    continue;
                // Every column a sample of the cell can visit, and one more on each side for rounding.
                double firstColumn = std::floor(c * m / n) - 2.0;
                double lastColumn = std::floor((c + 1.0) * m / n) + 2.0;
                if (m <= 5.0 || lastColumn - firstColumn + 1.0 >= m) {
                    firstColumn = 0.0;
                    lastColumn = m - 1.0;
                }
                for (double k = firstColumn; k <= lastColumn; k = k + 1.0) {
                    const double column = sphere::wrappedColumn(k, m);
                    const SphereCell star = starAt(q + i, column);
                    // A star is there on some pass only if its hash exceeds 0 (NaN and -1 never do).
                    if (!(star.cell.hash > 0.0))
                        continue;
                    const double y = (i + frac(star.cell.hash * 10.0)) - 0.5;
                    LitBox& box = i == 0 && column == c ? area.own : area.neighbours;
                    const double turns =
                        longitudeReach(star.cell.placeY, star.direction.cosLat, angle, sinHalfAngle);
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
            new (&store.litAreas[own.start + static_cast<std::size_t>(c)]) LitArea(area);
        }
    }
}

Int32 bandCount(const SphereBlock& block) {
    return (block.rows + SPHERE_BAND_ROWS - 1) / SPHERE_BAND_ROWS;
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

void fillSphereBandsAround(const SphereCellStore& store, const RenderLayer& layer, const SphereBlock& block,
                           double zoom, double offset, Int32 row) {
    const Int32 centre = row / SPHERE_BAND_ROWS;
    for (Int32 band = std::max(centre - 1, 0); band <= std::min(centre + 1, bandCount(block) - 1); ++band)
        store.bands.ensure(block.firstBand + static_cast<std::size_t>(band), [&] {
            const Int32 first = band * SPHERE_BAND_ROWS;
            fillBand(layer, block, zoom, offset, first, std::min(block.rows, first + SPHERE_BAND_ROWS),
                     store);
        });
    store.bands.markAroundFilled(block.firstBand + static_cast<std::size_t>(centre));
}

bool countedSphereRowsAround(const SphereCellStore& store, const RenderLayer& layer, const SphereBlock& block,
                             double zoom, double offset, Int32 row) {
    // The bands around hold about 3 SPHERE_BAND_ROWS rows as long as the sample's.
    const double columns = store.rows[block.rowStart + static_cast<std::size_t>(row)].columns;
    const double cellsAround = 3.0 * SPHERE_BAND_ROWS * columns;
    const double denseSamples =
        std::max(static_cast<double>(DENSE_TILE_SAMPLES),
                 cellsAround * (DENSE_TILE_SAMPLES / (9.0 * TILE_ROWS * TILE_COLUMNS)));
    const std::size_t centreBand = block.firstBand + static_cast<std::size_t>(row / SPHERE_BAND_ROWS);
    const double samplesHere = static_cast<double>(store.bands.countSample(centreBand)) + 1.0;
    if (samplesHere >= denseSamples) {
        fillSphereBandsAround(store, layer, block, zoom, offset, row);
        return true;
    }
    // A sparse render: the rows it reads may be filled by samples nearby.
    for (Int32 band = (row - 1) / SPHERE_BAND_ROWS; band <= (row + 1) / SPHERE_BAND_ROWS; ++band)
        if (!store.bands.filled(block.firstBand + static_cast<std::size_t>(band)))
            return false;
    return true;
}

SphereCellStore buildSphereCellStore(const RenderSnapshot& snapshot) {
    SphereCellStore store;
    const Int32 layerCount = snapshot.layerCount();
    std::size_t total = 0, bands = 0;
    bool culled = false;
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
            SphereBlock block{firstRow, static_cast<Int32>(rowCount), rowStart, bands};
            bands += static_cast<std::size_t>(bandCount(block));
            culled = culled || plan.cullByReach;
            store.blocks[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = block;
        });
        // Taken, not written: the bands are filled as samples need them.
        store.cells = UnwrittenArray<SphereCell>(total);
        store.litAreas = UnwrittenArray<LitArea>(culled ? total : 0);
        store.bands = TileStates(bands);
    } catch (const std::bad_alloc&) {
        // Without the store every pass works its cells out as it goes.
        return SphereCellStore{};
    }
    return store;
}

} // namespace nightdust
