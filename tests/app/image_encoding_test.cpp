// The image encoders: our own deflate checked against zlib's inflate, and the files checked by reading
// them back with libpng and OpenEXR.
#include "app_test_support.h"

#include <encoding/deflate_pieces.h>
#include <encoding/huffman_codes.h>
#include <encoding/image_encoder.h>
#include <encoding/non_black_mask.h>
#include <encoding/piece_scheduler.h>
#include <image_writers.h>

#include <host/png_image.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace nightdust::app;
using namespace nightdust::encoding;
using Bytes = std::vector<unsigned char>;

// Inflates a zlib stream with zlib itself, which also checks the Adler-32 at its end.
Bytes inflateWithZlib(const Bytes& stream, std::size_t expectedSize) {
    // The spare byte leaves room for a stream that inflates to one byte too many, so the size zlib
    // reports differs from the expected one and the caller's comparison fails. It also gives the
    // empty case a real buffer to point at.
    Bytes out(expectedSize + 1);
    uLongf size = static_cast<uLongf>(out.size());
    // size goes in as the room in out and comes back as the bytes written, which is why out is cut
    // to it afterwards.
    const int status = ::uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a refusal the caller still gets whatever was inflated and
    // compares it.
    EXPECT_EQ(status, Z_OK) << "zlib refused the stream";
    out.resize(size);
    return out;
}

// A zlib stream made of pieces compressed apart, the way the PNG encoder joins them.
Bytes zlibFromPieces(const Bytes& data, const std::vector<std::size_t>& cuts,
                     const std::vector<int>& distances) {
    // The zlib header is written once here and the checksum once at the end; the pieces between
    // them are bare deflate data.
    Bytes stream(ZLIB_HEADER, ZLIB_HEADER + sizeof ZLIB_HEADER);
    // 1 is the Adler-32 of no data, so the first combine yields the first piece's own checksum.
    std::uint32_t adler = 1;
    // cuts must be sorted, start at 0 and end at data.size(). n + 1 cuts make n pieces, and two
    // equal cuts make an empty one.
    for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
        const std::size_t size = cuts[p + 1] - cuts[p];
        Bytes packed(deflatePieceBound(size));
        // The third argument marks the last piece: with cuts {0, 5, 9} it is false for p = 0 and
        // true for p = 1. An inflater stops at the first block flagged as final, so flagging an
        // earlier piece would cut the stream short there.
        const DeflatedPiece piece =
            deflatePiece({data.data() + cuts[p], size}, distances, p + 2 == cuts.size(), packed.data());
        EXPECT_LE(piece.size, packed.size());
        stream.insert(stream.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(piece.size));
        // Combining needs the length of the second part before compression, hence size and not
        // piece.size.
        adler = adler32Combine(adler, piece.adler, size);
    }
    // The zlib trailer holds the checksum with its highest byte first, so the shifts run 24, 16,
    // 8, 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<unsigned char>(adler >> shift));
    return stream;
}

// One input and the name that failure messages print for it.
struct DeflateCase {
    const char* name;
    Bytes data;
};

