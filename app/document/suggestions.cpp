/*
 * Finds the candidate nearest to a mistyped word and words it as a hint to append to an error
 * message. Without a near enough candidate the hint is empty, so callers can append it
 * unconditionally.
 */
#include "app/document/suggestions.h"

#include <algorithm>
#include <vector>

namespace nightdust::app {

namespace {

// Levenshtein distance, one row at a time.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Kept before the overwrite, since the next column needs it as its diagonal. At this
            // point row[j] is from the previous row and row[j - 1] already from the current one.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<std::string> closestName(std::string_view text, std::span<const std::string_view> candidates) {
    // A third of the word may be wrong, at least one letter: "densty", "glwo", "singel_star".
    const std::size_t allowed = std::max<std::size_t>(1, text.size() / 3);
    std::optional<std::string> best;
    // One above the limit, so the strict comparison below accepts distances up to it and the
    // earliest candidate wins a tie. "densty" allows 6 / 3 = 2, and "density" is at 1.
    std::size_t bestDistance = allowed + 1;
    for (std::string_view candidate : candidates) {
        const std::size_t d = editDistance(text, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = std::string(candidate);
        }
    }
    return best;
}

std::string didYouMean(std::string_view text, std::span<const std::string_view> candidates) {
    const std::optional<std::string> name = closestName(text, candidates);
    return name ? "; did you mean '" + *name + "'?" : std::string();
}

} // namespace nightdust::app
