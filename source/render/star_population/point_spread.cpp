#include "render/star_population/point_spread.h"

#include "render/star_population/erf_table.h"

#include <host/maths/portable_math.h>

#include <algorithm>
#include <cmath>

namespace nightdust::stars {

namespace {

inline constexpr double ONE_OVER_ROOT_TWO = 0.7071067811865476;
inline constexpr double ONE_OVER_ROOT_TWO_PI = 0.3989422804014327;

// A pixel holds at most the Gaussian's peak density (share light / (2 pi sigma^2)), and at most the
// light of the column of pixels at its nearest edge's distance r, which falls as e^(-r^2 / 2 sigma^2):
// the r where the second falls to the floor, or 0 where the first never reaches it.
double gaussianReach(double share, double scale, double light, double floor) {
    const double sigma = ONE_OVER_ROOT_TWO / scale;
    const double line = share * light * ONE_OVER_ROOT_TWO_PI / sigma; // the share of a column of pixels
    const double peak = line * ONE_OVER_ROOT_TWO_PI / sigma;
    if (!(peak > floor))
        return 0.0;
    return sigma * std::sqrt(2.0 * host::math::log(std::max(line, peak) / floor));
}

// A unit Gaussian's share in [low, high] along one axis.
double gaussianShare(double scale, double low, double high) {
    return 0.5 * (tabulatedErf(high * scale) - tabulatedErf(low * scale));
}

} // namespace

double gaussianBoxShare(double scale, PixelBox box) {
    const double across = gaussianShare(scale, box.left, box.right);
    // A share is never below +0, so a box wholly beside the Gaussian holds +0 whatever its other
    // extent (unless that is NaN): most stars a sample reads miss its box along one axis.
    if (across == 0.0 && !std::isnan(box.bottom) && !std::isnan(box.top))
        return across;
    return across * gaussianShare(scale, box.bottom, box.top);
}

StarImage prepareStarImage(const PointSpreadSettings& settings) {
    StarImage image{};
    image.coreScale = ONE_OVER_ROOT_TWO / settings.coreWidth;
    image.haloScale = ONE_OVER_ROOT_TWO / settings.haloWidth;
    image.spikes = makeSpikeShape(settings.spikes);
    image.spikeShare = image.spikes.count > 0 ? settings.spikes.share : 0.0;
    image.haloShare = settings.haloShare;
    image.coreShare = 1.0 - image.haloShare - image.spikeShare;
    image.ownWidth = settings.ownWidth;
    return image;
}

double lightFractionInBox(const StarImage& image, double spikeLength, PixelBox box) {
    double share = image.coreShare * gaussianBoxShare(image.coreScale, box);
    if (image.haloShare > 0.0)
        share += image.haloShare * gaussianBoxShare(image.haloScale, box);
    if (image.spikeShare > 0.0)
        share += image.spikeShare * spikeFractionInBox(image.spikes, spikeLength, box);
    return share;
}

double lightReach(const StarImage& image, double light, double spikeLength, double floor) {
    double reach = std::max(gaussianReach(image.coreShare, image.coreScale, light, floor),
                            gaussianReach(image.haloShare, image.haloScale, light, floor));
    if (image.spikeShare > 0.0 && spikeLength > 0.0) {
        // A spike's light per pixel of its length, 2 (1 - t / L) / L of its part, stays above the
        // floor out to t.
        const double perPixel = 2.0 * image.spikeShare * light / (image.spikes.count * spikeLength);
        if (perPixel > floor)
            reach = std::max(reach, spikeLength * (1.0 - floor / perPixel));
    }
    // The reach is to a pixel's nearest edge: one pixel more for a test on its centre or any corner.
    return reach + 1.0;
}

double pointSampleDensity(const StarImage& image, double spikeLength, double dx, double dy) {
    const double width = image.ownWidth;
    return lightFractionInBox(image, spikeLength, boxAround(dx, dy, width, width)) / (width * width);
}

} // namespace nightdust::stars