// The fixed seed gives the same inputs on each run. One generator feeds the noise, the shuffle and
// the stars in turn, so a new draw placed between them changes the data of the cases after it.
std::vector<DeflateCase> deflateCases() {
    std::mt19937 random(7);
    auto noise = [&](std::size_t n) {
        Bytes b(n);
        for (unsigned char& v : b)
            v = static_cast<unsigned char>(random());
        return b;
    };
    std::vector<DeflateCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {42}});
    cases.push_back({"two bytes", {0, 0}});
    cases.push_back({"run of three", {9, 9, 9}});
    // Far longer than deflate's longest match of 258 bytes and than its window of 32768, so the
    // run has to be split into many matches.
    cases.push_back({"long run", Bytes(100000, 0)});
    cases.push_back({"run of 255s", Bytes(1000, 255)});
    cases.push_back({"noise", noise(70000)});
    Bytes pixels;
    // 15000 bytes that repeat with period 3: a match at distance 3 fits, one at distance 1 does
    // not get past the edge between two different bytes.
    for (int i = 0; i < 5000; ++i)
        pixels.insert(pixels.end(), {200, 17, 255});
    cases.push_back({"one colour", pixels});
    Bytes pairs;
    // Period 2, which suits the distance list that starts with 2 and has no 1.
    for (int i = 0; i < 3000; ++i)
        pairs.insert(pairs.end(), {0x3F, 0xC1});
    cases.push_back({"byte pairs", pairs});
    // Runs of every length around the match limits, broken by single bytes.
    Bytes runs;
    // Deflate matches are 3 to 258 bytes long. At distance 1 a run of 259 is one literal and one
    // full match, and a run of 260 leaves a single byte over, too short for a match of its own.
    // Going up to 599 crosses the limit twice. The complement that follows a run differs from the
    // run's byte, so the run ends there.
    for (int length = 1; length < 600; length += 1) {
        runs.insert(runs.end(), static_cast<std::size_t>(length), static_cast<unsigned char>(length));
        runs.push_back(static_cast<unsigned char>(~length));
    }
    cases.push_back({"runs of every length", runs});
    // Byte k occurring as often as the k-th Fibonacci number: an unlimited Huffman code would need
    // codes far longer than deflate's 15 bits.
    Bytes skewed;
    // The step turns (a, b) into (b, a + b) without a temporary: b takes the sum first, then a = b
    // - a recovers the old b. So a goes 1, 1, 2, 3, 5 and so on for 26 byte values, 317810 bytes
    // altogether. The factor 7 spreads the values from 0 to 175, leaving unused symbols between
    // them.
    for (std::uint64_t k = 0, a = 1, b = 1; k < 26; ++k, b = a + b, a = b - a)
        for (std::uint64_t n = 0; n < a; ++n)
            skewed.push_back(static_cast<unsigned char>(k * 7));
    // In order, equal bytes would form long runs that matches swallow. Shuffled, most of them have
    // to be coded as literals, which carries the skew into the Huffman table.
    std::shuffle(skewed.begin(), skewed.end(), random);
    cases.push_back({"skewed frequencies", skewed});
    Bytes sky(200000, 0);
    // Stars sit 997 bytes apart, so the runs of zeros between them are longer than one match can
    // cover. A star's byte may itself come out as 0.
    for (std::size_t i = 0; i < sky.size(); i += 997)
        sky[i] = static_cast<unsigned char>(random());
    cases.push_back({"sparse stars", sky});
    return cases;
}

TEST(Deflate, EveryInputInflatesBackWhole) {
    for (const DeflateCase& c : deflateCases()) {
        // The lists of match distances to try: a lone distance, mixed ones, one that reaches
        // deflate's limit of 32768, and none at all. Many inputs are shorter than the larger
        // distances, which must then simply find no match.
        for (const std::vector<int>& distances :
             std::vector<std::vector<int>>{{1}, {1, 3, 3001}, {2, 4, 32768}, {}}) {
            // The buffer starts at the bound for this input size, and the size the compressor
            // returns trims it, so zlib sees no stray bytes after the checksum.
            Bytes stream(zlibBound(c.data.size()));
            stream.resize(zlibCompress(c.data, distances, stream.data()));
            EXPECT_EQ(inflateWithZlib(stream, c.data.size()), c.data) << c.name << ", " << distances.size();
        }
    }
}

TEST(Deflate, PiecesCompressedApartJoinIntoOneStream) {
    std::mt19937 random(11);
    for (const DeflateCase& c : deflateCases()) {
        // Trial t adds 3t random cuts to the two ends, which gives 1, 4, 7 and 10 pieces.
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<std::size_t> cuts = {0, c.data.size()};
            // The modulus is size + 1 so that a cut can fall on the very end. The last piece is
            // then empty and must still close the stream.
            for (int k = 0; k < trial * 3; ++k)
                cuts.push_back(c.data.empty() ? 0 : random() % (c.data.size() + 1));
            std::sort(cuts.begin(), cuts.end()); // empty pieces included
            EXPECT_EQ(inflateWithZlib(zlibFromPieces(c.data, cuts, {1, 3}), c.data.size()), c.data)
                << c.name << ", " << cuts.size() - 1 << " pieces";
        }
    }
}

