#pragma once

#include "render/composing.h"
#include "render/grading/grading.h"
#include "render/masks/group_masks.h"
#include "render/render_snapshot.h"
#include "render/support/unset_values.h"

namespace nightdust {

// The colours of a block's samples, a group of neighbouring samples at a time: each group composed over
// its backgrounds (looked up once a row), then graded GRADE_GROUP at a time. A composed colour waits
// until enough others have come (from this group or the next), so that their chains of work overlap and
// the vectors are full, and is then written to its place. A black sample takes the grading of black
// worked out at render start.
class BlockColors {
public:
    BlockColors(const RenderSnapshot& snapshot, Color* colors) : snapshot_(snapshot), colors_(colors) {}
    BlockColors(const BlockColors&) = delete;
    BlockColors& operator=(const BlockColors&) = delete;

    // The group of samples (at most GroupMasks::MAX_SAMPLES) at points[0 ..), block samples first
    // onwards, composed as composeGroup does with these layer functions.
    template <class StarField, class Mask, class SingleStar, class Light>
    [[gnu::always_inline]] void addGroup(Int32 first, const Vector3* points, int samples, StarField starField,
                                         Mask mask, SingleStar singleStar, Light light) {
        Unfilled<Color, GroupMasks::MAX_SAMPLES> totals;
        for (int s = 0; s < samples; ++s)
            totals.at[s] = background_.at(snapshot_, sampling::backgroundPosition(points[s]));
        sampling::composeGroup(snapshot_, samples, totals.at, starField, mask, singleStar, light);
        for (int s = 0; s < samples; ++s)
            add(first + s, totals.at[s]);
    }

    // Grades the colours still waiting; the caller's last step.
    void finish() {
        gradeColors(snapshot_, waiting_.at, count_);
        for (int k = 0; k < count_; ++k)
            colors_[place_[k]] = waiting_.at[k];
        count_ = 0;
    }

private:
    void add(Int32 index, Color total) {
        if (sampling::isBlack(total)) {
            colors_[index] = snapshot_.gradedBlack;
            return;
        }
        waiting_.at[count_] = total;
        place_[count_++] = index;
        if (count_ == GRADE_GROUP)
            finish();
    }

    const RenderSnapshot& snapshot_;
    Color* colors_;
    sampling::BackgroundRows background_;
    Unfilled<Color, GRADE_GROUP> waiting_;
    Int32 place_[GRADE_GROUP];
    int count_ = 0;
};

} // namespace nightdust
