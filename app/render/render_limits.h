#pragma once

#include <string>

namespace nightdust::app {

// How large a render may be, wherever it is asked for (the command line, the editor's file renders).
// 2^28 pixels is 4 GB of 16-byte pixels for the exports that hold the whole image.
inline constexpr int MAX_SIDE = 65536;
inline constexpr long long MAX_PIXELS = 1LL << 28;
inline constexpr int MAX_FACE_SIDE = 16384;

// A UsageError naming the limit when width × height is not a size a render may have.
void checkRenderSize(int width, int height);

} // namespace nightdust::app