TEST(Deflate, ChecksumsAgreeWithZlib) {
    for (const DeflateCase& c : deflateCases()) {
        // zlib gives the reference value. For the empty input data() may be null, for which zlib
        // returns the starting value 1, the right checksum of nothing.
        const uLong expected = ::adler32(1, c.data.data(), static_cast<uInt>(c.data.size()));
        EXPECT_EQ(adler32(1, c.data.data(), c.data.size()), expected) << c.name;
        Bytes out(deflatePieceBound(c.data.size()));
        // The checksum that comes with a deflated piece covers the bytes before compression, so it
        // must equal that of the plain input.
        EXPECT_EQ(deflatePiece(c.data, std::vector<int>{1, 3}, true, out.data()).adler, expected) << c.name;
        // Rounds down: an input of one byte splits into 0 and 1, so combining with an empty first
        // part is covered as well.
        const std::size_t half = c.data.size() / 2;
        const std::uint32_t first = adler32(1, c.data.data(), half);
        const std::uint32_t second = adler32(1, c.data.data() + half, c.data.size() - half);
        EXPECT_EQ(adler32Combine(first, second, c.data.size() - half), expected) << c.name;
    }
}

// Checks three rules of huffmanLengths: no length exceeds the limit, a symbol that occurs gets a
// code, and a table of two or more symbols gets a complete code even if one symbol or none occurs.
TEST(HuffmanLengths, CompleteCodesWithinTheLimitForAnyFrequencies) {
    std::mt19937 random(3);
    std::vector<std::vector<std::uint32_t>> tables = {
        std::vector<std::uint32_t>(19, 0),  // nothing occurs
        {0, 0, 5},                          // one symbol
        {1, 1},                             // two
        std::vector<std::uint32_t>(286, 1), // all alike
    };
    std::vector<std::uint32_t> fibonacci(286, 0);
    // 40 Fibonacci numbers at symbols 0, 7, up to 273, with zeros between. The largest is
    // 102334155, so the clamp to 32 bits does not come into play. Without a limit, such counts
    // would push the rarest symbols to depths near 39.
    for (std::uint64_t k = 0, a = 1, b = 1; k < 40; ++k, b = a + b, a = b - a)
        fibonacci[k * 7] = static_cast<std::uint32_t>(std::min<std::uint64_t>(a, 0xFFFFFFFFu));
    tables.push_back(fibonacci);
    for (int t = 0; t < 50; ++t) {
        std::vector<std::uint32_t> table(1 + random() % 286);
        // About a third of the symbols do not occur. The random shift of 0 to 31 bits spreads the
        // others over many magnitudes, where unshifted draws would mostly be of similar size.
        for (std::uint32_t& f : table)
            f = random() % 3 == 0 ? 0 : static_cast<std::uint32_t>(random() >> (random() % 32));
        tables.push_back(table);
    }
    for (const std::vector<std::uint32_t>& frequencies : tables) {
        // 15 is deflate's limit for literal and distance codes, 7 its limit for the code that
        // packs the code lengths.
        for (int limit : {7, 15}) {
            // A limit of 7 bits has room for 128 codes at most, so a larger table, such as the one
            // of 286 ones, cannot be solved and is tried with 15 only.
            if (frequencies.size() > (std::size_t{1} << limit))
                continue;
            std::vector<std::uint8_t> lengths(frequencies.size());
            huffmanLengths(frequencies, limit, lengths);
            // Kraft's sum is exactly 1 for a complete code: in units of 2^-limit.
            std::uint64_t kraft = 0;
            // With limit 7 a code of length 1 adds 64 and one of length 7 adds 1; two codes of
            // length 1 make 128, the full 2^7. A larger sum could not be decoded, a smaller one
            // leaves bit patterns unused.
            for (std::size_t s = 0; s < lengths.size(); ++s) {
                EXPECT_LE(lengths[s], limit);
                if (frequencies[s] > 0) {
                    EXPECT_GT(lengths[s], 0) << "symbol " << s << " occurs but has no code";
                }
                if (lengths[s] > 0)
                    kraft += std::uint64_t{1} << (limit - lengths[s]);
            }
            // A table of one symbol is left out, since a single code of length 1 fills just half
            // the space. {0, 0, 5} is held to the full sum, so a symbol that does not occur has to
            // receive a code too; that is why the loop does not demand length 0 for it.
            if (frequencies.size() >= 2) {
                EXPECT_EQ(kraft, std::uint64_t{1} << limit)
                    << frequencies.size() << " symbols, limit " << limit;
            }
        }
    }
}

