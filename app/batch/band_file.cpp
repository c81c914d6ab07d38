/*
 * Writes the header of a band file, checks it again on opening, and reads single rows of raw
 * colours back. The header is a 16-byte tag and four 32-bit words, and the rows follow it without
 * gaps, so a row's place is computed from its index. The reader compares the stored shape with the
 * expected one before a row can be read, and readRow then relies on that width.
 */
#include "app/batch/band_file.h"

#include "app/system/app_errors.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace nightdust::app {

namespace {

// Fifteen characters and the closing zero fill the 16 bytes exactly, so the zero is part of the
// tag that is written and compared.
constexpr char MAGIC[16] = "nightdust band1";
constexpr long HEADER_BYTES = 16 + 4 * 4;

// Lowest byte first whatever the machine's own order: 1920 (0x780) is stored as 80 07 00 00.
void putWord(unsigned char* at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<unsigned char>(value >> (8 * k));
}

std::uint32_t getWord(const unsigned char* at) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= static_cast<std::uint32_t>(at[k]) << (8 * k);
    return value;
}

std::string shapeText(const BandShape& s) {
    return std::to_string(s.rowCount) + " rows from row " + std::to_string(s.firstRow) + " of " +
           std::to_string(s.width) + " x " + std::to_string(s.imageHeight);
}

} // namespace

void writeBandHeader(std::FILE* out, const BandShape& shape) {
    unsigned char header[HEADER_BYTES];
    std::memcpy(header, MAGIC, 16);
    putWord(header + 16, static_cast<std::uint32_t>(shape.width));
    putWord(header + 20, static_cast<std::uint32_t>(shape.imageHeight));
    putWord(header + 24, static_cast<std::uint32_t>(shape.firstRow));
    putWord(header + 28, static_cast<std::uint32_t>(shape.rowCount));
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header)
        throw InputError("cannot write the band's header");
}

BandReader::BandReader(const std::filesystem::path& file, const BandShape& expected)
    : name_(file.string()), shape_(expected) {
    // A constructor that throws never gets its destructor run, so each refusal below closes the
    // file itself.
    in_ = std::fopen(name_.c_str(), "rb");
    if (!in_)
        throw InputError(name_ + ": cannot open the band: " + std::strerror(errno));
    unsigned char header[HEADER_BYTES];
    BandShape found;
    const bool read = std::fread(header, 1, sizeof header, in_) == sizeof header;
    if (read) {
        found = {static_cast<int>(getWord(header + 16)), static_cast<int>(getWord(header + 20)),
                 static_cast<int>(getWord(header + 24)), static_cast<int>(getWord(header + 28))};
    }
    if (!read || std::memcmp(header, MAGIC, 16) != 0) {
        std::fclose(in_);
        throw InputError(name_ + ": not a band file");
    }
    // The tag is tested before the shape, so a foreign file is not reported with meaningless
    // sizes.
    if (!(found == expected)) {
        std::fclose(in_);
        throw InputError(name_ + ": holds " + shapeText(found) + ", expected " + shapeText(expected));
    }
}

BandReader::~BandReader() {
    std::fclose(in_);
}

void BandReader::readRow(int row, host::Color* out) {
    static_assert(sizeof(host::Color) == 3 * sizeof(double),
                  "a band row is the colours' doubles as they are");
    const std::size_t width = static_cast<std::size_t>(shape_.width);
    // With 24-byte colours and a width of 100, row 2 starts at 32 + 2 * 100 * 24 = 4832. The
    // product is taken in long long because a large band's offset does not fit an int.
    const long long offset = HEADER_BYTES + static_cast<long long>(row) * static_cast<long long>(width) *
                                                static_cast<long long>(sizeof(host::Color));
    if (::fseeko(in_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(out, sizeof(host::Color), width, in_) != width)
        throw InputError(name_ + ": row " + std::to_string(row) + " is missing: the band is cut short");
}

} // namespace nightdust::app
