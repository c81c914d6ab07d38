#include "render/star_population/point_spread.h"

#include "render/star_population/erf_table.h"

namespace nightdust::stars {

namespace {

inline constexpr double ONE_OVER_ROOT_TWO = 0.7071067811865476;

// A unit Gaussian's share in [low, high] along one axis.
double gaussianShare(double scale, double low, double high) {
    return 0.5 * (tabulatedErf(high * scale) - tabulatedErf(low * scale));
}

} // namespace

double gaussianBoxShare(double scale, PixelBox box) {
    return gaussianShare(scale, box.left, box.right) * gaussianShare(scale, box.bottom, box.top);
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

double pointSampleDensity(const StarImage& image, double spikeLength, double dx, double dy) {
    const double width = image.ownWidth;
    return lightFractionInBox(image, spikeLength, boxAround(dx, dy, width, width)) / (width * width);
}

} // namespace nightdust::stars
