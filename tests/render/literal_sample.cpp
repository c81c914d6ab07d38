/*
 * Computes the colour of one sample the direct way, preparing gradient data afresh and visiting
 * the neighbouring cells without shortcuts, as a reference to hold the renderer against.
 * evaluateSample starts from the background gradient, applies the layers in list order on the
 * plane or on the sphere, lays the single stars on top and grades the result. Star fields and
 * single stars share one brightness profile, which works in the star's own units. Mask lookups
 * change the caller's sample record for a moment and put it back, since later layers read it
 * again. The order of the floating-point operations is part of the result, so regrouping a sum can
 * change its last bits.
 */
#include "literal_sample.h"

#include "nightdust_ids.h"
#include "render/star_population/cell_stars.h"
#include "render/star_population/diffraction_spikes.h"
#include "render/star_population/point_spread.h"
#include "render/stars/light_curve.h"
#include "render/stars/stars_plan.h"

#include <host/maths/color_conversion.h>
#include <host/maths/inverse_trig.h>
#include <host/maths/noise.h>
#include <host/maths/portable_math.h>
#include <host/nodes/gradient.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nightdust::literal {

namespace {

// Rounds down, not towards 0, so negative input lands in the same range: frac(-0.25) is 0.75.
double frac(double x) {
    return x - std::floor(x);
}

// Eases from 0 to 1 between e0 and e1: with 0.8 and 0.9, x = 0.85 gives t = 0.5 and the result
// 0.5. A NaN x fails both tests and comes out as NaN.
double smoothstep(double e0, double e1, double x) {
    if (x <= e0)
        return 0.0;
    if (x >= e1)
        return 1.0;
    const double t = (x - e0) / (e1 - e0);
    return (t * t) * (3.0 - 2.0 * t);
}

// An unbounded intensity times an exact 0 (or the other way round) is 0.
double product(double a, double b) {
    // IEEE arithmetic makes infinity times 0 a NaN, which would then spread through the sums. The
    // case does occur: at a star's exact centre the intensity is infinite, and a colour channel or
    // a size may be 0.
    if ((a == 0.0 && std::isinf(b)) || (b == 0.0 && std::isinf(a)))
        return 0.0;
    return a * b;
}

Color add(Color a, Color b) {
    return Color{a.r + b.r, a.g + b.g, a.b + b.b};
}

// floor(density) + 1 in 32-bit signed arithmetic, or 0 when the density has no 32-bit floor (not finite
// or out of range) or the sum wraps below 1.
Int32 passCount(double density) {
    // A density of 2.3 gives 3 passes and -0.5 gives 0. The range test has to come before the
    // cast, since converting a double that the integer type can't hold is undefined.
    if (!std::isfinite(density))
        return 0;
    const double whole = std::floor(density);
    if (whole < static_cast<double>(std::numeric_limits<Int32>::min()) ||
        whole > static_cast<double>(std::numeric_limits<Int32>::max()))
        return 0;
    // Adding in 64 bits keeps the sum defined at the largest 32-bit value, where the result is
    // then 0.
    const std::int64_t count = static_cast<std::int64_t>(whole) + 1;
    if (count > std::numeric_limits<Int32>::max() || count <= 0)
        return 0;
    return static_cast<Int32>(count);
}

// p and q are the coordinates along two crossing axes. Their product is 0 on both, so a single
// term draws a whole cross, which narrows as h or the distance grows. The second line equals a *
// (1 - 20 l d): on an axis with l = 0.75 and d = 0.05, a = 1 and the term is 0.25. With 0.0 as the
// first argument, std::max turns a NaN into 0.
double streakTerm(double p, double q, double h, double l, double d) {
    const double a = std::max(0.0, 1.0 - std::fabs(((p * q) * h) * 10000.0));
    return std::max(0.0, ((l * d) * 20.0) * (0.0 - a) + a);
}

double addFlare(double I, double term, Int32 showFlares, double flareWeight) {
    if (showFlares == FLARES_ALWAYS)
        return I + term;
    if (showFlares == FLARES_SIZE_DEPENDENT)
        return I + term * flareWeight;
    return I;
}

// Samples the layer's mask at the point turned by the layer's rotation about the texture's origin,
// with the volume position turned alike. Both are put back before returning, because the same
// record serves the layers that follow. The caller must have checked that L.mask is set.
Color sampleMask(const LayerSettings& L, host::SampleRecord& sample) {
    const double theta = L.rotate;
    const Vector3 uvw = sample.p;
    sample.p = Vector3{host::math::cos(theta) * uvw.x + host::math::sin(theta) * uvw.y,
                       host::math::cos(theta) * uvw.y - host::math::sin(theta) * uvw.x, 0.0};
    Vector3 position;
    if (sample.vd) {
        position = sample.vd->p;
        sample.vd->p =
            Vector3{host::math::cos(theta) * position.x + host::math::sin(theta) * position.y,
                    host::math::cos(theta) * position.y - host::math::sin(theta) * position.x, 0.0};
    }
    const Color m = L.mask->sample(sample);
    sample.p = uvw;
    if (sample.vd)
        sample.vd->p = position;
    return m;
}

// With Sky Sphere on: the texture point as a longitude in turns and a latitude in half turns, v
// continuing over a pole onto the far side.
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

// Folds v with a period of 2, so that values past a pole come back down on the opposite meridian.
// For v = 1.2, t exceeds 1 and becomes 0.8, u moves by half a turn and the latitude is -0.3. v = 0
// is latitude 0.5, the north pole.
void onSphere(double u, double v, double& longitude, double& latitude) {
    double t = v - 2.0 * std::floor(v * 0.5);
    double turned = u;
    if (t > 1.0) {
        t = 2.0 - t;
        turned = u + 0.5;
    }
    longitude = frac(turned);
    latitude = -(t - 0.5);
}

// A direction as the cosines and sines of its longitude and latitude.
struct Direction {
    double cosLon, sinLon, cosLat, sinLat;
};

Direction directionAt(double longitude, double latitude) {
    return Direction{host::math::cos(TWO_PI * longitude), host::math::sin(TWO_PI * longitude),
                     host::math::cos(PI * latitude), host::math::sin(PI * latitude)};
}

// The point's place on the plane touching the sphere at the centre, in radians east and north; answers
// the cosine of the angle between them (the point is in front of the centre when it is above 0).
double onTangentPlane(const Direction& p, const Direction& c, double& east, double& north) {
    // The angle difference is built from products of the stored sines and cosines, so no further
    // trigonometric call is needed. East and north are divided by `along` before anyone has tested
    // it: they may be infinite or mirrored, and callers must not use them unless the returned
    // value is above 0.
    const double cosDelta = p.cosLon * c.cosLon + p.sinLon * c.sinLon;
    const double sinDelta = p.sinLon * c.cosLon - p.cosLon * c.sinLon;
    const double along = (p.cosLat * c.cosLat) * cosDelta + p.sinLat * c.sinLat;
    east = (p.cosLat * sinDelta) / along;
    north = (p.sinLat * c.cosLat - (c.sinLat * p.cosLat) * cosDelta) / along;
    return along;
}

// A mask on the sphere: it sees the texture point (u turned back by the layer's rotation over 2 pi,
// v, 0) and, as its volume position, the unit direction of that point: +Y at the zenith, -Z at u = 0,
// +X at u = 0.25.
Color sampleSkyMask(const LayerSettings& L, host::SampleRecord& sample) {
    // The record's volume pointer is aimed at a local object during the lookup, so it has to be
    // restored before returning or it would dangle.
    const Vector3 uvw = sample.p;
    host::VolumeData* volume = sample.vd;
    const double u = L.rotate == 0.0 ? uvw.x : uvw.x - L.rotate / TWO_PI;
    double longitude = 0.0, latitude = 0.0;
    onSphere(u, uvw.y, longitude, latitude);
    const Direction d = directionAt(longitude, latitude);
    host::VolumeData sky;
    sky.p = Vector3{d.cosLat * d.sinLon, d.sinLat, -(d.cosLat * d.cosLon)};
    sample.p = Vector3{u, uvw.y, 0.0};
    sample.vd = &sky;
    const Color m = L.mask->sample(sample);
    sample.p = uvw;
    sample.vd = volume;
    return m;
}

// The columns of a row of a sphere pass: the circumference at the row's latitude nearest the equator,
// in cells, rounded up; 0 beyond the poles and for counts that are no usable whole number.
double rowColumns(double row, double Z, double o) {
    // Z counts rows per half turn, so the equator is 2 Z cells long. With Z = 10, o = 0 and row 3,
    // the edge nearest the equator is at 0.3, and 20 * cos(0.3 pi) = 11.76 rounds up to 12
    // columns. A row across the equator keeps nearest = 0. The negated test sends a NaN to 0 as
    // well.
    const double low = (row - o) / Z;
    const double high = ((row + 1.0) - o) / Z;
    if (!(low < 0.5 && high > -0.5))
        return 0.0;
    double nearest = 0.0;
    if (low > 0.0)
        nearest = low;
    else if (high < 0.0)
        nearest = -high;
    const double n = std::ceil((2.0 * Z) * host::math::cos(PI * nearest));
    if (n >= 1.0 && n <= 1099511627776.0)
        return n;
    return 0.0;
}

Color grade(const RenderSnapshot& snapshot, Color T) {
    // Contrast pivots on 0.5 and comes before brightness: 0.75 with contrast 0.2 and brightness
    // 0.1 becomes 0.25 * 1.2 + 0.5 + 0.1 = 0.9. The channels are not clamped here.
    const double m = 1.0 + snapshot.gradeContrast;
    T = Color{((T.r - 0.5) * m + 0.5) + snapshot.gradeBrightness,
              ((T.g - 0.5) * m + 0.5) + snapshot.gradeBrightness,
              ((T.b - 0.5) * m + 0.5) + snapshot.gradeBrightness};
    // The converted colour carries hue, saturation and value in r, g and b, so hsv.g is the
    // saturation. Gamma is applied after the way back to RGB.
    Color hsv = host::rgbToHsv(T);
    hsv.g = std::min(1.0, std::max(0.0, hsv.g * snapshot.gradeSaturationFactor));
    T = host::hsvToRgb(hsv);
    const double gamma = snapshot.gradeGamma;
    return Color{host::math::pow(T.r, gamma), host::math::pow(T.g, gamma), host::math::pow(T.b, gamma)};
}

} // namespace