// An image with everything a render can hold: black, negative and negative zero, NaN, infinities,
// values around each 8-bit step, values beyond 1, and stars on black.
RenderedImage trickyImage(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    // nextafter gives the last double below 0.5 / 255, so the two sit on either side of a step.
    // 1e300 is beyond the range of float. denorm_min becomes 0 as a float although its double has
    // a bit set, so the mask counts a pixel that the float formats store as zero.
    const double specials[] = {0.0,
                               -0.0,
                               -1.0,
                               1.0,
                               0.5,
                               0.5 / 255.0,
                               std::nextafter(0.5 / 255.0, 0.0),
                               254.5 / 255.0,
                               2.5,
                               1e300,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    RenderedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (host::Color& c : image.pixels) {
        // A quarter of the pixels are black, a quarter are made of the special values, and half
        // are ordinary colours between 0 and 1.
        const unsigned kind = random() % 4;
        if (kind == 0) {
            c = host::Color{}; // black
        } else if (kind == 1) {
            // Braces evaluate their items from left to right, so red, green and blue take their
            // draws in a fixed order and a seed gives the same image with different compilers.
            c = host::Color{specials[random() % std::size(specials)],
                            specials[random() % std::size(specials)],
                            specials[random() % std::size(specials)]};
        } else {
            c = host::Color{unit(random), unit(random), unit(random)};
        }
    }
    return image;
}

// Black with a few stars, the common case the encoders take a short road for.
RenderedImage starryImage(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    RenderedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, host::Color{});
    // Stars start within the first 50 pixels and follow at gaps of 1 to 300, counted across row
    // ends. Green is 1, so a star is never black, while red may be 0 and blue is negative zero.
    for (std::size_t i = random() % 50; i < image.pixels.size(); i += 1 + random() % 300)
        image.pixels[i] = host::Color{0.25 * (random() % 5), 1.0, -0.0};
    return image;
}

RenderedImage flatImage(int width, int height, host::Color colour) {
    RenderedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, colour);
    return image;
}

// Expected bytes come from the program's own pngChannel, so this checks that the file keeps them,
// not how a channel is rounded. A failed ASSERT leaves this helper only; the calling test goes on.
void expectPngHolds(const std::filesystem::path& file, const RenderedImage& image, const std::string& name) {
    const apptest::ByteImage png = apptest::readPng8(file);
    ASSERT_EQ(png.width, image.width) << name;
    ASSERT_EQ(png.height, image.height) << name;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const host::Color& c = image.pixels[i];
        const unsigned char expected[3] = {pngChannel(c.r), pngChannel(c.g), pngChannel(c.b)};
        ASSERT_EQ(0, std::memcmp(&png.rgb[3 * i], expected, 3)) << name << ", pixel " << i;
    }
}

void expectExrHolds(const std::filesystem::path& file, const RenderedImage& image, const std::string& name) {
    const apptest::FloatImage exr = apptest::readExr(file);
    ASSERT_EQ(exr.width, image.width) << name;
    ASSERT_EQ(exr.height, image.height) << name;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const host::Color& c = image.pixels[i];
        const float expected[3] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
        // Comparing bits rather than values lets a NaN match itself and tells negative zero from
        // zero. A comparison with == would do the opposite in both cases.
        ASSERT_EQ(0, std::memcmp(&exr.rgb[3 * i], expected, sizeof expected)) << name << ", pixel " << i;
    }
}

