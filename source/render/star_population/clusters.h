#pragma once

// Star clusters. Their centres are placed per cell like field stars; each cluster's members are drawn
// from the cluster's own hash, as offsets in degrees on the plane tangent at its centre (the geometry
// maps them to the texture or the sphere). An open cluster is a loose disc whose members share an age,
// and so a colour trend; a globular cluster is an old Plummer ball with a glow for the stars too faint
// to draw one by one.

#include "render/star_population/pixel_box.h"
#include "render/star_population/population_settings.h"

#include <cstdint>

namespace nightdust::stars {

enum class ClusterKind { Open, Globular };

struct Cluster {
    ClusterKind kind;
    std::uint64_t id; // the hash its members are drawn from
    double x, y;      // in the cell's unit square
    double radius;    // degrees: the disc's radius, or the Plummer scale radius
    int members;      // 0 when even its brightest member is below the faint limit
    double age;       // 0 (young, hot stars) to 1 (old, cool)
    double brightest; // magnitude: no member is brighter
    double glowLight; // the unresolved core's light, linear units (0 for an open cluster)
};

struct ClusterMember {
    double dx, dy; // degrees from the cluster's centre
    double magnitude;
    double light;
    double temperature;
    double maskThreshold;
};

int clusterCount(const ClusterSettings& settings, ClusterKind kind, std::uint64_t seed, std::uint64_t cell,
                 double areaShare);

Cluster clusterOfCell(const StarPopulationSettings& settings, ClusterKind kind, std::uint64_t seed,
                      std::uint64_t cell, int index);

ClusterMember clusterMember(const StarPopulationSettings& settings, const Cluster& cluster, int index);

// The share of a globular cluster's glow inside a box around its centre, in degrees.
double clusterGlowFraction(const Cluster& cluster, PixelBox boxInDegrees);

} // namespace nightdust::stars
