#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/nodes/custom_data.h"
#include "host/nodes/render_records.h"

#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace host {

inline constexpr Int32 CUSTOMDATATYPE_GRADIENT = 1000481;
inline constexpr Int32 GRADIENT_MODE = 1002; // integer setting; 0 = colour gradient

struct GradientKnot {
    Color color;
    double brightness = 1.0;
    double position = 0.0;
    double bias = 0.5;
    Int32 index = 0;
    Int32 interpolation = 2;
    friend bool operator==(const GradientKnot&, const GradientKnot&) = default;
};

// Interpolation codes of a knot towards the next one.
namespace interpolation {
inline constexpr Int32 SMOOTH = 2;
inline constexpr Int32 LINEAR = 3;
inline constexpr Int32 LINEAR_ALT = 4;
inline constexpr Int32 STEP = 5;
} // namespace interpolation

// Ready-to-sample form of a gradient: its knots sorted by position. It views the gradient's own sorted
// copy, so preparing it allocates nothing; it stays valid while the gradient is alive and unchanged.
struct GradientRenderData {
    std::span<const GradientKnot> knots;
    // Beside each knot, the power its bias gives the blend towards the next knot, worked out when the
    // knot was added rather than at every lookup.
    std::span<const double> blendExponents;
    bool empty() const { return knots.empty(); }
};

// The host's colour gradient (custom data type 1000481).
class HOST_API Gradient final : public CustomData {
public:
    Gradient() = default;

    // Make and release, as the host offers them. make() answers null when the host cannot make one
    // (tests can ask for that with testing::failGradientMake).
    static Gradient* make();
    static void release(Gradient*& gradient);

    Int32 customDataType() const override { return CUSTOMDATATYPE_GRADIENT; }
    std::unique_ptr<CustomData> clone() const override;
    bool equals(const CustomData& other) const override;

    Int32 setting(Int32 id) const { return id == GRADIENT_MODE ? mode_ : 0; }
    void setSetting(Int32 id, Int32 value);

    // Appends a knot; returns its index in insertion order.
    Int32 insertKnot(const GradientKnot& knot);
    void removeAllKnots();
    // Knots in insertion order.
    const std::vector<GradientKnot>& knots() const { return knots_; }
    // Knots sorted by position (stable for equal positions).
    const std::vector<GradientKnot>& sortedKnots() const { return sorted_; }
    // The blend exponent of each sorted knot (see GradientRenderData).
    const std::vector<double>& sortedBlendExponents() const { return sortedExponents_; }

private:
    Int32 mode_ = 0;
    std::vector<GradientKnot> knots_;
    std::vector<GradientKnot> sorted_;
    std::vector<double> sortedExponents_;
};

// PrepareRenderData: the render data of a gradient, or nothing when the host reports an error. A null
// gradient prepares to empty render data.
HOST_API std::optional<GradientRenderData> prepareRenderData(const Gradient* gradient,
                                                             const RenderInitRecord& record);
// Releases prepared render data (nothing to free for a view; kept so callers pair every preparation).
inline void releaseRenderData(GradientRenderData&) {}

// CalcGradientPixel: the colour at a position, clamped to [0, 1]; black for empty render data (the
// host has no default gradient render data).
HOST_API Color calcGradientPixel(const GradientRenderData& data, double position);

// What calcGradientPixel answers at and beyond the ends of the render data, so that a caller can take
// those colours once per render: every position p <= lowEnd answers `low`, every p >= highEnd answers
// `high`, bit for bit. An end that holds for no position is NaN, which no comparison passes.
struct GradientEnds {
    double lowEnd = std::numeric_limits<double>::quiet_NaN();
    Color low;
    double highEnd = std::numeric_limits<double>::quiet_NaN();
    Color high;
};
HOST_API GradientEnds gradientEnds(const GradientRenderData& data);

// The smallest and the largest channel of the knots' colours × brightness: 0 and 0 without knots, NaN
// and NaN when a channel is NaN. Every colour calcGradientPixel answers is black or has each channel a
// blend (1 - s)·a + s·b, 0 <= s <= 1, of two such channels.
struct GradientChannelRange {
    double lowest = 0.0;
    double highest = 0.0;
};
HOST_API GradientChannelRange gradientChannelRange(const GradientRenderData& data);

namespace testing {
// Makes Gradient::make() answer null while set.
HOST_API void failGradientMake(bool fail);
// Makes prepareRenderData() report an error while set.
HOST_API void failGradientPreparation(bool fail);
} // namespace testing

} // namespace host
