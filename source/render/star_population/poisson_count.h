#pragma once

#include "render/star_population/population_hash.h"

namespace nightdust::stars {

// A Poisson count of the given mean from the hash of (seed, cell, item, draw), by the inverse of its
// distribution. A large mean is split into equal parts of at most 32 (a sum of Poisson counts is a
// Poisson count), which keeps e^-mean well inside the doubles and the search short.
int poissonCount(double mean, std::uint64_t seed, std::uint64_t cell, std::uint64_t item, Draw draw);

} // namespace nightdust::stars
