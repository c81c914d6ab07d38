/*
 * Picks a content type by matching the end of the file name against a fixed table, falling back to
 * plain bytes.
 */
#include "app/editor/web_files.h"

#include <array>
#include <utility>

namespace nightdust::app::editor {

std::string_view contentTypeFor(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> TYPES{{
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // Matching is case-sensitive, and a name that is only an extension, such as ".js", does not
    // match. Since each entry includes its dot, "x.mjs" cannot match ".js", so the order is free.
    for (const auto& [extension, type] : TYPES)
        if (name.size() > extension.size() && name.ends_with(extension))
            return type;
    return "application/octet-stream";
}

} // namespace nightdust::app::editor
