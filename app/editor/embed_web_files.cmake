# Writes OUTPUT, a C++ source holding the bytes of every file in FILES (the editor's page), so the
# program serves its page without files installed beside it. Run at build time whenever one changes.
set(definitions "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
    get_filename_component(name "${file}" NAME)
    # Served at /<name>: plain names only (no hidden or backup files of an editor).
    if(NOT name MATCHES "^[A-Za-z0-9_][A-Za-z0-9_.-]*$" OR name MATCHES "~$")
        continue()
    endif()
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND definitions "const unsigned char FILE_${index}[] = {${bytes}0};\n")
    string(APPEND entries
           "    WebFile{\"${name}\", std::string_view(reinterpret_cast<const char*>(FILE_${index}), ${size})},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Made by embed_web_files.cmake from app/editor/web/; do not edit.
#include \"app/editor/web_files.h\"

#include <array>

namespace nightdust::app::editor {

namespace {
${definitions}
const std::array<WebFile, ${index}> FILES{{
${entries}}};
} // namespace

std::span<const WebFile> webFiles() {
    return FILES;
}

} // namespace nightdust::app::editor
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
