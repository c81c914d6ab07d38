#include "render/stars/stars_plan.h"

#include "render/star_population/brightness_law.h"
#include "render/star_population/cell_stars.h"
#include "render/star_population/clusters.h"

#include "render/star_population/diffraction_spikes.h"
#include <host/maths/inverse_trig.h>
#include <host/maths/portable_math.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nightdust::stars {

namespace {

// About this many stars to a cell: few enough that a sample reads few stars, enough that the cells
// around a bright star's reach are few.
constexpr double STARS_PER_CELL = 2.0;
constexpr int MOST_CELLS_ACROSS = 2048;
// Up to this many field stars are drawn at render start and kept by cell (40 bytes each); a larger
// population's cells draw their stars as samples read them.
constexpr double MOST_STORED_STARS = 4e6;

int cellsFor(double stars, double share) {
    const double across = std::ceil(std::sqrt(std::max(stars, 1.0) * share / STARS_PER_CELL));
    return static_cast<int>(std::clamp(across, 1.0, static_cast<double>(MOST_CELLS_ACROSS)));
}

constexpr double PI = 3.141592653589793;
constexpr double DEGREE = PI / 180.0;

// Where a point lies in the geometry's cells: its cell and its place in the cell's unit square.
struct CellPoint {
    std::uint64_t cell;
    double x, y;
};

// The flat texture counts as the sky's equirectangular map: 360 degrees across, 180 down.
CellPoint flatCellPoint(int cells, double u, double v) {
    u = u - std::floor(u);
    v = std::clamp(v, 0.0, std::nextafter(1.0, 0.0));
    const double gu = u * cells, gv = v * cells;
    const int cx = std::min(static_cast<int>(gu), cells - 1), cy = std::min(static_cast<int>(gv), cells - 1);
    return CellPoint{static_cast<std::uint64_t>(cy) * static_cast<std::uint64_t>(cells) +
                         static_cast<std::uint64_t>(cx),
                     gu - cx, gv - cy};
}

CellPoint sphereCellPoint(int rows, int columns, double turns, double z) {
    turns = turns - std::floor(turns);
    const double gu = turns * columns, gz = (std::clamp(z, -1.0, 1.0) + 1.0) * 0.5 * rows;
    const int i = std::min(static_cast<int>(gu), columns - 1), j = std::min(static_cast<int>(gz), rows - 1);
    return CellPoint{static_cast<std::uint64_t>(j) * static_cast<std::uint64_t>(columns) +
                         static_cast<std::uint64_t>(i),
                     gu - i, gz - j};
}

// Where a globular cluster of cell c glows. Its stars are old: the glow has the colour of a cool giant.
GlobularGlow glowOf(const StarsPlan& plan, bool skySphere, int c, const Cluster& cluster) {
    constexpr double GLOW_TEMPERATURE = 4500.0;
    GlobularGlow glow{};
    glow.radius = cluster.radius;
    glow.light = cluster.glowLight;
    glow.color = colorOfTemperature(plan.colors, GLOW_TEMPERATURE);
    if (skySphere) {
        sphereCellDirection(plan.sphereRows, plan.sphereColumns, c % plan.sphereColumns,
                            c / plan.sphereColumns, cluster.x, cluster.y, glow.direction);
    } else {
        glow.u = (c % plan.flatCells + cluster.x) / plan.flatCells;
        glow.v = (c / plan.flatCells + cluster.y) / plan.flatCells;
    }
    return glow;
}

// The field stars by cell when the plan keeps them, and every cluster's members, each in the cell where
// it lies. A cluster is placed as a field star is, by
// the cell it belongs to; its members' offsets (degrees on the plane tangent at its centre) are taken
// to the texture or the sphere.
MembersByCell layOutStars(const StarPopulationSettings& settings, std::uint64_t seed, const StarsPlan& plan,
                          bool skySphere, std::vector<GlobularGlow>& glows) {
    const int cells = skySphere ? plan.sphereRows * plan.sphereColumns : plan.flatCells * plan.flatCells;
    const double share = 1.0 / cells;
    std::vector<std::pair<std::uint64_t, CellMember>> placed;
    // The field stars, drawn once here rather than by every sample that reads their cell.
    if (plan.fieldStored)
        for (int c = 0; c < cells; ++c) {
            const auto cell = static_cast<std::uint64_t>(c);
            const int count = fieldStarCount(settings.brightness, seed, cell, share);
            for (int k = 0; k < count; ++k) {
                const FieldStar star = fieldStar(settings, seed, cell, k);
                placed.push_back({cell, CellMember{star.x,
                                                   star.y,
                                                   star.magnitude,
                                                   star.light,
                                                   star.temperature,
                                                   star.maskThreshold,
                                                   {},
                                                   {},
                                                   0.0}});
            }
        }
    for (const ClusterKind kind : {ClusterKind::Open, ClusterKind::Globular})
        for (int c = 0; c < cells; ++c) {
            const auto cell = static_cast<std::uint64_t>(c);
            const int count = clusterCount(settings.clusters, kind, seed, cell, share);
            for (int k = 0; k < count; ++k) {
                const Cluster cluster = clusterOfCell(settings, kind, seed, cell, k);
                if (kind == ClusterKind::Globular && cluster.glowLight > 0.0)
                    glows.push_back(glowOf(plan, skySphere, c, cluster));
                for (int m = 0; m < cluster.members; ++m) {
                    const ClusterMember member = clusterMember(settings, cluster, m);
                    CellPoint at{};
                    if (skySphere) {
                        const int i = c % plan.sphereColumns, j = c / plan.sphereColumns;
                        const double phi = 2.0 * PI * (i + cluster.x) / plan.sphereColumns;
                        const double z = -1.0 + 2.0 * (j + cluster.y) / plan.sphereRows;
                        const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
                        const double centre[3] = {s * host::math::cos(phi), s * host::math::sin(phi), z};
                        const double east[3] = {-host::math::sin(phi), host::math::cos(phi), 0.0};
                        const double north[3] = {-z * host::math::cos(phi), -z * host::math::sin(phi), s};
                        const double e = member.dx * DEGREE, n = -member.dy * DEGREE;
                        double p[3];
                        for (int a = 0; a < 3; ++a)
                            p[a] = centre[a] + e * east[a] + n * north[a];
                        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                        at = sphereCellPoint(plan.sphereRows, plan.sphereColumns,
                                             host::math::atan2(p[1], p[0]) / (2.0 * PI), p[2] / length);
                    } else {
                        const int cx = c % plan.flatCells, cy = c / plan.flatCells;
                        at = flatCellPoint(plan.flatCells,
                                           (cx + cluster.x) / plan.flatCells + member.dx / 360.0,
                                           (cy + cluster.y) / plan.flatCells + member.dy / 180.0);
                    }
                    placed.push_back({at.cell, CellMember{at.x,
                                                          at.y,
                                                          member.magnitude,
                                                          member.light,
                                                          member.temperature,
                                                          member.maskThreshold,
                                                          {},
                                                          {},
                                                          0.0}});
                }
            }
        }
    // Each star's colour, its reach, and on the sphere its direction, once here rather than by every
    // sample.
    for (auto& [cell, star] : placed) {
        star.color = colorOfTemperature(plan.colors, star.temperature);
        const double spikeLength = settings.pointSpread.spikes.count > 0
                                       ? spikeLengthOf(settings.pointSpread.spikes, star.magnitude)
                                       : 0.0;
        star.reach = lightReach(plan.image, star.light * plan.brightness, spikeLength, REACH_FLOOR);
        if (skySphere)
            sphereCellDirection(plan.sphereRows, plan.sphereColumns,
                                static_cast<int>(cell % plan.sphereColumns),
                                static_cast<int>(cell / plan.sphereColumns), star.x, star.y, star.direction);
    }
    MembersByCell byCell;
    byCell.first.assign(static_cast<std::size_t>(cells) + 1, 0);
    for (const auto& [cell, member] : placed)
        ++byCell.first[cell + 1];
    for (std::size_t c = 0; c < static_cast<std::size_t>(cells); ++c)
        byCell.first[c + 1] += byCell.first[c];
    byCell.members.resize(placed.size());
    std::vector<std::uint32_t> next(byCell.first.begin(), byCell.first.end() - 1);
    for (const auto& [cell, member] : placed)
        byCell.members[next[cell]++] = member;
    return byCell;
}

} // namespace

