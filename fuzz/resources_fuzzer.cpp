// The module resource loader on arbitrary files. One input holds the four files of a res folder, in
// this order, separated by lines "@@@@": the module's string table, a description's id header, its
// string table and the description itself. Missing parts are missing files.

#include "scratch_file.h"

#include <host/resources/resources.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char* const FILES[] = {
    "module/res/strings_en-US/c4d_strings.str",
    "module/res/description/xfuzz.h",
    "module/res/strings_en-US/description/xfuzz.str",
    "module/res/description/xfuzz.res",
};

constexpr std::string_view SEPARATOR = "\n@@@@\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    std::filesystem::remove_all(fuzzing::scratchFolder() / "module", ec);
    std::size_t start = 0;
    for (const char* name : FILES) {
        if (start > input.size())
            break;
        std::size_t end = input.find(SEPARATOR, start);
        if (end == std::string_view::npos)
            end = input.size();
        fuzzing::writeScratchFile(name, data + start, end - start);
        start = end + SEPARATOR.size();
    }

    host::Resources resources;
    std::string error;
    const bool loaded = resources.load(fuzzing::scratchFolder() / "module", &error);
    // A failure always says where and what; a success leaves no error behind.
    if (loaded != resources.loaded() || loaded != error.empty())
        std::abort();
    if (loaded) {
        for (const auto& [name, description] : resources.descriptions())
            if (resources.description(name) != &description)
                std::abort();
    }
    resources.release();
    return 0;
}