struct NamedImage {
    std::string name;
    RenderedImage image;
};

// Sizes below, at and across the encoders' pieces of 16 rows, and one wide enough that a block's rows
// reach beyond the row-above distance. The order matters too: each thread keeps its buffers from one
// block to the next, so a starry block follows a full one and a smaller one a larger.
std::vector<NamedImage> imagesToWrite() {
    std::vector<NamedImage> images;
    images.push_back({"1 x 1 black", flatImage(1, 1, {})});
    images.push_back({"1 x 1 NaN", flatImage(1, 1, {std::nan(""), -0.0, 0.5})});
    // With 16 rows to a piece, 17 rows give 16 and 1, 40 give 16, 16 and 8, and 33 give 16, 16 and
    // 1.
    images.push_back({"tricky 3 x 17", trickyImage(3, 17, 1)});
    images.push_back({"tricky 37 x 40", trickyImage(37, 40, 2)});
    images.push_back({"starry 37 x 40", starryImage(37, 40, 3)});
    images.push_back({"tricky 5000 x 18", trickyImage(5000, 18, 4)});
    images.push_back({"starry 5000 x 33", starryImage(5000, 33, 5)});
    images.push_back({"flat grey 64 x 48", flatImage(64, 48, {0.2, 0.3, 0.4})});
    images.push_back({"black 64 x 16", flatImage(64, 16, {})});
    images.push_back({"starry 16 x 16", starryImage(16, 16, 6)});
    return images;
}

TEST(ImageFiles, PngAndExrReadBackAsTheImage) {
    apptest::TempFolder folder;
    // The file names are the same for each image, so a write must fully replace the previous,
    // possibly longer, file.
    for (const NamedImage& named : imagesToWrite()) {
        writeImage(named.image, folder / "image.png", ImageFormat::Png);
        expectPngHolds(folder / "image.png", named.image, named.name);
        writeImage(named.image, folder / "image.exr", ImageFormat::Exr);
        expectExrHolds(folder / "image.exr", named.image, named.name);
        writeImage(named.image, folder / "image.pfm", ImageFormat::Pfm);
        const apptest::FloatImage pfm = apptest::readPfm(folder / "image.pfm");
        // The EXR was compared with the image just above, so equality with it checks the PFM too,
        // again bit for bit. The temporary from readExr lives until the whole expression ends,
        // which keeps its pointer valid for memcmp.
        EXPECT_EQ(0, std::memcmp(pfm.rgb.data(), apptest::readExr(folder / "image.exr").rgb.data(),
                                 pfm.rgb.size() * sizeof(float)))
            << named.name;
    }
}

// The file as the program writes it: pieces encoded on the render threads as bands of rows finish, in
// any order, then the rest after the render.
void writeWhileRendering(const RenderedImage& image, const std::filesystem::path& file, ImageFormat format,
                         unsigned seed) {
    // Declared before the scheduler, so it is destroyed after it; the scheduler works on this
    // encoder.
    const std::unique_ptr<ImageEncoder> encoder = makeImageEncoder(format, image.width, image.height);
    PieceScheduler scheduler(*encoder);
    std::mt19937 random(seed);
    std::vector<std::pair<int, int>> bands;
    // Cuts the rows into bands of 1 to 7 that cover each row once. Bands do not line up with
    // pieces, so a piece may be completed by several bands and a band may touch two pieces.
    for (int row = 0; row < image.height;) {
        const int count = std::min(image.height - row, 1 + static_cast<int>(random() % 7));
        bands.emplace_back(row, count);
        row += count;
    }
    std::shuffle(bands.begin(), bands.end(), random);
    // The division rounds down, so fewer than four bands are all reported and finish gets no
    // leftover rows. As the order is already shuffled, the dropped bands lie anywhere in the
    // image.
    bands.resize(bands.size() - bands.size() / 4); // a quarter left for after the render
    std::atomic<std::size_t> next{0};
    const auto report = [&] {
        // next++ gives each index to one of the two threads, so no band is reported twice. An
        // index past the end stops the thread that drew it.
        for (std::size_t b = next++; b < bands.size(); b = next++)
            scheduler.rowsFinished(image.rows(), bands[b].first, bands[b].second);
    };
    std::thread other(report);
    report();
    // Both threads must be done before finish, which encodes the pieces still open, and the
    // encoder can be written out only after that.
    other.join();
    scheduler.finish(image.rows());
    writeEncodedImage(*encoder, file);
}

