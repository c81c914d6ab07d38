/*
 * Turns a batch file's JSON into a checked plan and works out an item from its number alone.
 * loadBatchPlan fills the plan key by key, in whatever order the keys come, then makes the checks
 * that need several keys at once. No list of items is stored: BatchPlan::item splits the number
 * into a band, a seed and one value per varied key, so separate runs over the same batch file
 * agree on what item n is. The int arithmetic there relies on the item limit that loadBatchPlan
 * enforces, and that function itself calls item only after checking the limit.
 */
#include "app/batch/batch_plan.h"

#include "app/batch/key_lines.h"
#include "app/render/render_limits.h"
#include "app/system/app_errors.h"
#include "app/system/input_file.h"

#include <limits>
#include <map>
#include <set>

namespace nightdust::app {

namespace {

// A batch larger than this is a mistake (a list of values multiplied by mistake), not a farm's work.
constexpr long long MAX_ITEMS = 1000000;

// Places that name the line of the value they point at.
class BatchPlaces {
public:
    BatchPlaces(std::filesystem::path file, const std::string& text)
        : file_(std::move(file)), lines_(lineOfEachValue(text)) {}

    // A path without an entry still gives a usable place, just without a line. That is the case
    // for a key that is absent, and for the root value, which the scan does not record.
    ValuePlace at(const std::string& path) const {
        const auto found = lines_.find(path);
        const std::string shown = file_.string();
        if (found == lines_.end())
            return {shown, path};
        return {shown + ": line " + std::to_string(found->second), path};
    }
    [[noreturn]] void fail(const std::string& path, const std::string& what) const { at(path).fail(what); }

private:
    std::filesystem::path file_;
    std::map<std::string, int> lines_;
};

// The empty text is refused here because joining it to the batch's folder would give a path that
// looks set, and the later checks for a missing document or output would let it through.
std::string readText(const Json& value, const BatchPlaces& places, const std::string& path) {
    if (!value.is_string() || value.get<std::string>().empty())
        places.fail(path, "expected a file name");
    refuseControlCharacters(value.get<std::string>(), places.at(path));
    return value.get<std::string>();
}

// The range is tested as long long before the value is read as int, so a number too big for int is
// refused rather than cut short. A number written with a fraction, even 4.0, is not an integer to
// the JSON library and is refused too.
int readCount(const Json& value, const BatchPlaces& places, const std::string& path, int least, int most) {
    if (!value.is_number_integer() || value.get<long long>() < least || value.get<long long>() > most)
        places.fail(path,
                    "expected a whole number from " + std::to_string(least) + " to " + std::to_string(most));
    return value.get<int>();
}

// Hands back the same value it was given, so that a loop can check and walk the list in one
// expression. An empty list must not pass: it would multiply the number of images by zero.
const Json& nonEmptyList(const Json& value, const BatchPlaces& places, const std::string& path) {
    if (!value.is_array())
        places.fail(path, "expected a list");
    if (value.empty())
        places.fail(path, "the list is empty: give at least one value");
    return value;
}

// Counts decimal digits for n from 0 up: 0 and 9 give 1, 10 gives 2.
int digitsOf(int n) {
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// The output pattern with the image's number and seed in place of {image} and {seed}.
std::string outputName(const std::string& pattern, int image, int images, std::optional<std::uint64_t> seed) {
    std::string number = std::to_string(image);
    // Pads to the width of the last image's number, so that names sort in image order. With 100
    // images the last is 99, so image 7 becomes "07". The subtraction is unsigned and needs image
    // to be below images.
    number.insert(0, static_cast<std::size_t>(digitsOf(images - 1)) - number.size(), '0');
    std::string name;
    // One pass from left to right: text put in for a placeholder is not scanned again, and a brace
    // that starts neither placeholder is copied as it stands.
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 7, "{image}") == 0) {
            name += number;
            i += 7;
        } else if (pattern.compare(i, 6, "{seed}") == 0) {
            name += seed ? std::to_string(*seed) : std::string("none");
            i += 6;
        } else {
            name += pattern[i++];
        }
    }
    return name;
}

} // namespace

// The product of the list lengths, where an absent seed list counts as one choice. Two seeds and a
// key with three values make 6 images.
int BatchPlan::imageCount() const {
    long long images = seeds.empty() ? 1 : static_cast<long long>(seeds.size());
    for (const KeyVariation& variation : keys)
        images *= static_cast<long long>(variation.values.size());
    return static_cast<int>(images);
}