// Returns the light at an offset given in the star's own units and writes inCore on both paths. At
// distance 0.1 with glow 0.3, g = 0.5 and the glow is 0.15 squared, 0.0225; at 0.02, g = 2.5 lies
// in the core. Flares are added first and sunspots applied last, so spots darken the flares inside
// the core too.
double calcStarProfile(const RenderSnapshot& snapshot, Vector3 offset, double flareWeight, Int32 layer,
                       bool& inCore) {
    const LayerSettings& L = snapshot.settings[layer];
    host::Noise* const noise = snapshot.owned[layer].noise;
    const double x = offset.x, y = offset.y, z = offset.z;
    const double d = std::sqrt((y * y + x * x) + z * z);
    // At the centre d is 0 and g infinite, which counts as core. A NaN also fails the test g < 2.0
    // and is treated as core.
    const double g = 0.05 / d;
    double I;
    if (g < 2.0) {
        inCore = false;
        I = (g * L.glow) * (g * L.glow);
    } else {
        inCore = true;
        I = g;
    }
    if (L.flareWidthComplement < 1.0 && L.flareLengthComplement < 1.0 && L.showFlares != FLARES_NEVER) {
        const double h = L.flareWidthComplement;
        const double l = L.flareLengthComplement;
        const double theta = L.flareRotation;
        const double p = x * host::math::cos(theta) + y * host::math::sin(theta);
        const double q = -x * host::math::sin(theta) + y * host::math::cos(theta);
        double u = 0.0;
        // A single flare keeps just the streak within 0.01 of the axis p = 0; elsewhere u stays 0.
        // The call to addFlare still runs there, and an infinite or NaN weight times 0 makes the
        // light NaN.
        if (L.flareType != FLARE_SINGLE || std::fabs(p) < 0.01)
            u = streakTerm(p, q, h, l, d);
        I = addFlare(I, u, L.showFlares, flareWeight);
        if (L.flareType == FLARE_TWO_CROSSES) {
            // The same coordinates turned by an eighth of a turn give the second cross. The two
            // constants differ in their last digit, so merging them could change the result's low
            // bits.
            const double p2 = p * 0.7071067811865476 + q * 0.7071067811865475;
            const double q2 = -p * 0.7071067811865475 + q * 0.7071067811865476;
            I = addFlare(I, streakTerm(p2, q2, h, l, d), L.showFlares, flareWeight);
        }
    }
    if (g > 2.0 && L.mode == MODE_SINGLE_STAR && noise) {
        // With a sunspots scale of 1, k is 100, so the core's radius of 0.025 spans 2.5 units of
        // noise.
        const double k = (1.0 / L.sunspotsScale) * 100.0;
        const Vector3 c{(x + L.noiseOffset.x) * k, (y + L.noiseOffset.y) * k, (z + L.noiseOffset.z) * k};
        const double n = noise->sample(host::NOISE_TYPE_32, true, c, 0.0, 8.0, true, 0.25, 0.25, 0);
        const double e = L.sunspotsExtent;
        // With an extent of 0.4, noise of 0.38 blacks the core out, 0.395 is used as the factor
        // itself, and 0.4 or more leaves the light whole.
        double phi;
        if (n <= e - 0.01)
            phi = 0.0;
        else if (n >= e)
            phi = 1.0;
        else
            phi = n;
        I = product(I, phi);
    }
    return I;
}

