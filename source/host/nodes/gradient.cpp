#include "host/nodes/gradient.h"

#include "host/maths/portable_math.h"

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

// Whether a knot's bias moves the middle of its blend away from halfway.
bool hasBias(const GradientKnot& knot) {
    return knot.bias > 0.0 && knot.bias < 1.0 && knot.bias != 0.5;
}

// The power that moves the blend's middle to t = bias (1 without a bias).
double blendExponent(const GradientKnot& knot) {
    return hasBias(knot) ? math::log(0.5) / math::log(knot.bias) : 1.0;
}

// The share of the right knot's colour at fraction t of the way between two knots, following the left
// knot's bias (through its blend exponent) and interpolation code.
double blendWeight(const GradientKnot& left, double exponent, double t) {
    if (hasBias(left))
        t = math::pow(t, exponent);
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
    sortedExponents_.insert(sortedExponents_.begin() + (at - sorted_.begin()), blendExponent(sortedKnot));
    sorted_.insert(at, sortedKnot);
    return static_cast<Int32>(knots_.size() - 1);
}

void Gradient::removeAllKnots() {
    knots_.clear();
    sorted_.clear();
    sortedExponents_.clear();
}

std::optional<GradientRenderData> prepareRenderData(const Gradient* gradient, const RenderInitRecord&) {
    if (failPreparation.load(std::memory_order_relaxed))
        return std::nullopt;
    if (gradient == nullptr)
        return GradientRenderData{};
    return GradientRenderData{std::span<const GradientKnot>(gradient->sortedKnots()),
                              std::span<const double>(gradient->sortedBlendExponents())};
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
    const double s =
        blendWeight(a, data.blendExponents[static_cast<std::size_t>(right - 1 - knots.begin())], t);
    const Color ca = knotColor(a);
    const Color cb = knotColor(b);
    return {(1.0 - s) * ca.r + s * cb.r, (1.0 - s) * ca.g + s * cb.g, (1.0 - s) * ca.b + s * cb.b};
}

GradientEnds gradientEnds(const GradientRenderData& data) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    GradientEnds ends;
    const std::span<const GradientKnot> knots = data.knots;
    if (knots.empty()) {
        ends.lowEnd = INF; // black everywhere
        return ends;
    }
    // calcGradientPixel clamps the position to x in [0, 1], answers the first knot for x <= its
    // position and the last knot for any greater x at or beyond the last position.
    const double first = knots.front().position;
    const double last = knots.back().position;
    ends.low = knotColor(knots.front());
    ends.high = knotColor(knots.back());
    if (first >= 1.0)
        ends.lowEnd = INF;
    else if (first >= 0.0)
        ends.lowEnd = first;
    if (first < 0.0 && last <= 0.0)
        ends.highEnd = -INF; // every x lies beyond both
    else if (last > first && last <= 1.0)
        ends.highEnd = last;
    else if (last == first && last < 1.0)
        ends.highEnd = std::nextafter(last, INF); // beyond the one position
    return ends;
}

GradientChannelRange gradientChannelRange(const GradientRenderData& data) {
    GradientChannelRange range;
    bool first = true;
    for (const GradientKnot& knot : data.knots) {
        const Color c = knotColor(knot);
        for (const double channel : {c.r, c.g, c.b}) {
            if (std::isnan(channel))
                return GradientChannelRange{channel, channel};
            range.lowest = first ? channel : std::min(range.lowest, channel);
            range.highest = first ? channel : std::max(range.highest, channel);
            first = false;
        }
    }
    return range;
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