StarsPlan makeStarsPlan(const StarPopulationSettings& settings, std::uint64_t seed, double brightness,
                        bool skySphere) {
    StarsPlan plan;
    plan.settings = settings;
    plan.seed = seed;
    plan.brightness = brightness;
    plan.image = prepareStarImage(settings.pointSpread);
    plan.colors = makeStarColorTable(settings.color);
    plan.brightestLight = lightOfMagnitude(settings.brightness.brightMagnitude) * brightness;
    plan.longestSpike = settings.pointSpread.spikes.count > 0
                            ? spikeLengthOf(settings.pointSpread.spikes, settings.brightness.brightMagnitude)
                            : 0.0;
    // The cells are sized for the field and the clusters' members together.
    const ClusterSettings& clusters = settings.clusters;
    const double count = settings.brightness.count + clusters.openCount * clusters.openMembers +
                         clusters.globularCount * clusters.globularMembers;
    plan.flatCells = cellsFor(count, 1.0);
    // Rows of equal height in z and twice as many columns: cells of equal area, nearly square at the
    // equator.
    plan.sphereRows = cellsFor(count, 0.5);
    plan.sphereColumns = 2 * plan.sphereRows;
    plan.fieldStored = settings.brightness.count <= MOST_STORED_STARS;
    plan.members = layOutStars(settings, seed, plan, skySphere, plan.glows);
    // A member may be brighter than the field's bright limit only if its cluster's limit is.
    for (const CellMember& member : plan.members.members)
        plan.brightestLight = std::max(plan.brightestLight, member.light * brightness);
    return plan;
}

} // namespace nightdust::stars
