#pragma once

#include <span>
#include <string_view>

namespace nightdust::app::editor {

// A file of the editor's page, compiled into the program from app/editor/web/.
struct WebFile {
    std::string_view name; // served at /<name>
    std::string_view content;
};

std::span<const WebFile> webFiles();

// The content type a file is served with, from its extension.
std::string_view contentTypeFor(std::string_view name);

} // namespace nightdust::app::editor
