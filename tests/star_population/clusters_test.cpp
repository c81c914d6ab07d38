#include "render/star_population/clusters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace nightdust::stars;

namespace {

std::vector<Cluster> manyClusters(const StarPopulationSettings& settings, ClusterKind kind, int count) {
    std::vector<Cluster> clusters;
    for (int i = 0; i < count; ++i)
        clusters.push_back(clusterOfCell(settings, kind, 21, static_cast<std::uint64_t>(i / 4), i % 4));
    return clusters;
}

double memberRadius(const ClusterMember& member) {
    return std::hypot(member.dx, member.dy);
}

// Open clusters: tens to hundreds of members, all within the cluster's radius (never more than a
// degree by default), no brighter than its brightest, and no glow.
TEST(Clusters, OpenClustersAreLooseDiscs) {
    const StarPopulationSettings settings;
    for (const Cluster& cluster : manyClusters(settings, ClusterKind::Open, 40)) {
        EXPECT_GE(cluster.members, 40);
        EXPECT_LE(cluster.members, 120);
        EXPECT_LE(cluster.radius, 1.0);
        EXPECT_EQ(cluster.glowLight, 0.0);
        for (int i = 0; i < cluster.members; ++i) {
            const ClusterMember member = clusterMember(settings, cluster, i);
            ASSERT_LE(memberRadius(member), cluster.radius);
            ASSERT_GE(member.magnitude, cluster.brightest);
            ASSERT_LE(member.magnitude, settings.brightness.faintMagnitude);
        }
    }
}

// Globular clusters: a Plummer ball (half its members within 1.305 scale radii, none beyond ten), a
// glow, and none drawn one by one when even the brightest would be below the faint limit.
TEST(Clusters, GlobularClustersAreDenseBallsWithAGlow) {
    StarPopulationSettings settings;
    settings.clusters.globularMembers = 4000.0;
    settings.clusters.globularBrightest = 3.0;
    Cluster cluster = manyClusters(settings, ClusterKind::Globular, 1).front();
    ASSERT_GT(cluster.members, 1000);
    EXPECT_GT(cluster.glowLight, 0.0);
    std::vector<double> radii;
    for (int i = 0; i < cluster.members; ++i)
        radii.push_back(memberRadius(clusterMember(settings, cluster, i)) / cluster.radius);
    std::sort(radii.begin(), radii.end());
    EXPECT_NEAR(radii[radii.size() / 2], 1.305, 0.08);
    EXPECT_LE(radii.back(), 10.0);
    EXPECT_NEAR(
        clusterGlowFraction(cluster, boxAround(0.0, 0.0, 20.0 * cluster.radius, 20.0 * cluster.radius)), 1.0,
        1e-12);

    settings.clusters.globularBrightest = settings.brightness.faintMagnitude + 0.1;
    EXPECT_EQ(manyClusters(settings, ClusterKind::Globular, 1).front().members, 0);
}

// Members share their cluster's age: young open clusters are hotter than old ones.
TEST(Clusters, MembersShareTheirClustersAge) {
    const StarPopulationSettings settings;
    double youngSum = 0.0, oldSum = 0.0;
    int young = 0, old = 0;
    for (const Cluster& cluster : manyClusters(settings, ClusterKind::Open, 200)) {
        if (cluster.age > 0.2 && cluster.age < 0.8)
            continue;
        double sum = 0.0;
        for (int i = 0; i < cluster.members; ++i)
            sum += std::log(clusterMember(settings, cluster, i).temperature);
        (cluster.age < 0.2 ? youngSum : oldSum) += sum / cluster.members;
        ++(cluster.age < 0.2 ? young : old);
    }
    ASSERT_GT(young, 10);
    ASSERT_GT(old, 10);
    EXPECT_GT(std::exp(youngSum / young), 1.5 * std::exp(oldSum / old));
}

// Cluster counts follow the area and their own keys; clusters and field stars of a cell draw apart.
TEST(Clusters, CountsFollowTheirKeys) {
    ClusterSettings settings;
    settings.openCount = 1e5;
    settings.globularCount = 0.0;
    double open = 0.0, globular = 0.0;
    for (std::uint64_t c = 0; c < 1000; ++c) {
        open += clusterCount(settings, ClusterKind::Open, 2, c, 1e-4);
        globular += clusterCount(settings, ClusterKind::Globular, 2, c, 1e-4);
    }
    EXPECT_NEAR(open, 10000.0, 500.0);
    EXPECT_EQ(globular, 0.0);
}

} // namespace