Color shiftHue(const RenderSnapshot& snapshot, Color color, Int32 layer) {
    const LayerSettings& L = snapshot.settings[layer];
    // Returning early spares an unshifted colour the trip through HSV, whose rounding could alter
    // it. Otherwise the hue, counted in turns, wraps once: 0.75 shifted by 0.5 gives 1.25, then
    // 0.25.
    if (L.hueShift <= 0.0)
        return color;
    Color hsv = host::rgbToHsv(color);
    hsv.r = hsv.r + L.hueShift;
    if (hsv.r > 1.0)
        hsv.r = hsv.r - 1.0;
    return host::hsvToRgb(hsv);
}

Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass) {
    const LayerSettings& L = snapshot.settings[layer];
    const double c0 = std::floor(point.x);
    const double r0 = std::floor(point.y);
    const double fx = (point.x - c0) - 0.5;
    const double fy = (point.y - r0) - 0.5;
    // The last pass draws the fraction of the density. For 2.3 the threshold is 0.7, so stars with
    // D above 0.7 remain. For a whole density such as 2.0 the threshold is 1.0, which D does not
    // exceed, so the third pass stays empty.
    const double E = lastPass ? 1.0 - frac(L.density) : 0.0;
    Color sum;
    // Rows run outside and columns inside; swapping the loops would add the stars in another order
    // and round the sums differently.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            const double sigma = L.seed;
            const double a = frac((c0 + j) * 123.34);
            const double b = frac((r0 + i) * 456.21);
            const double s = (a + sigma) * a + (b + sigma) * b;
            const double D = frac((((s + sigma) * s) + (b + sigma) * b) * s);
            if (!(D > E))
                continue;
            // Without size variation F is the scale itself, so the products below use the scale
            // squared. The flare weight rises as F * scale goes from 3.2 to 3.6: at 3.4 it is
            // smoothstep(0.8, 0.9, 0.85) = 0.5.
            const double F = L.noSizeVariation ? L.scale : frac(D * 345.32);
            const double flareWeight = smoothstep(0.8, 0.9, (F * L.scale) * 0.25);
            // The star sits at (D, frac(10 D)) within its cell. Both it and fx, fy are measured
            // from the cell's middle, so the difference is the sample's offset from the star. The
            // point's z plays no part.
            const Vector3 offset{(fx - j) - (D - 0.5), (fy - i) - (frac(D * 10.0) - 0.5), 0.0};
            bool inCore = false;
            const double I = calcStarProfile(snapshot, offset, flareWeight, layer, inCore);

            host::RenderInitRecord fresh;
            fresh.document = snapshot.document;
            // If the gradient can't be prepared, the whole point turns black, including stars
            // already summed.
            const auto data = host::prepareRenderData(L.gradient, fresh);
            if (!data)
                return Color{};
            const double pos =
                L.colorMode == COLOR_MODE_SIZE_DEPENDENT ? smoothstep(0.25, 0.95, (F * L.scale) * 0.5) : D;
            Color color = host::calcGradientPixel(*data, pos);
            color = shiftHue(snapshot, color, layer);

            const double omega = product(I, F);
            sum.r = sum.r + product(color.r, omega);
            sum.g = sum.g + product(color.g, omega);
            sum.b = sum.b + product(color.b, omega);
        }
    }
    // Clamping comes before brightness, so a brightness of 3 can yield channels up to 3. A NaN sum
    // becomes 0, because std::max returns its first argument when the comparison fails.
    return Color{std::min(1.0, std::max(0.0, sum.r)) * L.brightness,
                 std::min(1.0, std::max(0.0, sum.g)) * L.brightness,
                 std::min(1.0, std::max(0.0, sum.b)) * L.brightness};
}

