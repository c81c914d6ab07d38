#include "gradient.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace host {

namespace {

std::atomic<bool> failMake{false};
std::atomic<bool> failPreparation{false};

// Where a knot sorts and interpolates: a NaN position would break the ordering, so it counts as 0.
double knotPosition(const GradientKnot& knot) {
    return std::isnan(knot.position) ? 0.0 : knot.position;
}

Color knotColor(const GradientKnot& knot) {
    return {knot.color.r * knot.brightness, knot.color.g * knot.brightness, knot.color.b * knot.brightness};
}

// The share of the right knot's colour at fraction t of the way between two knots, following the left
// knot's bias and interpolation code.
double blendWeight(const GradientKnot& left, double t) {
    const double bias = left.bias;
    if (bias > 0.0 && bias < 1.0 && bias != 0.5)
        t = std::pow(t, std::log(0.5) / std::log(bias)); // the blend's middle moves to t = bias
    switch (left.interpolation) {
    case interpolation::SMOOTH:
        return t * t * (3.0 - 2.0 * t);
    case interpolation::STEP:
        return 0.0;
    case interpolation::LINEAR:
    case interpolation::LINEAR_ALT:
    default:
        return t;
    }
}

} // namespace

Gradient* Gradient::make() {
    if (failMake.load(std::memory_order_relaxed))
        return nullptr;
    return new (std::nothrow) Gradient();
}

void Gradient::release(Gradient*& gradient) {
    delete gradient;
    gradient = nullptr;
}

std::unique_ptr<CustomData> Gradient::clone() const {
    return std::make_unique<Gradient>(*this);
}

bool Gradient::equals(const CustomData& other) const {
    if (other.customDataType() != CUSTOMDATATYPE_GRADIENT)
        return false;
    const auto* gradient = dynamic_cast<const Gradient*>(&other);
    return gradient != nullptr && mode_ == gradient->mode_ && knots_ == gradient->knots_;
}

void Gradient::setSetting(Int32 id, Int32 value) {
    // The mode is the only setting this host's gradient keeps.
    if (id == GRADIENT_MODE)
        mode_ = value;
}

Int32 Gradient::insertKnot(const GradientKnot& knot) {
    knots_.push_back(knot);
    GradientKnot sortedKnot = knot;
    sortedKnot.position = knotPosition(knot);
    // After every knot of equal position, so equal positions keep their insertion order.
    const auto at = std::upper_bound(
        sorted_.begin(), sorted_.end(), sortedKnot.position,
        [](double position, const GradientKnot& other) { return position < other.position; });
    sorted_.insert(at, sortedKnot);
    return static_cast<Int32>(knots_.size() - 1);
}

void Gradient::removeAllKnots() {
    knots_.clear();
    sorted_.clear();
}

std::optional<GradientRenderData> prepareRenderData(const Gradient* gradient, const RenderInitRecord&) {
    if (failPreparation.load(std::memory_order_relaxed))
        return std::nullopt;
    if (gradient == nullptr)
        return GradientRenderData{};
    return GradientRenderData{std::span<const GradientKnot>(gradient->sortedKnots())};
}

Color calcGradientPixel(const GradientRenderData& data, double position) {
    const std::span<const GradientKnot> knots = data.knots;
    if (knots.empty())
        return {};
    const double x = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    if (x <= knots.front().position)
        return knotColor(knots.front());
    if (x >= knots.back().position)
        return knotColor(knots.back());

    // The first knot right of x; the one before it lies at or left of x, so pa <= x < pb.
    const auto right =
        std::upper_bound(knots.begin(), knots.end(), x,
                         [](double value, const GradientKnot& k) { return value < k.position; });
    const GradientKnot& a = *(right - 1);
    const GradientKnot& b = *right;
    double t = (x - a.position) / (b.position - a.position);
    // Infinite knot positions give inf/inf; keep the fraction a fraction.
    if (!(t >= 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    const double s = blendWeight(a, t);
    const Color ca = knotColor(a);
    const Color cb = knotColor(b);
    return {(1.0 - s) * ca.r + s * cb.r, (1.0 - s) * ca.g + s * cb.g, (1.0 - s) * ca.b + s * cb.b};
}

namespace testing {
void failGradientMake(bool fail) {
    failMake.store(fail, std::memory_order_relaxed);
}
void failGradientPreparation(bool fail) {
    failPreparation.store(fail, std::memory_order_relaxed);
}
} // namespace testing

} // namespace host
