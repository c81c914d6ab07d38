#pragma once

#include "host/core/types.h"

#include <atomic>

namespace host {

class Document;

// What the host hands to a shader's render start. A fresh record has no document, linear workflow off
// and colour profile 0.
struct RenderInitRecord {
    Document* document = nullptr;
    bool linearWorkflow = false;
    Int32 documentColorProfile = 0;
    // Turned true by a host that no longer wants the render (null: it never stops one). A shader's long
    // loops look at it and give up; what the samples answer then is thrown away.
    const std::atomic<bool>* cancelled = nullptr;
};

// The spatial data of a sample, when the host supplies it. Only its position is used here.
struct VolumeData {
    Vector3 p;
};

// One sample: the texture coordinate (u, v, w) and optional volume data. It belongs to the calling
// thread; a shader may change it while it samples a sub-shader and must put it back.
struct SampleRecord {
    Vector3 p;
    VolumeData* vd = nullptr;
};

} // namespace host
