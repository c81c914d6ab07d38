#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/resources/description_entry.h"

#include <filesystem>
#include <map>
#include <string>

namespace host {

// A module's resources: its string table and its static descriptions, read from the res folder beside
// the module:
//   res/strings_en-US/c4d_strings.str            the module's strings, keyed by number
//   res/description/NAME.res                     a description (CONTAINER Name { ... })
//   res/description/NAME.h                       its ids
//   res/strings_en-US/description/NAME.str       its labels
class HOST_API Resources {
public:
    // Reads the res folder inside moduleFolder. Done once: while loaded, a second call answers true
    // and reads nothing. On failure nothing stays loaded and *error (when given) is
    // "file:line: what is wrong".
    bool load(const std::filesystem::path& moduleFolder, std::string* error);
    bool loaded() const { return loaded_; }

    // The string with this id, or an empty string.
    std::string string(Int32 id) const;
    // The static description with this container name, or null.
    const StaticDescription* description(const std::string& name) const;
    const std::map<std::string, StaticDescription>& descriptions() const { return descriptions_; }

    void release();

private:
    bool loaded_ = false;
    std::map<Int32, std::string> strings_;
    std::map<std::string, StaticDescription> descriptions_;
};

} // namespace host
