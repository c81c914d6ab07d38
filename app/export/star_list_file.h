#pragma once

#include "app/export/export_presets.h"

#include <host/nodes/render_records.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace nightdust::app {

// A star list's file: CSV (.csv) or the binary records (.bin, .stars).
enum class StarListFormat { Csv, Binary };

// By the file's extension; UsageError naming the file and the extensions otherwise.
StarListFormat starListFormatFor(const std::filesystem::path& file);

// The brightest magnitude --star-list-limit takes and the faintest: a list of every star a layer draws
// is at most its faint limit.
inline constexpr double LOWEST_STAR_LIST_LIMIT = -30.0;
inline constexpr double HIGHEST_STAR_LIST_LIMIT = 30.0;
inline constexpr double DEFAULT_STAR_LIST_LIMIT = 4.0;

// The fields of a row, in order: x, y, z (the unit direction), r, g, b (light times steradians),
// magnitude, temperature (kelvin), size (the core's standard deviation, degrees).
inline constexpr std::array<const char*, 9> STAR_LIST_FIELDS{"x", "y",         "z",           "r",   "g",
                                                             "b", "magnitude", "temperature", "size"};
using StarListRow = std::array<float, STAR_LIST_FIELDS.size()>;

// The binary file: "NDST", then the version, the record count and the field count as little-endian
// 32-bit unsigned integers, then the records, each its fields as little-endian float32.
inline constexpr char STAR_LIST_MAGIC[4] = {'N', 'D', 'S', 'T'};
inline constexpr unsigned STAR_LIST_VERSION = 1;

// The rows of the listed stars: directions in the sky frame, or in an engine's world axes; `pixelDegrees`
// is the image's pixel in degrees, which the core's width in pixels is measured by; the light is scaled
// as the float image's (its exposure).
std::vector<StarListRow> starListRows(const std::vector<host::ListedStar>& stars, double pixelDegrees,
                                      double lightScale, const ExportPreset* engine);

// Writes the rows; a failed write shows in the stream's error flag.
void writeStarList(std::FILE* out, StarListFormat format, const std::vector<StarListRow>& rows);

} // namespace nightdust::app