Color calcSingleStar(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool& inCore) {
    const LayerSettings& L = snapshot.settings[layer];
    const double flareWeight = smoothstep(0.8, 1.2, L.starSize);
    const double k = 1.0 / L.starSize;
    // A star of size 0, or one so small that its scale overflows, draws nothing and has no core.
    if (!std::isfinite(k)) {
        inCore = false;
        return Color{};
    }
    // point.y grows upwards and starY downwards, hence the minus sign. The star's horizontal place
    // is stretched by the aspect, as the point's x already is, so the star stays round.
    const Vector3 offset{k * (point.x - L.starX * snapshot.aspect), k * (-point.y - L.starY), k * point.z};
    const double I = calcStarProfile(snapshot, offset, flareWeight, layer, inCore);
    const Color c = shiftHue(snapshot, L.color, layer);
    // The star's colour is the ceiling: an intensity of 1 or more shows it in full, before
    // brightness.
    return Color{std::min(c.r, product(c.r, I)) * L.brightness, std::min(c.g, product(c.g, I)) * L.brightness,
                 std::min(c.b, product(c.b, I)) * L.brightness};
}

Color calcSphereStarField(const RenderSnapshot& snapshot, double longitude, double latitude, double Z,
                          double o, Int32 layer, bool lastPass) {
    const LayerSettings& L = snapshot.settings[layer];
    const Direction here = directionAt(longitude, latitude);
    const double py = Z * latitude + o;
    const double r0 = std::floor(py);
    const double E = lastPass ? 1.0 - frac(L.density) : 0.0;
    Color sum;
    for (int i = -1; i <= 1; ++i) {
        const double row = r0 + i;
        const double n = rowColumns(row, Z, o);
        if (!(n > 0.0))
            continue;
        double columns[3];
        int count = 0;
        // Columns wrap around the sphere: with n = 12 and longitude 0.99, c0 is 11 and the columns
        // are 10, 11 and 0. With fewer than 3 columns the neighbours would coincide and a star
        // would count twice, so each column is then taken once.
        if (n >= 3.0) {
            const double c0 = std::floor(longitude * n);
            for (int j = -1; j <= 1; ++j) {
                double c = c0 + j;
                if (c < 0.0)
                    c = c + n;
                else if (c >= n)
                    c = c - n;
                columns[count++] = c;
            }
        } else {
            for (double c = 0.0; c < n; c = c + 1.0)
                columns[count++] = c;
        }
        for (int k = 0; k < count; ++k) {
            const double column = columns[k];
            const double sigma = L.seed;
            const double a = frac(column * 123.34);
            const double b = frac(row * 456.21);
            const double s = (a + sigma) * a + (b + sigma) * b;
            const double D = frac((((s + sigma) * s) + (b + sigma) * b) * s);
            if (!(D > E))
                continue;
            const double starLongitude = (column + D) / n;
            const double starLatitude = ((row + frac(D * 10.0)) - o) / Z;
            if (!(starLatitude <= 0.5 && starLatitude >= -0.5))
                continue;
            // The row's column count fits its edge nearest the equator, so cells crowd towards the
            // pole. With Z = 10, n = 12 and a star at latitude 0.35, 20 * cos(0.35 pi) / 12 = 0.76
            // is the share to keep. A further fraction derived from D makes the choice, so it
            // repeats from sample to sample.
            const Direction star = directionAt(starLongitude, starLatitude);
            // Thinned by the circumference at the star's latitude over the row's width.
            if (!(frac(D * 7177.31) < ((2.0 * Z) * star.cosLat) / n))
                continue;
            double east = 0.0, north = 0.0;
            if (!(onTangentPlane(here, star, east, north) > 0.0))
                continue;
            const double F = L.noSizeVariation ? L.scale : frac(D * 345.32);
            const double flareWeight = smoothstep(0.8, 0.9, (F * L.scale) * 0.25);
            // Z cells span half a turn, pi radians, so Z / PI turns radians into cells, the unit
            // the profile gets on the plane.
            const Vector3 offset{east * (Z / PI), north * (Z / PI), 0.0};
            bool inCore = false;
            const double I = calcStarProfile(snapshot, offset, flareWeight, layer, inCore);

            host::RenderInitRecord fresh;
            fresh.document = snapshot.document;
            const auto data = host::prepareRenderData(L.gradient, fresh);
            if (!data)
                return Color{};
            const double pos =
                L.colorMode == COLOR_MODE_SIZE_DEPENDENT ? smoothstep(0.25, 0.95, (F * L.scale) * 0.5) : D;
            Color color = host::calcGradientPixel(*data, pos);
            color = shiftHue(snapshot, color, layer);

            const double omega = product(I, F);
            sum.r = sum.r + product(color.r, omega);
            sum.g = sum.g + product(color.g, omega);
            sum.b = sum.b + product(color.b, omega);
        }
    }
    return Color{std::min(1.0, std::max(0.0, sum.r)) * L.brightness,
                 std::min(1.0, std::max(0.0, sum.g)) * L.brightness,
                 std::min(1.0, std::max(0.0, sum.b)) * L.brightness};
}