// Also valid for band == bands, where it gives the height; item() uses this to get the last band's
// row count. For 10 rows in 4 bands, base is 2 and extra is 2, so the bands start at 0, 3, 6 and
// 8, and the end is 10.
int BatchPlan::bandFirstRow(int band) const {
    const int base = height / bands;
    const int extra = height % bands;
    return band * base + std::min(band, extra);
}

// The pattern's own folder part may hold no placeholder, so one folder serves all the images. A
// batch night.json with output frames/sky_{image}.png keeps its manifest in
// frames/night.manifest.json.
std::filesystem::path BatchPlan::manifestFile() const {
    return outputPattern.parent_path() / (batchFile.stem().string() + ".manifest.json");
}

BatchItem BatchPlan::item(int n) const {
    if (n < 0 || n >= itemCount())
        throw InputError(batchFile.string() + ": no item " + std::to_string(n) +
                         ": the batch has items 0 to " + std::to_string(itemCount() - 1));
    BatchItem item;
    item.index = n;
    item.image = n / bands;
    item.band = n % bands;
    // The image's number in mixed radix, the last list varying fastest.
    int rest = item.image;
    std::vector<int> choice(keys.size());
    // Peels off the last key first, since it varies fastest; what remains after all the keys is
    // the seed's index. With two seeds and one key of three values, image 4 gives choice 4 % 3 = 1
    // and leaves 4 / 3 = 1, so it takes the second value and the second seed.
    for (std::size_t k = keys.size(); k-- > 0;) {
        const int count = static_cast<int>(keys[k].values.size());
        choice[k] = rest % count;
        rest /= count;
    }
    if (!seeds.empty())
        item.seed = seeds[static_cast<std::size_t>(rest)];
    // A second loop, forwards, because the choices were found backwards and assignments are
    // applied in list order. dump() writes each value as JSON text, so a string keeps its quotes.
    for (std::size_t k = 0; k < keys.size(); ++k)
        item.assignments.push_back(keys[k].key + "=" +
                                   keys[k].values[static_cast<std::size_t>(choice[k])].dump());
    item.imageFile = outputName(outputPattern.string(), item.image, imageCount(), item.seed);
    item.firstRow = bandFirstRow(item.band);
    item.rowCount = bandFirstRow(item.band + 1) - item.firstRow;
    // An unsplit image needs no joining, so its single item writes the image file directly.
    item.outputFile = bands == 1 ? item.imageFile : bandFileOf(item.imageFile, item.band, bands);
    return item;
}

// Appends to the whole name, extension included: sky.png, band 0 of 4, becomes sky.png.band0of4.
// The band count in the name keeps files from a different split apart.
std::filesystem::path bandFileOf(const std::filesystem::path& imageFile, int band, int bands) {
    std::filesystem::path file = imageFile;
    file += ".band" + std::to_string(band) + "of" + std::to_string(bands);
    return file;
}

