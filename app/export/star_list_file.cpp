/*
 * Converts the stars listed by a render into rows of floats and writes them as CSV text or binary
 * records. All changes of axes and units happen while the rows are built, so the writer only
 * serialises fields by position. Both formats take their field count from STAR_LIST_FIELDS.
 */
#include "app/export/star_list_file.h"

#include "app/render/sky_frame.h"
#include "app/system/app_errors.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace nightdust::app {

StarListFormat starListFormatFor(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    // The extension includes its dot and is matched exactly, so ".CSV" is refused.
    if (ext == ".csv")
        return StarListFormat::Csv;
    if (ext == ".bin" || ext == ".stars")
        return StarListFormat::Binary;
    throw UsageError("--star-list " + file.string() +
                     ": name a .csv file (text) or a .bin or .stars file (binary records)");
}

std::vector<StarListRow> starListRows(const std::vector<host::ListedStar>& stars, double pixelDegrees,
                                      double lightScale, const ExportPreset* engine) {
    std::vector<StarListRow> rows;
    rows.reserve(stars.size());
    for (const host::ListedStar& star : stars) {
        Direction d = directionOf(TexturePoint{star.u, star.v});
        if (engine)
            d = inWorldAxes(*engine, d);
        // The order must match STAR_LIST_FIELDS. Products are formed in double and narrowed last;
        // a core 1.5 pixels wide at 0.1 degrees per pixel becomes 0.15. The light scale leaves the
        // magnitude as listed.
        rows.push_back(StarListRow{
            static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z),
            static_cast<float>(star.r * lightScale), static_cast<float>(star.g * lightScale),
            static_cast<float>(star.b * lightScale), static_cast<float>(star.magnitude),
            static_cast<float>(star.temperature), static_cast<float>(star.coreWidth * pixelDegrees)});
    }
    return rows;
}

namespace {

void putLittleEndian(std::FILE* out, std::uint32_t word) {
    // Shifting the value makes the output independent of the host's byte order: 0x01020304 is
    // written as 04 03 02 01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                    static_cast<unsigned char>(word >> 16),
                                    static_cast<unsigned char>(word >> 24)};
    std::fwrite(bytes, 1, sizeof bytes, out);
}

} // namespace

void writeStarList(std::FILE* out, StarListFormat format, const std::vector<StarListRow>& rows) {
    // The header takes 16 bytes and each record 36, so two stars make 88 bytes; an empty list is
    // just the header.
    if (format == StarListFormat::Binary) {
        std::fwrite(STAR_LIST_MAGIC, 1, sizeof STAR_LIST_MAGIC, out);
        putLittleEndian(out, STAR_LIST_VERSION);
        putLittleEndian(out, static_cast<std::uint32_t>(rows.size()));
        putLittleEndian(out, static_cast<std::uint32_t>(STAR_LIST_FIELDS.size()));
        for (const StarListRow& row : rows)
            for (const float field : row) {
                std::uint32_t bits = 0;
                // Copies the float's bit pattern, where a cast would convert its value: 1.0f
                // becomes 0x3F800000.
                std::memcpy(&bits, &field, sizeof bits);
                putLittleEndian(out, bits);
            }
        return;
    }
    // The separator goes before each name but the first, leaving no trailing comma. The heading is
    // written even when there are no rows.
    for (std::size_t k = 0; k < STAR_LIST_FIELDS.size(); ++k)
        std::fprintf(out, "%s%s", k ? "," : "", STAR_LIST_FIELDS[k]);
    std::fputc('\n', out);
    // Nine significant digits give each float32 back exactly.
    for (const StarListRow& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k)
            std::fprintf(out, "%s%.9g", k ? "," : "", static_cast<double>(row[k]));
        std::fputc('\n', out);
    }
}

} // namespace nightdust::app