// A nebula's colour and dust's transmission where the layer's mask is M (white without a mask).
Color nebulaColor(const RenderSnapshot& snapshot, Int32 layer, Color M) {
    const LayerSettings& L = snapshot.settings[layer];
    // The mask's mean is the place on the gradient; in mask colour mode the mask's own colour is
    // used instead. If no gradient data can be prepared, the nebula is black.
    const double density = (M.r + M.g + M.b) / 3.0;
    Color c;
    if (L.colorMode == COLOR_MODE_MASK) {
        c = shiftHue(snapshot, M, layer);
    } else {
        host::RenderInitRecord fresh;
        fresh.document = snapshot.document;
        if (const auto data = host::prepareRenderData(L.gradient, fresh))
            c = shiftHue(snapshot, host::calcGradientPixel(*data, density), layer);
    }
    return Color{c.r * L.brightness, c.g * L.brightness, c.b * L.brightness};
}

// Brightness 0.5 under a white mask lets half the light through, and 3 lets none through, since
// the result stops at 0. A NaN ends at 0 as well.
double dustThrough(const LayerSettings& L, Color M) {
    return std::max(0.0, 1.0 - L.brightness * ((M.r + M.g + M.b) / 3.0));
}

bool hasDust(const RenderSnapshot& snapshot) {
    for (Int32 j = 0; j < snapshot.layerCount(); ++j)
        if (snapshot.settings[j].use && snapshot.settings[j].mode == MODE_DUST)
            return true;
    return false;
}

using MaskSampler = Color (*)(const LayerSettings&, host::SampleRecord&);

Color maskOrWhite(const LayerSettings& L, host::SampleRecord& sample, MaskSampler sampler) {
    return L.mask ? sampler(L, sample) : Color{1.0, 1.0, 1.0};
}

// What the dust layers after `layer` let through.
double dustAfter(const RenderSnapshot& snapshot, Int32 layer, host::SampleRecord& sample,
                 MaskSampler sampler) {
    // Single stars are drawn after the other layers, so dust that stands later in the list has not
    // dimmed them yet; this product makes up for it. Dust earlier in the list lies behind the star
    // and is left out.
    double through = 1.0;
    for (Int32 j = layer + 1; j < snapshot.layerCount(); ++j) {
        const LayerSettings& L = snapshot.settings[j];
        if (L.use && L.mode == MODE_DUST)
            through = through * dustThrough(L, maskOrWhite(L, sample, sampler));
    }
    return through;
}

Color calcSphereSingleStar(const RenderSnapshot& snapshot, double longitude, double latitude, double w,
                           Int32 layer, bool& inCore) {
    const LayerSettings& L = snapshot.settings[layer];
    const double flareWeight = smoothstep(0.8, 1.2, L.starSize);
    const double k = 1.0 / L.starSize;
    // Written before the early returns, so the caller finds a valid flag for a star that draws
    // nothing or lies on the far side.
    inCore = false;
    if (!std::isfinite(k))
        return Color{};
    double starLongitude = 0.0, starLatitude = 0.0;
    onSphere(0.5 + L.starX, 0.5 + L.starY, starLongitude, starLatitude);
    double east = 0.0, north = 0.0;
    if (!(onTangentPlane(directionAt(longitude, latitude), directionAt(starLongitude, starLatitude), east,
                         north) > 0.0))
        return Color{};
    // Dividing by pi measures the offset in half turns, the unit of v, before the star's size
    // scales it. North is negated because the profile's y grows downwards here, as it does on the
    // plane.
    const Vector3 offset{k * (east / PI), k * -(north / PI), k * w};
    const double I = calcStarProfile(snapshot, offset, flareWeight, layer, inCore);
    const Color c = shiftHue(snapshot, L.color, layer);
    return Color{std::min(c.r, product(c.r, I)) * L.brightness, std::min(c.g, product(c.g, I)) * L.brightness,
                 std::min(c.b, product(c.b, I)) * L.brightness};
}

