#include "app/render/sample_footprint.h"

#include <host/maths/inverse_trig.h>
#include <host/maths/portable_math.h>

#include <cmath>

namespace nightdust::app {

namespace {

constexpr double PI = 3.141592653589793;

// The solid angle of the plane's rectangle from its centre to (a, b), signed as a b.
double cornerTerm(double a, double b) {
    return host::math::atan(a * b / std::sqrt(1.0 + a * a + b * b));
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
    for (int k = 0; k < lines; ++k)
        across_[static_cast<std::size_t>(k)] =
            (2.0 * k / (static_cast<double>(period_) * strata) - 1.0) * halfWidth_;
    corners_.resize(static_cast<std::size_t>(lines) * static_cast<std::size_t>(strata + 1));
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
        double* terms = corners_.data() + static_cast<std::size_t>(j) * lines;
        for (std::size_t k = 0; k < lines; ++k)
            terms[k] = cornerTerm(across_[k], b);
    }
}

host::SampleFootprint SubSampleFootprints::at(int x, int i, int j) const {
    if (onTexture_)
        return host::SampleFootprint{extentU_, extentV_, rowSolidAngle_[static_cast<std::size_t>(j)],
                                     strata_};
    const std::size_t lines = across_.size();
    const std::size_t k = static_cast<std::size_t>((x % period_) * strata_ + i);
    const double* top = corners_.data() + static_cast<std::size_t>(j) * lines;
    const double* bottom = top + lines;
    return host::SampleFootprint{0.0, 0.0, std::fabs(top[k + 1] - top[k] - bottom[k + 1] + bottom[k]),
                                 strata_};
}

} // namespace nightdust::app
