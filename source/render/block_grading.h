#pragma once

#include "render/grading.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/unfilled.h"

namespace nightdust {

// The grading of a block's samples, GRADE_GROUP at a time: a composed colour waits until enough others
// have come (from this group of samples or the next), then they are graded together, so that their
// chains of work overlap and the vectors are full, and each is written to its place. A black sample
// takes the grading of black worked out at render start.
class BlockGrading {
public:
    BlockGrading(const RenderSnapshot& snapshot, Color* colors) : snapshot_(snapshot), colors_(colors) {}
    BlockGrading(const BlockGrading&) = delete;
    BlockGrading& operator=(const BlockGrading&) = delete;

    // Sample `index`'s composed, ungraded colour.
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

    // Grades the colours still waiting; the caller's last step.
    void finish() {
        gradeColors(snapshot_, waiting_.at, count_);
        for (int k = 0; k < count_; ++k)
            colors_[place_[k]] = waiting_.at[k];
        count_ = 0;
    }

private:
    const RenderSnapshot& snapshot_;
    Color* colors_;
    Unfilled<Color, GRADE_GROUP> waiting_;
    Int32 place_[GRADE_GROUP];
    int count_ = 0;
};

} // namespace nightdust
