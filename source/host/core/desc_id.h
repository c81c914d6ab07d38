#pragma once

#include "host/core/types.h"

#include <array>

namespace host {

// One level of a description id: parameter id, data type, creator.
struct DescLevel {
    Int32 id = 0;
    Int32 dataType = 0;
    Int32 creator = 0;
    friend bool operator==(const DescLevel&, const DescLevel&) = default;
};

// A description id of up to three levels. The plug-in looks only at the first level.
struct DescID {
    std::array<DescLevel, 3> levels{};
    Int32 depth = 0;

    DescID() = default;
    explicit DescID(DescLevel first) : depth(1) { levels[0] = first; }
    DescID(DescLevel first, DescLevel second) : depth(2) {
        levels[0] = first;
        levels[1] = second;
    }

    // {id, dataType, creator} as the only level.
    static DescID oneLevel(Int32 id, Int32 dataType = 0, Int32 creator = 0) {
        return DescID(DescLevel{id, dataType, creator});
    }

    Int32 firstLevelId() const { return depth > 0 ? levels[0].id : 0; }

    friend bool operator==(const DescID& a, const DescID& b) {
        if (a.depth != b.depth)
            return false;
        for (Int32 i = 0; i < a.depth; ++i)
            if (!(a.levels[i] == b.levels[i]))
                return false;
        return true;
    }
};

} // namespace host
