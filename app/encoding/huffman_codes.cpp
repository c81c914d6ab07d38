#include "huffman_codes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nightdust::encoding {

namespace {

constexpr int MAX_CODE_LENGTH = 15;

// The depth of every leaf in a Huffman tree of the used symbols, found with the two-queue method over
// the leaves sorted by frequency.
int buildLengths(const std::vector<std::uint32_t>& weight, const std::vector<int>& symbols,
                 std::span<std::uint8_t> lengths) {
    struct Node {
        std::uint64_t weight;
        int parent;
    };
    std::vector<Node> nodes;
    nodes.reserve(2 * symbols.size());
    for (int symbol : symbols)
        nodes.push_back({weight[static_cast<std::size_t>(symbol)], -1});
    std::size_t nextLeaf = 0;
    std::size_t nextInner = symbols.size();
    auto takeLightest = [&]() {
        const bool leaf = nextLeaf < symbols.size() &&
                          (nextInner >= nodes.size() || nodes[nextLeaf].weight <= nodes[nextInner].weight);
        return leaf ? nextLeaf++ : nextInner++;
    };
    for (std::size_t merges = 0; merges + 1 < symbols.size(); ++merges) {
        const std::size_t a = takeLightest();
        const std::size_t b = takeLightest();
        nodes.push_back({nodes[a].weight + nodes[b].weight, -1});
        nodes[a].parent = nodes[b].parent = static_cast<int>(nodes.size() - 1);
    }
    // Depths from the root down: every parent comes after its children.
    std::vector<int> depth(nodes.size(), 0);
    int deepest = 0;
    for (std::size_t n = nodes.size() - 1; n-- > 0;) {
        depth[n] = depth[static_cast<std::size_t>(nodes[n].parent)] + 1;
        deepest = std::max(deepest, depth[n]);
    }
    for (std::size_t k = 0; k < symbols.size(); ++k)
        lengths[static_cast<std::size_t>(symbols[k])] = static_cast<std::uint8_t>(depth[k]);
    return deepest;
}

} // namespace

void huffmanLengths(std::span<const std::uint32_t> frequencies, int maxLength,
                    std::span<std::uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), 0);
    std::vector<std::uint32_t> weight(frequencies.begin(), frequencies.end());
    // A code needs two symbols to be complete.
    for (std::size_t s = 0, used = static_cast<std::size_t>(std::count_if(
                                weight.begin(), weight.end(), [](std::uint32_t w) { return w > 0; }));
         used < 2 && s < weight.size(); ++s)
        if (weight[s] == 0) {
            weight[s] = 1;
            ++used;
        }
    std::vector<int> symbols;
    for (std::size_t s = 0; s < weight.size(); ++s)
        if (weight[s] > 0)
            symbols.push_back(static_cast<int>(s));
    if (symbols.size() < 2) { // a one-symbol alphabet
        for (int symbol : symbols)
            lengths[static_cast<std::size_t>(symbol)] = 1;
        return;
    }
    // Too deep a tree: flatten the frequencies and build again, as zlib does. Halving keeps the order of
    // the weights, and each round brings them closer together until the tree fits.
    for (;;) {
        std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) {
            return weight[static_cast<std::size_t>(a)] < weight[static_cast<std::size_t>(b)];
        });
        if (buildLengths(weight, symbols, lengths) <= maxLength)
            return;
        for (int symbol : symbols)
            weight[static_cast<std::size_t>(symbol)] = weight[static_cast<std::size_t>(symbol)] / 2 + 1;
    }
}

void canonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<int, MAX_CODE_LENGTH + 1> count{};
    for (std::uint8_t length : lengths)
        ++count[length];
    count[0] = 0;
    std::array<int, MAX_CODE_LENGTH + 1> next{};
    for (int bits = 1, code = 0; bits <= MAX_CODE_LENGTH; ++bits) {
        code = (code + count[static_cast<std::size_t>(bits - 1)]) << 1;
        next[static_cast<std::size_t>(bits)] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int length = lengths[s];
        if (length == 0) {
            codes[s] = 0;
            continue;
        }
        const int code = next[static_cast<std::size_t>(length)]++;
        int reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1) << (length - 1 - i);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

} // namespace nightdust::encoding