BatchPlan loadBatchPlan(const std::filesystem::path& file) {
    const std::string text = readInputFile(file, MAX_DOCUMENT_BYTES);
    Json root;
    try {
        root = parseJsonLimited(text);
    } catch (const JsonTextRefused& e) {
        throw InputError(file.string() + ": " + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw InputError(file.string() + ": not JSON: " + e.what());
    }
    // Made only after the parse has succeeded, since the line scan means nothing on text that is
    // not valid JSON.
    const BatchPlaces places(file, text);
    if (!root.is_object())
        places.fail("", "expected an object {\"document\", \"output\", ...}");

    BatchPlan plan;
    plan.batchFile = file;
    // Relative names are taken from the batch file's folder, not the current directory. Joining
    // with an absolute name yields that absolute name unchanged.
    const std::filesystem::path folder = file.parent_path();
    for (const auto& [key, value] : root.items()) {
        if (key == "document") {
            plan.document = folder / readText(value, places, key);
        } else if (key == "output") {
            const std::filesystem::path pattern(readText(value, places, key));
            if (pattern.parent_path().string().find('{') != std::string::npos)
                places.fail(key, "{image} and {seed} belong in the file's name, not its folder (the manifest "
                                 "lives beside the outputs)");
            plan.outputPattern = folder / pattern;
        } else if (key == "width") {
            plan.width = readCount(value, places, key, 1, MAX_SIDE);
        } else if (key == "height") {
            plan.height = readCount(value, places, key, 1, MAX_SIDE);
        } else if (key == "samples") {
            plan.samples = readCount(value, places, key, 1, 1024);
        } else if (key == "bands") {
            plan.bands = readCount(value, places, key, 1, MAX_SIDE);
        } else if (key == "seeds") {
            const Json& list = nonEmptyList(value, places, key);
            for (std::size_t i = 0; i < list.size(); ++i) {
                // The unsigned test refuses negative numbers and fractions while keeping the full
                // 64-bit range, which a signed read would not.
                if (!list[i].is_number_unsigned())
                    places.fail(key + "[" + std::to_string(i) + "]",
                                "expected a whole number from 0 to 18446744073709551615");
                plan.seeds.push_back(list[i].get<std::uint64_t>());
            }
        } else if (key == "set") {
            if (!value.is_object())
                places.fail(key, "expected an object of key paths, each with its list of values");
            if (value.empty())
                places.fail(key, "no keys: give at least one key path with its values");
            for (const auto& [path, values] : value.items()) {
                const std::string place = key + "." + path;
                // item() writes each choice as KEY=VALUE, so an equals sign inside the key would
                // blur where the key ends.
                if (path.empty() || path.find('=') != std::string::npos)
                    places.fail(place, "expected a key path such as layers.1.density");
                refuseControlCharacters(path, places.at(place));
                KeyVariation variation{path, {}};
                for (const Json& v : nonEmptyList(values, places, place))
                    variation.values.push_back(v);
                plan.keys.push_back(std::move(variation));
            }
        } else if (key == "frames") {
            // Frame k of n: the sky turned k / n of the way round its pole, east.
            const int frames = readCount(value, places, key, 1, 1000000);
            KeyVariation variation{"sky_rotation", {}};
            // k stops short of frames, so the full turn, which would repeat frame 0, is not among
            // the values. Four frames give 0, a quarter, a half and three quarters of a turn.
            for (int k = 0; k < frames; ++k)
                variation.values.push_back(k * (6.283185307179586 / frames));
            plan.keys.push_back(std::move(variation));
        } else {
            places.fail(key, "unknown key (expected document, output, width, height, samples, seeds, set, "
                             "frames, bands)");
        }
    }
    // Checked after the loop because the keys may come in any order; the same holds for the checks
    // below.
    if (plan.document.empty())
        places.fail("", "no \"document\": the scene document the batch renders");
    if (plan.outputPattern.empty())
        places.fail("", "no \"output\": the pattern of the images' names, such as frames/sky_{image}.png");
    checkRenderSize(plan.width, plan.height);
    // With more bands than rows, some bands would have no rows at all.
    if (plan.bands > plan.height)
        places.fail("bands", "more bands than the image's " + std::to_string(plan.height) + " rows");

    long long images = plan.seeds.empty() ? 1 : static_cast<long long>(plan.seeds.size());
    // Capped one above the limit at each step, so that many long lists cannot overflow the product
    // yet still fail the test below. 1001 seeds and 1000 values make 1001000, held at 1000001;
    // exactly 1000000 with one band passes.
    for (const KeyVariation& variation : plan.keys)
        images = std::min(images * static_cast<long long>(variation.values.size()), MAX_ITEMS + 1);
    if (images * plan.bands > MAX_ITEMS)
        places.fail("", "more than " + std::to_string(MAX_ITEMS) + " items");

    // Every image must have a name of its own, or one would overwrite another.
    std::map<std::string, int> named;
    for (int image = 0; image < plan.imageCount(); ++image) {
        // The number of the image's first band: the bands of one image share its name, so one item
        // per image is enough.
        const BatchItem item = plan.item(image * plan.bands);
        // Compares normalised paths, so two spellings of one path count as the same. On a clash
        // emplace keeps the earlier entry, which gives the message both image numbers.
        const auto [where, isNew] = named.emplace(item.imageFile.lexically_normal().string(), image);
        if (!isNew)
            places.fail("output", "images " + std::to_string(where->second) + " and " +
                                      std::to_string(image) + " would both be " + item.imageFile.string() +
                                      ": put {image} (or {seed}) in the pattern");
    }
    return plan;
}

} // namespace nightdust::app