// The image with the mask the renderer marks row by row.
RenderedImage withMask(const RenderedImage& image) {
    RenderedImage marked = image;
    marked.nonBlack = NonBlackMask(image.width, image.height);
    // One call per row, so marking has to build up across calls without disturbing the rows
    // already marked.
    for (int y = 0; y < image.height; ++y)
        marked.nonBlack.markRows(marked.rows(), y, 1);
    return marked;
}

TEST(ImageFiles, WrittenWhileRenderingTheSameBytesAsAfter) {
    apptest::TempFolder folder;
    unsigned seed = 0;
    // The seed keeps counting across images and formats, so band sizes and order differ from one
    // write to the next.
    for (const NamedImage& named : imagesToWrite()) {
        const RenderedImage marked = withMask(named.image);
        for (const char* extension : {".png", ".exr", ".pfm"}) {
            const ImageFormat format = imageFormatFor(std::string("image") + extension);
            const std::filesystem::path after = folder / (std::string("after") + extension);
            const std::filesystem::path unmarked = folder / (std::string("unmarked") + extension);
            const std::filesystem::path rendered = folder / (std::string("rendered") + extension);
            writeImage(named.image, after, format);
            // Rows that come without a mask, and rows the renderer marked.
            writeWhileRendering(named.image, unmarked, format, ++seed);
            writeWhileRendering(marked, rendered, format, ++seed);
            // Equal bytes mean that a piece's encoding depends on its pixels alone: not on the
            // thread, the order of the pieces, what a buffer held before, or whether a mask came
            // along.
            EXPECT_EQ(apptest::readFile(after), apptest::readFile(unmarked)) << named.name << extension;
            EXPECT_EQ(apptest::readFile(after), apptest::readFile(rendered)) << named.name << extension;
        }
    }
}

TEST(NonBlackMask, MarksExactlyThePixelsNotAllZeroBits) {
    // Widths around the four-pixel steps and the 64-bit words of a row.
    for (int width : {1, 3, 4, 5, 63, 64, 65, 130}) {
        const RenderedImage image = trickyImage(width, 5, static_cast<unsigned>(width));
        NonBlackMask mask(width, 5);
        // Two calls of 2 and 3 rows, so the second begins at a row other than 0 and must leave the
        // first two as they are.
        mask.markRows(image.rows(), 0, 2);
        mask.markRows(image.rows(), 2, 3);
        for (int y = 0; y < 5; ++y) {
            std::vector<int> marked;
            // Comparing whole vectors checks more than membership: the columns must come in
            // ascending order and without repeats.
            mask.forEachIn(y, [&](int x) { marked.push_back(x); });
            std::vector<int> expected;
            for (int x = 0; x < width; ++x) {
                const host::Color& c = image.pixels[static_cast<std::size_t>(y) * width + x];
                // The bits are tested because -0.0 == 0.0 holds, so a plain comparison with zero
                // would drop negative zero, whose sign the EXR has to keep.
                if (std::bit_cast<std::uint64_t>(c.r) != 0 || std::bit_cast<std::uint64_t>(c.g) != 0 ||
                    std::bit_cast<std::uint64_t>(c.b) != 0)
                    expected.push_back(x); // negative zero, NaN and the smallest subnormal too
            }
            EXPECT_EQ(marked, expected) << width << " wide, row " << y;
        }
    }
}

