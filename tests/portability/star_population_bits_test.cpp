// A star population draws the same bits on every machine: digests of its stars, colours, profile
// shares and clusters against those the native Linux x86-64 build made. A digest that changes on
// purpose (a new draw, a new default) is written again from the native build's failure message.
#include <render/star_population/blackbody_color.h>
#include <render/star_population/cell_stars.h>
#include <render/star_population/clusters.h>
#include <render/star_population/point_spread.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>

using namespace nightdust::stars;

namespace {

// FNV-1a over the values' bits.
class Digest {
public:
    // Hashes the exact bit pattern, so a difference in the last bit, or 0.0 against -0.0, gives
    // another digest. Integer arguments such as a star count are converted to double first.
    void add(double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        // Bytes are picked by shifting, lowest first, so the result does not depend on the
        // machine's byte order.
        for (int byte = 0; byte < 8; ++byte) {
            hash_ ^= (bits >> (8 * byte)) & 0xFF;
            // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. The multiplication
            // has to follow the XOR: swapping them gives a different hash.
            hash_ *= 0x100000001B3ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    // A fill that adds nothing yields this start value.
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Each call starts from a fresh Digest, so a change in one case leaves the other cases' digests
// alone.
std::uint64_t digestOf(const std::function<void(Digest&)>& fill) {
    Digest digest;
    fill(digest);
    return digest.value();
}

StarPopulationSettings spikedSettings() {
    StarPopulationSettings settings;
    settings.pointSpread.spikes.count = 6;
    settings.pointSpread.spikes.angle = 17.0;
    settings.color = {5200.0, 1.3};
    return settings;
}

TEST(StarPopulationBits, SameOnEveryMachine) {
    struct Case {
        const char* name;
        std::uint64_t expected;
        std::function<void(Digest&)> fill;
    };
    // The fills capture this by reference; they run in the loop below, while it is still in scope.
    const StarPopulationSettings settings = spikedSettings();
    const Case cases[] = {
        {"field stars", 0x7963FBE8DB067B52ull,
         [&](Digest& d) {
             for (std::uint64_t cell = 0; cell < 64; ++cell) {
                 const int count = fieldStarCount(settings.brightness, 9, cell, 1.0 / 64.0);
                 // The count goes in ahead of its stars, so even a cell with no stars contributes
                 // to the digest.
                 d.add(count);
                 for (int i = 0; i < count; ++i) {
                     const FieldStar star = fieldStar(settings, 9, cell, i);
                     // The order of this list is part of the digest: reordering it changes the
                     // result although no star changed.
                     for (double value :
                          {star.x, star.y, star.magnitude, star.light, star.temperature, star.maskThreshold})
                         d.add(value);
                 }
             }
         }},
        {"colours", 0xA25B831122831723ull,
         [&](Digest& d) {
             for (const StarRgb& c : makeStarColorTable(settings.color).colors) {
                 d.add(c.r);
                 d.add(c.g);
                 d.add(c.b);
             }
             // Nine temperatures, 2000, 2740 and so on up to about 24820; the next, about 34003,
             // ends the loop. Only green is hashed, from a table of default colour settings.
             for (double t = 2000.0; t < 30000.0; t *= 1.37)
                 d.add(colorOfTemperature(makeStarColorTable({}), t).g);
         }},
        {"profile", 0xAB71673D94605DF3ull,
         [&](Digest& d) {
             const StarImage image = prepareStarImage(settings.pointSpread);
             const double length = spikeLengthOf(settings.pointSpread.spikes, -1.2);
             d.add(length);
             // A grid of 83 rows by 99 columns. Coordinates accumulate by addition, so computing
             // them as start plus index times step could round differently and change the digest.
             for (double y = -30.0; y < 30.0; y += 0.73)
                 for (double x = -30.0; x < 30.0; x += 0.61)
                     d.add(lightFractionInBox(image, length, boxAround(x, y, 0.3, 0.45)));
             d.add(lightReach(image, 400.0, length, 1e-3));
             d.add(pointSampleDensity(image, length, 0.3, -0.2));
         }},
        {"clusters", 0x5989E35C5D0E9A91ull,
         [&](Digest& d) {
             for (ClusterKind kind : {ClusterKind::Open, ClusterKind::Globular}) {
                 for (int index = 0; index < 3; ++index) {
                     const Cluster cluster = clusterOfCell(settings, kind, 4, 11, index);
                     for (double value : {cluster.x, cluster.y, cluster.radius, cluster.age,
                                          cluster.brightest, cluster.glowLight})
                         d.add(value);
                     // The member count is not hashed itself, but each member adds five values.
                     for (int i = 0; i < cluster.members; ++i) {
                         const ClusterMember m = clusterMember(settings, cluster, i);
                         for (double value : {m.dx, m.dy, m.magnitude, m.temperature, m.maskThreshold})
                             d.add(value);
                     }
                     d.add(clusterGlowFraction(cluster, {-0.1, -0.05, 0.2, 0.3}));
                 }
             }
         }},
    };
    for (const Case& c : cases) {
        const std::uint64_t digest = digestOf(c.fill);
        // Prints in the form of the expected literals above; the cast matches %llX where
        // std::uint64_t is another type. The text takes 19 of the 24 characters, terminator
        // included.
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(digest));
        // EXPECT rather than ASSERT, so one run reports every digest that differs.
        EXPECT_EQ(digest, c.expected) << c.name << ": " << hex;
    }
}

} // namespace
