# Writes OUTPUT, a C++ source holding the bytes of every file in FILES (the editor's page), so the
# program serves its page without files installed beside it. Run at build time whenever one changes.
# The layer presets and example skies are compiled in the same way: HEADER, NAMESPACE, TYPE, FUNCTION
# and ORIGIN name what the source defines, the editor's page when they are not given.
foreach(setting "HEADER;app/editor/web_files.h" "NAMESPACE;nightdust::app::editor" "TYPE;WebFile"
                "FUNCTION;webFiles" "ORIGIN;app/editor/web/")
    list(GET setting 0 variable)
    list(GET setting 1 fallback)
    if(NOT DEFINED ${variable})
        set(${variable} "${fallback}")
    endif()
endforeach()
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
           "    ${TYPE}{\"${name}\", std::string_view(reinterpret_cast<const char*>(FILE_${index}), ${size})},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Made by embed_web_files.cmake from ${ORIGIN}; do not edit.
#include \"${HEADER}\"

#include <array>

namespace ${NAMESPACE} {

namespace {
${definitions}
const std::array<${TYPE}, ${index}> FILES{{
${entries}}};
} // namespace

std::span<const ${TYPE}> ${FUNCTION}() {
    return FILES;
}

} // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