TEST(ImageFiles, SkiesCompressWell) {
    // A black sky with stars must not cost its raw size: both formats find the runs.
    apptest::TempFolder folder;
    const RenderedImage sky = starryImage(512, 256, 9);
    writeImage(sky, folder / "sky.png", ImageFormat::Png);
    writeImage(sky, folder / "sky.exr", ImageFormat::Exr);
    // Raw, the PNG's pixels take 512 * 256 * 3 = 393216 bytes and the EXR's, at three floats each,
    // 1572864. The limits are a tenth of that, 39321 and 157286 bytes.
    EXPECT_LT(std::filesystem::file_size(folder / "sky.png"), 512u * 256 * 3 / 10);
    EXPECT_LT(std::filesystem::file_size(folder / "sky.exr"), 512u * 256 * 12 / 10);
    // The same colour everywhere but not black, so the runs must be found by matching and not by
    // skipping black. The limits are tighter, a fiftieth: 7864 and 31457 bytes.
    const RenderedImage grey = flatImage(512, 256, {0.2, 0.3, 0.4});
    writeImage(grey, folder / "grey.png", ImageFormat::Png);
    writeImage(grey, folder / "grey.exr", ImageFormat::Exr);
    EXPECT_LT(std::filesystem::file_size(folder / "grey.png"), 512u * 256 * 3 / 50);
    EXPECT_LT(std::filesystem::file_size(folder / "grey.exr"), 512u * 256 * 12 / 50);
}

// A PNG of one black RGB image compressed as hard as zlib can, about 1028 to 1: the image loader's
// refusal of files too small for their declared size must leave every real file alone.
TEST(ImageFiles, TheMostCompressedPngStillLoads) {
    const std::uint32_t width = 2048, height = 2048;
    // A PNG row is a filter byte, here 0 for no filter, and then 3 bytes per pixel: 6145 bytes
    // times 2048 rows make 12584960.
    const Bytes raw(static_cast<std::size_t>(width * 3 + 1) * height, 0);
    uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(::compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends a PNG chunk: length, type, data, CRC. The length counts the data alone, while the
    // CRC covers type and data, so start is taken after the length has been written.
    auto chunk = [&](const char* type, const Bytes& data) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<unsigned char>(data.size() >> shift));
        const std::size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        const uLong crc = ::crc32(0, file.data() + start, static_cast<uInt>(file.size() - start));
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<unsigned char>(crc >> shift));
    };
    Bytes header;
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<unsigned char>(value >> shift));
    // Completes the 13 bytes of IHDR: 8 bits per channel, colour type 2 for RGB, then the standard
    // compression and filter methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    // Guards the test itself: unless the file is over 1000 times smaller than its pixels, loading
    // it would say nothing about the extreme case.
    ASSERT_GT(raw.size() / file.size(), 1000u);

    apptest::TempFolder folder;
    // Built from a range and not from a C string, so the zero bytes inside the file are kept.
    apptest::writeFile(folder / "black.png", std::string(file.begin(), file.end()));
    host::RgbImage image;
    std::string error;
    ASSERT_TRUE(host::loadPng((folder / "black.png").string(), image, error)) << error;
    EXPECT_EQ(image.width, static_cast<int>(width));
    EXPECT_EQ(image.height, static_cast<int>(height));
}

// Counts what the scheduler asks of an encoder, and checks that every row of a piece was reported
// before the piece is encoded.
class CountingEncoder final : public ImageEncoder {
public:
    // The base class is constructed first, so pieceCount() is ready when encoded_ is sized.
    // rowDone is held by reference and must outlive the encoder.
    CountingEncoder(int height, int rowsPerPiece, const std::vector<std::atomic<bool>>& rowDone)
        : ImageEncoder(1, height, rowsPerPiece), rowDone_(rowDone),
          encoded_(static_cast<std::size_t>(pieceCount())) {}

    // Runs on whichever thread completes a piece. The count goes up before the throw, so a piece
    // that fails still counts as tried.
    void encodePiece(const ImagePiece& source) override {
        const int piece = source.index;
        for (int row = firstRow(piece); row < firstRow(piece) + rowCount(piece); ++row)
            if (!rowDone_[static_cast<std::size_t>(row)].load())
                early = true;
        ++encoded_[static_cast<std::size_t>(piece)];
        if (piece == failOn)
            throw std::runtime_error("no room");
    }
    bool writeTo(std::FILE*) const override { return true; }

