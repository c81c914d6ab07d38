#include "app/render/sample_footprint.h"

#include <host/maths/inverse_trig.h>
#include <host/maths/portable_math.h>

#include <cmath>

namespace nightdust::app {

namespace {

constexpr double PI = 3.141592653589793;

// The solid angle of the plane's rectangle from its centre to corner (a, b) is
// atan(a b / sqrt(1 + a^2 + b^2)), the angle of the complex number sqrt(1 + a^2 + b^2) + i a b. A patch's
// solid angle adds and subtracts four such angles: the angle of the product of their numbers (and of
// the conjugates of those subtracted), so one arc tangent a patch, of a small argument, and none per
// corner.
struct CornerTerm {
    double re = 1.0;
    double im = 0.0;
};

CornerTerm cornerTerm(double a, double b) {
    return CornerTerm{std::sqrt(1.0 + a * a + b * b), a * b};
}

CornerTerm times(CornerTerm x, CornerTerm y) {
    return CornerTerm{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

CornerTerm conjugate(CornerTerm x) {
    return CornerTerm{x.re, -x.im};
}

// The angle of a patch's product. Nearly every patch is small, its tangent t below 2^-10, where
// t - t^3/3 + t^5/5 - t^7/7 is the arc tangent to far below the last place (the next term is t^9/9):
// a few operations instead of the general arc tangent's series.
double patchAngle(CornerTerm patch) {
    if (patch.re > 0.0) {
        const double t = patch.im / patch.re;
        if (std::fabs(t) <= 1.0 / 1024.0) {
            const double t2 = t * t;
            return t * (1.0 - t2 * (1.0 / 3.0 - t2 * (1.0 / 5.0 - t2 * (1.0 / 7.0))));
        }
    }
    return host::math::atan2(patch.im, patch.re);
}

} // namespace

SubSampleFootprints::SubSampleFootprints(const Sheet& sheet, int strata)
    : strata_(strata), height_(sheet.height()) {
    const ProjectionSettings& settings = sheet.settings();
    if (settings.projection == Projection::Equirect) {
        extentU_ = 1.0 / (static_cast<double>(sheet.width()) * strata);
        extentV_ = 1.0 / (static_cast<double>(sheet.height()) * strata);
        rowSolidAngle_.resize(static_cast<std::size_t>(strata));
        return;
    }
    onTexture_ = false;
    if (settings.projection == Projection::Cube) {
        period_ = settings.faceSize;
        rowsPerPlane_ = settings.faceSize;
    } else {
        period_ = sheet.width();
        rowsPerPlane_ = sheet.height();
        halfWidth_ = sheet.camera().halfWidth;
        halfHeight_ = sheet.camera().halfHeight;
    }
    const int lines = period_ * strata + 1;
    across_.resize(static_cast<std::size_t>(lines));
    // Symmetric about the centre to the bit, so that the right half's terms are the left half's mirrored.
    for (int k = 0; k < lines; ++k)
        across_[static_cast<std::size_t>(k)] =
            2 * k <= lines - 1 ? (2.0 * k / (static_cast<double>(period_) * strata) - 1.0) * halfWidth_
                               : -across_[static_cast<std::size_t>(lines - 1 - k)];
    corners_.resize(2 * static_cast<std::size_t>(lines) * static_cast<std::size_t>(strata + 1));
}

void SubSampleFootprints::prepareRow(int y) {
    const int n = strata_;
    if (onTexture_) {
        // A band of latitude from polar angle a to b, du of the way around: 2 pi du (cos a - cos b),
        // written as a product so that a thin band keeps its digits.
        const double lines = static_cast<double>(height_) * n;
        for (int j = 0; j < n; ++j) {
            const double top = PI * ((static_cast<double>(y) * n + j) / lines);
            const double bottom = PI * ((static_cast<double>(y) * n + j + 1) / lines);
            rowSolidAngle_[static_cast<std::size_t>(j)] = 2.0 * PI * extentU_ * 2.0 *
                                                          host::math::sin(0.5 * (top + bottom)) *
                                                          host::math::sin(0.5 * (bottom - top));
        }
        return;
    }
    const int local = y % rowsPerPlane_;
    const std::size_t lines = across_.size();
    for (int j = 0; j <= n; ++j) {
        const double b =
            (1.0 - 2.0 * ((static_cast<double>(local) * n + j) / (static_cast<double>(rowsPerPlane_) * n))) *
            halfHeight_;
        double* terms = corners_.data() + 2 * static_cast<std::size_t>(j) * lines;
        for (std::size_t k = 0; 2 * k <= lines - 1; ++k) {
            const CornerTerm term = cornerTerm(across_[k], b);
            const std::size_t mirror = lines - 1 - k;
            terms[2 * k] = term.re;
            terms[2 * k + 1] = term.im;
            terms[2 * mirror] = term.re; // a to -a: the same root, the product negated
            terms[2 * mirror + 1] = -term.im;
        }
    }
}

void SubSampleFootprints::fillRow(std::vector<host::SampleFootprint>& out) const {
    const std::size_t perPixel = static_cast<std::size_t>(strata_) * static_cast<std::size_t>(strata_);
    for (std::size_t pixel = 0; pixel < out.size() / perPixel; ++pixel)
        fillPixel(0, out.data() + pixel * perPixel);
}

void SubSampleFootprints::fillPixel(int x, host::SampleFootprint* out) const {
    const int n = strata_;
    if (onTexture_) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                *out++ =
                    host::SampleFootprint{extentU_, extentV_, rowSolidAngle_[static_cast<std::size_t>(j)], n};
        return;
    }
    const std::size_t lines = across_.size();
    const std::size_t first = static_cast<std::size_t>((x < period_ ? x : x % period_) * n);
    const auto term = [](const double* at) { return CornerTerm{at[0], at[1]}; };
    for (int j = 0; j < n; ++j) {
        const double* top = corners_.data() + 2 * (static_cast<std::size_t>(j) * lines + first);
        const double* bottom = top + 2 * lines;
        for (int i = 0; i < n; ++i, top += 2, bottom += 2) {
            const CornerTerm patch = times(times(term(top + 2), conjugate(term(top))),
                                           times(conjugate(term(bottom + 2)), term(bottom)));
            // Down the sheet the plane's b falls, so the angle is positive; beyond pi (one pixel of a
            // camera of a wide view) the arc tangent has wrapped round.
            const double angle = patchAngle(patch);
            *out++ = host::SampleFootprint{0.0, 0.0, angle < 0.0 ? angle + 2.0 * PI : angle, n};
        }
    }
}

} // namespace nightdust::app
