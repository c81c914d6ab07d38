#pragma once

// Placeholder: the render snapshot (layer records, global values) is built in this folder.
namespace nightdust {
struct RenderSnapshot {};
} // namespace nightdust