    std::vector<int> encodedCounts() const {
        std::vector<int> counts;
        for (const std::atomic<int>& n : encoded_)
            counts.push_back(n.load());
        return counts;
    }
    // Atomic since either reporting thread may set it; once true it stays true.
    std::atomic<bool> early{false};
    // The index of the piece that should throw; -1 matches none. A plain int is enough because it
    // is set before encoding starts and only read from then on.
    int failOn = -1;

private:
    const std::vector<std::atomic<bool>>& rowDone_;
    // Atomics can be neither copied nor moved, so the vector gets its full size in the constructor
    // and does not grow.
    std::vector<std::atomic<int>> encoded_;
};

TEST(PieceScheduler, EncodesEachPieceOnceAfterItsLastRowFromAnyThreadInAnyOrder) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 20; ++trial) {
        const int height = 1 + static_cast<int>(random() % 200);
        const int rowsPerPiece = 1 + static_cast<int>(random() % 20);
        std::vector<std::atomic<bool>> rowDone(static_cast<std::size_t>(height));
        CountingEncoder encoder(height, rowsPerPiece, rowDone);
        PieceScheduler scheduler(encoder);
        // Bands of random sizes, reported in a shuffled order by two threads.
        std::vector<std::pair<int, int>> bands;
        for (int row = 0; row < height;) {
            const int count = std::min(height - row, 1 + static_cast<int>(random() % 7));
            bands.emplace_back(row, count);
            row += count;
        }
        std::shuffle(bands.begin(), bands.end(), random);
        const RenderedImage image = flatImage(1, height, {});
        std::atomic<std::size_t> next{0};
        auto report = [&] {
            for (std::size_t b = next++; b < bands.size(); b = next++) {
                // The flags are set before the report, because rowsFinished may encode the piece
                // within the call. The other way round, encodePiece would see unfinished rows and
                // set early.
                for (int row = bands[b].first; row < bands[b].first + bands[b].second; ++row)
                    rowDone[static_cast<std::size_t>(row)] = true;
                scheduler.rowsFinished(image.rows(), bands[b].first, bands[b].second);
            }
        };
        std::thread other(report);
        report();
        other.join();
        // Checked before finish is called, so the reports alone must have encoded each piece, the
        // last and possibly shorter one included.
        EXPECT_EQ(encoder.encodedCounts(),
                  std::vector<int>(static_cast<std::size_t>(encoder.pieceCount()), 1));
        EXPECT_FALSE(encoder.early.load());
        scheduler.finish(image.rows()); // nothing left to encode
        EXPECT_EQ(encoder.encodedCounts(),
                  std::vector<int>(static_cast<std::size_t>(encoder.pieceCount()), 1));
    }
}

TEST(PieceScheduler, FinishEncodesWhatWasNotReportedAndPassesOnAFailure) {
    // All rows count as done from the start, since these cases are about finish and failures and
    // not about order.
    std::vector<std::atomic<bool>> rowDone(40);
    for (std::atomic<bool>& done : rowDone)
        done = true;
    const RenderedImage image = flatImage(1, 40, {});
    {
        CountingEncoder encoder(40, 16, rowDone);
        PieceScheduler scheduler(encoder);
        // 40 rows in pieces of 16 make pieces of 16, 16 and 8 rows. This report completes the
        // first, and finish must encode the other two without repeating it.
        scheduler.rowsFinished(image.rows(), 0, 16);
        scheduler.finish(image.rows());
        EXPECT_EQ(encoder.encodedCounts(), (std::vector<int>{1, 1, 1}));
    }
    {
        CountingEncoder encoder(40, 16, rowDone);
        encoder.failOn = 1;
        PieceScheduler scheduler(encoder);
        // rowsFinished itself must not throw, as an exception leaving a std::thread's function
        // ends the program. The error is kept until finish throws it with its type intact.
        scheduler.rowsFinished(image.rows(), 0, 40); // the failure happens on the render thread
        EXPECT_THROW(scheduler.finish(image.rows()), std::runtime_error);
    }
}

} // namespace
