#include "app/document/reseed.h"

namespace nightdust::app {

namespace {

// SplitMix64 (Steele, Lea and Flood): a fixed sequence of 64-bit values for each starting value, with
// plain integer arithmetic, so every platform draws the same numbers.
class SeedDraws {
public:
    explicit SeedDraws(std::uint64_t n) : state_(n) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A layer seed: whole hundredths, exact to print and to type.
    double layerSeed() { return static_cast<double>(next() % 10000) / 100.0; }
    std::int64_t integerSeed() { return static_cast<std::int64_t>(next() % 100000); }

private:
    std::uint64_t state_;
};

void reseedScene(Json& scene, SeedDraws& draws);

void reseedMask(Json& mask, SeedDraws& draws) {
    if (!mask.is_object() || !mask.contains("shader") || !mask["shader"].is_string())
        return;
    const std::string kind = mask["shader"].get<std::string>();
    if (kind == "noise")
        mask["seed"] = draws.integerSeed();
    else if (kind == "nightdust")
        reseedScene(mask, draws);
}

void reseedScene(Json& scene, SeedDraws& draws) {
    if (!scene.is_object() || !scene.contains("layers") || !scene["layers"].is_array())
        return;
    for (Json& layer : scene["layers"]) {
        if (!layer.is_object())
            continue;
        layer["seed"] = draws.layerSeed();
        layer["sunspots_seed"] = draws.integerSeed();
        if (layer.contains("mask"))
            reseedMask(layer["mask"], draws);
    }
}

} // namespace

void reseedDocument(Json& document, std::uint64_t n) {
    SeedDraws draws(n);
    reseedScene(document, draws);
}

} // namespace nightdust::app