// A `stars` layer's light at a sample with no footprint, every cell within the brightest star's reach
// read in the renderer's order (so sums round alike) and every star tested on its own: a star put in
// when it lies within its reach of the sample and its mask keeps it, with the light of its image
// averaged over the star's own width; then the globular clusters' glow. `sphere` places the stars on
// the plane tangent at the sample; else on the texture, whose pixel is a 4096 x 2048 panorama's.
Color starsLight(const RenderSnapshot& snapshot, Int32 layer, double u, double v, double w, bool sphere) {
    const stars::StarsPlan* planned = snapshot.starsPlan(layer);
    if (!planned)
        return Color{};
    const stars::StarsPlan& plan = *planned;
    const LayerSettings& L = snapshot.settings[layer];
    const stars::StarImage& image = plan.image;
    const stars::SpikeSettings& spikes = plan.settings.pointSpread.spikes;
    // An upper bound in pixels, taken from the plan's brightest light and longest spike. It
    // selects the cells to visit; each star's own reach then narrows the test.
    const double reach = stars::lightReach(image, plan.brightestLight, plan.longestSpike, stars::REACH_FLOOR);
    const double width = image.ownWidth;
    const double pixelU = 1.0 / 4096.0, pixelV = 1.0 / 2048.0, pixelAngle = PI / 2048.0;
    // The sample's direction and its east and north, on the sphere.
    const double longitude = TWO_PI * u, polar = PI * v;
    const double here[3] = {host::math::sin(polar) * host::math::cos(longitude),
                            host::math::sin(polar) * host::math::sin(longitude), host::math::cos(polar)};
    const double east[3] = {-host::math::sin(longitude), host::math::cos(longitude), 0.0};
    const double north[3] = {-host::math::cos(polar) * host::math::cos(longitude),
                             -host::math::cos(polar) * host::math::sin(longitude), host::math::sin(polar)};
    const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    double r = 0.0, g = 0.0, b = 0.0;
    const auto shine = [&](double light, const stars::StarRgb& color, double share) {
        const double shining = light * plan.brightness * 1.0 * share;
        r = r + color.r * shining;
        g = g + color.g * shining;
        b = b + color.b * shining;
    };
    // dx and dy give the star's place relative to the sample, in pixels. The reach test is a
    // square, not a circle.
    const auto star = [&](const stars::CellMember& s, double dx, double dy, double maskU, double maskV) {
        if (std::fabs(dx) > std::min(s.reach, reach) || std::fabs(dy) > std::min(s.reach, reach))
            return;
        // The mask is read at the star's place, not at the sample's, so a star is kept or dropped
        // as a whole and isn't cut by a mask edge. On the sphere maskV holds the height z of the
        // star's direction, which acos turns into v.
        if (L.mask) {
            host::SampleRecord at;
            at.p = Vector3{maskU, sphere ? host::math::acos(maskV) / PI : maskV, w};
            const Color m = sphere ? sampleSkyMask(L, at) : sampleMask(L, at);
            if (!stars::keptByMask(s.maskThreshold, (m.r + m.g + m.b) / 3.0))
                return;
        }
        const double spike = spikes.count > 0 ? stars::spikeLengthOf(spikes, s.magnitude) : 0.0;
        // The box is one star width wide, centred on the sample and expressed relative to the
        // star. Dividing the light caught in it by its area gives the mean per square pixel.
        shine(
            s.light, s.color,
            stars::lightFractionInBox(
                image, spike, {-dx - 0.5 * width, -dy - 0.5 * width, -dx + 0.5 * width, -dy + 0.5 * width}) /
                (width * width));
    };
    // Every star of a cell, the field's (drawn here when the plan keeps none) then the clusters'.
    const auto cell = [&](std::uint64_t c, double share, auto place) {
        // When the plan has stored the field stars, the member list read below holds them, so
        // drawing them here would count them twice.
        const int count =
            plan.fieldStored ? 0 : stars::fieldStarCount(plan.settings.brightness, plan.seed, c, share);
        for (int k = 0; k < count; ++k) {
            const stars::FieldStar f = stars::fieldStar(plan.settings, plan.seed, c, k);
            stars::CellMember s{f.x, f.y, f.magnitude, f.light, f.temperature, f.maskThreshold,
                                {},  {},  reach};
            s.color = stars::colorOfTemperature(plan.colors, f.temperature);
            if (sphere)
                stars::sphereCellDirection(
                    plan.sphereRows, plan.sphereColumns,
                    static_cast<int>(c % static_cast<std::uint64_t>(plan.sphereColumns)),
                    static_cast<int>(c / static_cast<std::uint64_t>(plan.sphereColumns)), s.x, s.y,
                    s.direction);
            place(s);
        }
        // Members lie grouped by cell, and first[c + 1] ends the group of cell c, so `first` needs
        // one entry beyond the last cell.
        for (std::uint32_t k = plan.members.first[c]; k < plan.members.first[c + 1]; ++k)
            place(plan.members.members[k]);
    };
    if (!sphere) {
        const int n = plan.flatCells;
        const double cells = n;
        // u wraps around, so firstX may be negative, and lastX is capped at n cells in total to
        // avoid visiting one twice. v does not wrap and is cut off at the texture's edges.
        const int firstX = stars::cellAtOrBelow((u - reach * pixelU) * cells);
        const int lastX = std::min(stars::cellAtOrBelow((u + reach * pixelU) * cells), firstX + n - 1);
        const int firstY = std::max(stars::cellAtOrBelow((v - reach * pixelV) * cells), 0);
        const int lastY = std::min(stars::cellAtOrBelow((v + reach * pixelV) * cells), n - 1);
        for (int y = firstY; y <= lastY; ++y)
            for (int x = firstX; x <= lastX; ++x) {
                // In C++ the remainder takes the sign of the dividend, so n is added before the
                // second one: with n = 8, x = -1 gives 7.
                const int wrapped = ((x % n) + n) % n;
                cell(static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(n) +
                         static_cast<std::uint64_t>(wrapped),
                     1.0 / (cells * cells), [&](const stars::CellMember& s) {
                         // The distance uses the unwrapped x, which keeps a star just across the
                         // seam close by. The mask uses the wrapped one, which stays inside the
                         // texture.
                         const double starU = (x + s.x) / cells, starV = (y + s.y) / cells;
                         star(s, (starU - u) / pixelU, (starV - v) / pixelV, (wrapped + s.x) / cells, starV);
                     });
            }
    } else {
        const int rows = plan.sphereRows, columns = plan.sphereColumns;
        const double angle = reach * pixelAngle;
        const double top = polar - angle, bottom = polar + angle;
        // Rows divide the height z evenly, so the reach is turned into a range of z. Past a pole
        // the cosine would turn back, hence the fixed 1 and -1.
        const double zHigh = top <= 0.0 ? 1.0 : host::math::cos(top);
        const double zLow = bottom >= PI ? -1.0 : host::math::cos(bottom);
        const int firstRow = std::max(stars::cellAtOrBelow((zLow + 1.0) * 0.5 * rows), 0);
        const int lastRow = std::min(stars::cellAtOrBelow((zHigh + 1.0) * 0.5 * rows), rows - 1);
        // If a pole lies within reach, all longitudes are searched. Otherwise the exact half span
        // is asin(sin(angle) / sin(polar)), and since asin(x) is at most pi / 2 times x between 0
        // and 1, this simpler value does not fall short of it.
        const double halfSpan = top <= 0.0 || bottom >= PI ? PI : 0.5 * PI * angle / host::math::sin(polar);
        int firstColumn = 0, lastColumn = columns - 1;
        if (halfSpan < PI) {
            const double perColumn = columns / (2.0 * PI);
            firstColumn = stars::cellAtOrBelow((longitude - halfSpan) * perColumn);
            lastColumn =
                std::min(stars::cellAtOrBelow((longitude + halfSpan) * perColumn), firstColumn + columns - 1);
        }
        for (int j = firstRow; j <= lastRow; ++j)
            for (int c = firstColumn; c <= lastColumn; ++c) {
                const int i = ((c % columns) + columns) % columns;
                cell(static_cast<std::uint64_t>(j) * static_cast<std::uint64_t>(columns) +
                         static_cast<std::uint64_t>(i),
                     1.0 / (static_cast<double>(rows) * columns), [&](const stars::CellMember& s) {
                         const double ahead = dot(s.direction, here);
                         // A star on the far side would project onto the tangent plane as a mirror
                         // image, so it is dropped before the division.
                         if (ahead <= 0.0)
                             return;
                         const double e = dot(s.direction, east) / ahead, n = dot(s.direction, north) / ahead;
                         star(s, e / pixelAngle, -n / pixelAngle, (i + s.x) / columns, s.direction[2]);
                     });
            }
    }
    for (const stars::GlobularGlow& glow : plan.glows) {
        double dx = 0.0, dy = 0.0, degreesX = 0.0, degreesY = 0.0;
        if (sphere) {
            const double ahead = dot(glow.direction, here);
            if (ahead <= 0.0)
                continue;
            dx = dot(glow.direction, east) / ahead / pixelAngle;
            dy = -(dot(glow.direction, north) / ahead) / pixelAngle;
            degreesX = degreesY = pixelAngle * (180.0 / PI);
        } else {
            const double du = glow.u - u;
            // Takes the short way around the seam: with the glow at 0.98 and the sample at 0.01,
            // du = 0.97 becomes -0.03.
            dx = (du - std::floor(du + 0.5)) / pixelU;
            dy = (glow.v - v) / pixelV;
            degreesX = pixelU * 360.0;
            degreesY = pixelV * 180.0;
        }
        // Radii are in degrees, so pixel distances are converted first. Glows more than 8 radii
        // plus one star width away on either axis are skipped.
        if (std::fabs(dx) * degreesX > 8.0 * glow.radius + width * degreesX ||
            std::fabs(dy) * degreesY > 8.0 * glow.radius + width * degreesY)
            continue;
        const double ex = -dx * degreesX, ey = -dy * degreesY, bx = width * degreesX, by = width * degreesY;
        const double share = stars::gaussianBoxShare(
            0.7071067811865476 / glow.radius, {ex - 0.5 * bx, ey - 0.5 * by, ex + 0.5 * bx, ey + 0.5 * by});
        shine(glow.light, glow.color, share / (width * width));
    }
    return Color{r, g, b};
}

Color evaluateUnturnedSphereSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    host::RenderInitRecord fresh;
    fresh.document = snapshot.document;
    const auto background = host::prepareRenderData(snapshot.backgroundGradient, fresh);
    if (!background)
        return Color{};
    const double u = sample.p.x, v = sample.p.y, w = sample.p.z;
    Color T = host::calcGradientPixel(*background, (v - 0.5) + 0.5);
    double longitude = 0.0, latitude = 0.0;
    onSphere(u, v, longitude, latitude);

    const Int32 count = snapshot.layerCount();
    for (Int32 i = 0; i < count; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        Color S;
        if (L.mode == MODE_STAR_FIELD) {
            const Int32 P = passCount(L.density);
            if (P > 0) {
                const Int32 n = P - 1;
                const double base = (1.0 / L.scale) * 20.0;
                const double step = 1.0 / P;
                double t = 0.0;
                for (Int32 k = 0; k <= n; ++k) {
                    // Z is the number of cells across for this pass, between 20 / scale and 0.5.
                    // With scale 1 and f = 0.5 it is 10.25. The phase t also sets the shift o, so
                    // that passes look at different cells.
                    const double f = L.noSizeVariation ? 0.5 : t * 12.85 - std::floor(t * 12.85);
                    const double Z = (0.5 - base) * f + base;
                    const double o = t * 453.2;
                    S = add(S, calcSphereStarField(snapshot, longitude, latitude, Z, o, i, k == n));
                    // t is built up by addition; k * step would round differently and move the
                    // stars of later passes.
                    t = t + step;
                }
            }
            if (L.mask) {
                const Color M = sampleSkyMask(L, sample);
                S = Color{S.r * M.r, S.g * M.g, S.b * M.b};
            }
        } else if (L.mode == MODE_NEBULA) {
            S = nebulaColor(snapshot, i, maskOrWhite(L, sample, sampleSkyMask));
        } else if (L.mode == MODE_DUST) {
            // Dust multiplies what has been gathered so far, so it dims the background and the
            // layers before it. S stays black, and the addition below leaves the colour as it is.
            const double t = dustThrough(L, maskOrWhite(L, sample, sampleSkyMask));
            T = Color{T.r * t, T.g * t, T.b * t};
        } else if (L.mode == MODE_STARS) {
            // Passes the folded position, so a v beyond a pole is already back between 0 and 1;
            // 0.5 - latitude turns the latitude into v again. This layer combines its own light,
            // hence the continue.
            T = stars::withLightAdded(T, starsLight(snapshot, i, longitude, 0.5 - latitude, w, true));
            continue;
        }
        T = add(T, S);
    }

    for (Int32 i = 0; i < count; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use || L.mode != MODE_SINGLE_STAR)
            continue;
        bool inCore = false;
        Color Q = calcSphereSingleStar(snapshot, longitude, latitude, w, i, inCore);
        if (hasDust(snapshot)) {
            const double t = dustAfter(snapshot, i, sample, sampleSkyMask);
            Q = Color{Q.r * t, Q.g * t, Q.b * t};
        }
        // Inside its core a star hides what lies behind it, so its colour replaces the total;
        // outside, it is added. Later single stars in the list then apply on top.
        T = inCore ? Q : add(T, Q);
    }
    return grade(snapshot, T);
}

