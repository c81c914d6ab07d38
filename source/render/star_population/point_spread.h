#pragma once

// The light of a star in a sample's footprint: a Gaussian core and a Gaussian halo, whose integrals
// over an axis-aligned box separate into products of error functions, plus the spikes. Summed over
// footprints that tile the plane the shares come to the star's whole light, whatever their size.

#include "render/star_population/diffraction_spikes.h"
#include "render/star_population/pixel_box.h"
#include "render/star_population/population_settings.h"

namespace nightdust::stars {

// The profile made ready at render start.
struct StarImage {
    double coreScale; // 1 / (sqrt 2 sigma) of the core
    double haloScale; // the same of the halo
    double coreShare; // of the star's light, with the halo's and the spikes' summing to 1
    double haloShare;
    double spikeShare;
    double ownWidth;
    SpikeShape spikes;
};

StarImage prepareStarImage(const PointSpreadSettings& settings);

// A Gaussian's share inside a box around its centre; scale is 1 / (sqrt 2 sigma) in the box's units.
double gaussianBoxShare(double scale, PixelBox box);

// The share of the star's light inside the box (relative to the star's centre, in output pixels).
// spikeLength is spikeLengthOf the star, in pixels; it does not matter when there are no spikes.
double lightFractionInBox(const StarImage& image, double spikeLength, PixelBox box);

// How far from its centre (in output pixels, along either axis) a star of this light can still put
// more than `floor` light in a square pixel: beyond it the renderer may skip the star, leaving out
// less than floor per pixel. Light is in the document's linear units.
double lightReach(const StarImage& image, double light, double spikeLength, double floor);

// For a host that gives no footprint: the star's light per square pixel at an offset from its centre,
// averaged over a box of the image's own width around it.
double pointSampleDensity(const StarImage& image, double spikeLength, double dx, double dy);

} // namespace nightdust::stars
