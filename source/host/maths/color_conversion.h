#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"

namespace host {

// The host's colour conversions. HSV triples are (hue, saturation, value) in the r, g, b fields, hue in
// turns (0 to 1).
HOST_API Color rgbToHsv(Color rgb);
HOST_API Color hsvToRgb(Color hsv);

} // namespace host