// The sky turned east about its pole by the sky rotation: the sample sees what lay at u - rotation / 2 pi,
// once around.
Color evaluateSphereSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    const host::Vector3 given = sample.p;
    // skyTurn is in turns: u = 0.1 with a turn of 0.25 becomes -0.15 and wraps to 0.85. The whole
    // point is restored afterwards, since the caller's record was altered.
    if (snapshot.skyTurn != 0.0) {
        const double u = given.x - snapshot.skyTurn;
        sample.p.x = u - std::floor(u);
    }
    const Color color = evaluateUnturnedSphereSample(snapshot, sample);
    sample.p = given;
    return color;
}

Color evaluateSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    host::RenderInitRecord fresh;
    fresh.document = snapshot.document;
    const auto background = host::prepareRenderData(snapshot.backgroundGradient, fresh);
    if (!background)
        return Color{};
    if (snapshot.skySphere)
        return evaluateSphereSample(snapshot, sample);
    const double u = sample.p.x, v = sample.p.y, w = sample.p.z;
    Color T = host::calcGradientPixel(*background, (v - 0.5) + 0.5);

    // Moves the origin to the picture's centre with y upwards, and stretches x by the aspect so
    // that cells come out square.
    const double x = (u - 0.5) * snapshot.aspect;
    const double y = -(v - 0.5);
    const double z = w;

    const Int32 count = snapshot.layerCount();
    for (Int32 i = 0; i < count; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        Color S;
        if (L.mode == MODE_STAR_FIELD) {
            const Int32 P = passCount(L.density);
            if (P > 0) {
                const Int32 n = P - 1;
                const double base = (1.0 / L.scale) * 20.0;
                // With density 2.3 there are 3 passes, at t = 0, 1/3 and 2/3, shifted by 0, about
                // 151.07 and about 302.13 cells. The final one, k == n, is the pass thinned to the
                // fraction.
                const double step = 1.0 / P;
                double t = 0.0;
                for (Int32 k = 0; k <= n; ++k) {
                    const double f = L.noSizeVariation ? 0.5 : t * 12.85 - std::floor(t * 12.85);
                    const double Z = (0.5 - base) * f + base;
                    const double o = t * 453.2;
                    S = add(S, calcStarField(snapshot, Vector3{Z * x + o, Z * y + o, Z * z + o}, i, k == n));
                    t = t + step;
                }
            }
            if (L.mask) {
                const Color M = sampleMask(L, sample);
                S = Color{S.r * M.r, S.g * M.g, S.b * M.b};
            }
        } else if (L.mode == MODE_NEBULA) {
            S = nebulaColor(snapshot, i, maskOrWhite(L, sample, sampleMask));
        } else if (L.mode == MODE_DUST) {
            const double t = dustThrough(L, maskOrWhite(L, sample, sampleMask));
            T = Color{T.r * t, T.g * t, T.b * t};
        } else if (L.mode == MODE_STARS) {
            T = stars::withLightAdded(T, starsLight(snapshot, i, u, v, w, false));
            continue;
        }
        T = add(T, S);
    }

    // A separate loop puts single stars over the other layers wherever they stand in the list; the
    // first loop adds just black for them.
    for (Int32 i = 0; i < count; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use || L.mode != MODE_SINGLE_STAR)
            continue;
        bool inCore = false;
        Color Q = calcSingleStar(snapshot, Vector3{x, y, z}, i, inCore);
        if (hasDust(snapshot)) {
            const double t = dustAfter(snapshot, i, sample, sampleMask);
            Q = Color{Q.r * t, Q.g * t, Q.b * t};
        }
        T = inCore ? Q : add(T, Q);
    }

    return grade(snapshot, T);
}

} // namespace nightdust::literal
