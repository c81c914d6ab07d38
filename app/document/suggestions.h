#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nightdust::app {

// The candidate closest to `text` by edit distance, when it is close enough to be a likely typo.
std::optional<std::string> closestName(std::string_view text, std::span<const std::string_view> candidates);

// "; did you mean 'density'?" or nothing.
std::string didYouMean(std::string_view text, std::span<const std::string_view> candidates);

} // namespace nightdust::app
