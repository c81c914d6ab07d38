#pragma once

#include <host/nodes/render_records.h>

namespace nightdust {

struct RenderSnapshot;

// Hands the host every star of the render's `stars` layers below the record's magnitude, as the image
// draws it: where its centre lies on the sky sphere, its whole light in the document's units times
// steradians, its magnitude, temperature and core. The stars a layer's mask thins away are not listed.
// Refused (record.refusal) without Sky Sphere: the flat texture's stars lie on no sphere.
void listStars(const RenderSnapshot& snapshot, host::StarListRecord& record);

} // namespace nightdust
