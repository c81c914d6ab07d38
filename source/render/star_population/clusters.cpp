/*
 * Draws clusters in two stages. A cell's seed and id yield a count and then each cluster's
 * properties, including an id that replaces the layer seed for its members. Members can therefore
 * be generated in any order from the Cluster alone plus the settings, which must be the same ones
 * that made it. The unresolved glow is kept apart from the members, as a total light and a share
 * per box.
 */
#include "render/star_population/clusters.h"

#include "render/star_population/brightness_law.h"
#include "render/star_population/point_spread.h"
#include "render/star_population/poisson_count.h"
#include "render/star_population/population_hash.h"
#include "render/star_population/temperature_mix.h"

#include <host/maths/portable_math.h>

#include <algorithm>
#include <cmath>

namespace nightdust::stars {

namespace {

inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double ONE_OVER_ROOT_TWO = 0.7071067811865476;
// Cluster items of a cell, apart from its field stars (items 0, 1, ...) and from each other.
inline constexpr std::uint64_t OPEN_ITEMS = 1ull << 62;
inline constexpr std::uint64_t GLOBULAR_ITEMS = 1ull << 63;
// How much fainter than its kind's limit a cluster's brightest member may be.
inline constexpr double BRIGHTEST_SPREAD = 2.0;
// The glow's spread in magnitudes between globular clusters.
inline constexpr double GLOW_SPREAD = 1.5;
// A Plummer ball cut at ten scale radii, where (100 / 101)^1.5 of its stars lie within.
inline constexpr double PLUMMER_KEPT = 0.98518;
// Members seen by the member hash as a cell of their own; no cell id is this large.
inline constexpr std::uint64_t MEMBER_CELL = ~0ull;

std::uint64_t itemsOf(ClusterKind kind) {
    return kind == ClusterKind::Open ? OPEN_ITEMS : GLOBULAR_ITEMS;
}

// Inverts the share of members within a radius. For the open disc that share grows with area, so u
// = 0.25 lands at half the radius. For the Plummer ball, u = 0 makes the power infinite and the
// radius 0, while u near 1 reaches about ten scale radii.
double memberRadius(const Cluster& cluster, double u) {
    if (cluster.kind == ClusterKind::Open)
        return cluster.radius * std::sqrt(u);
    const double enclosed = u * PLUMMER_KEPT;
    return cluster.radius / std::sqrt(host::math::pow(enclosed, -2.0 / 3.0) - 1.0);
}

} // namespace

int clusterCount(const ClusterSettings& settings, ClusterKind kind, std::uint64_t seed, std::uint64_t cell,
                 double areaShare) {
    const double count = kind == ClusterKind::Open ? settings.openCount : settings.globularCount;
    return poissonCount(count * areaShare, seed, cell, itemsOf(kind), Draw::ClusterCount);
}

Cluster clusterOfCell(const StarPopulationSettings& settings, ClusterKind kind, std::uint64_t seed,
                      std::uint64_t cell, int index) {
    const ClusterSettings& c = settings.clusters;
    const bool open = kind == ClusterKind::Open;
    // The base item itself belongs to the count draw in clusterCount, so clusters start one above
    // it.
    const std::uint64_t item = itemsOf(kind) + 1 + static_cast<std::uint64_t>(index);
    Cluster cluster{};
    cluster.kind = kind;
    // This hash serves twice: as the members' seed and, through uniformOf below, as the draw for
    // how many there are.
    cluster.id = populationHash(seed, cell, item, Draw::ClusterSize);
    cluster.x = uniformDraw(seed, cell, item, Draw::PositionX);
    cluster.y = uniformDraw(seed, cell, item, Draw::PositionY);
    cluster.radius =
        (open ? c.openRadius : c.globularRadius) * (0.5 + uniformDraw(seed, cell, item, Draw::Radius));
    cluster.age = open ? uniformDraw(seed, cell, item, Draw::ClusterAge) : 1.0;
    // Larger magnitudes are fainter, so max stops a cluster from outshining the population's
    // bright limit before the spread dims it further.
    cluster.brightest =
        std::max(open ? c.openBrightest : c.globularBrightest, settings.brightness.brightMagnitude) +
        BRIGHTEST_SPREAD * uniformDraw(seed, cell, item, Draw::ClusterBrightest);
    const double meanMembers = open ? c.openMembers : c.globularMembers;
    const double members = meanMembers * (0.5 + uniformOf(cluster.id));
    // The cast truncates: a mean of 100 gives 50 to 149 members. A globular cluster left with none
    // still gets its glow.
    cluster.members = cluster.brightest < settings.brightness.faintMagnitude ? static_cast<int>(members) : 0;
    cluster.glowLight =
        open
            ? 0.0
            : lightOfMagnitude(c.globularGlow + GLOW_SPREAD * uniformDraw(seed, cell, item, Draw::Magnitude));
    return cluster;
}

ClusterMember clusterMember(const StarPopulationSettings& settings, const Cluster& cluster, int index) {
    const auto item = static_cast<std::uint64_t>(index);
    const std::uint64_t seed = cluster.id;
    ClusterMember member{};
    const double radius = memberRadius(cluster, uniformDraw(seed, MEMBER_CELL, item, Draw::Radius));
    const double direction = TWO_PI * uniformDraw(seed, MEMBER_CELL, item, Draw::Direction);
    member.dx = radius * host::math::cos(direction);
    member.dy = radius * host::math::sin(direction);
    BrightnessLaw law = settings.brightness;
    // Only this copy of the law is narrowed; min keeps its bright limit from passing the faint
    // one.
    law.brightMagnitude = std::min(cluster.brightest, law.faintMagnitude);
    member.magnitude = magnitudeOfUniform(law, uniformDraw(seed, MEMBER_CELL, item, Draw::Magnitude));
    member.light = lightOfMagnitude(member.magnitude);
    member.temperature =
        temperatureOfDraw(clusterMix(cluster.age), uniformDraw(seed, MEMBER_CELL, item, Draw::SpectralClass),
                          uniformDraw(seed, MEMBER_CELL, item, Draw::Temperature));
    member.maskThreshold = uniformDraw(seed, MEMBER_CELL, item, Draw::MaskThreshold);
    return member;
}

double clusterGlowFraction(const Cluster& cluster, PixelBox boxInDegrees) {
    if (cluster.glowLight <= 0.0)
        return 0.0;
    // The glow is a Gaussian whose sigma equals the cluster's radius, both in degrees like the
    // box.
    return gaussianBoxShare(ONE_OVER_ROOT_TWO / cluster.radius, boxInDegrees);
}

} // namespace nightdust::stars
