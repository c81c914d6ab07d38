/*
 * Turns one hash into a Poisson count by summing independent smaller counts, each found by walking
 * up the cumulative distribution.
 */
#include "render/star_population/poisson_count.h"

#include "render/star_population/portable_functions.h"

#include <cmath>

namespace nightdust::stars {

namespace {

inline constexpr double LARGEST_PART = 32.0;
// Past this the remaining probability is far below a double's resolution (mean at most 32).
inline constexpr int LONGEST_SEARCH = 200;

// Adds successive probabilities until their sum exceeds u. With mean 1 and u = 0.5, the sum goes
// from 0.368 to 0.736, so the count is 1.
int smallPoissonCount(double mean, double u) {
    double probability = portableExp(-mean);
    double below = probability;
    int k = 0;
    while (u >= below && k < LONGEST_SEARCH) {
        ++k;
        probability *= mean / k;
        below += probability;
    }
    return k;
}

} // namespace

int poissonCount(double mean, std::uint64_t seed, std::uint64_t cell, std::uint64_t item, Draw draw) {
    // Written negated so that a NaN mean also gives 0.
    if (!(mean > 0.0))
        return 0;
    const double parts = std::ceil(mean / LARGEST_PART);
    const double partMean = mean / parts;
    const std::uint64_t hash = populationHash(seed, cell, item, draw);
    int count = 0;
    // A mean of 100 makes four parts of 25, each with its own remixed hash.
    for (std::uint64_t part = 0; part < static_cast<std::uint64_t>(parts); ++part)
        count += smallPoissonCount(partMean, uniformOf(mixBits(hash + part)));
    return count;
}

} // namespace nightdust::stars
