/*
 * Works on the untyped pointers a module's entry point receives, casting them to ServiceTable or
 * ModuleRecord and answering 0, false or an empty path when they are null.
 */
#include "host/plugins/module_glue.h"

namespace host::glue {

Int32 takeOverServiceTable(const void* serviceTable) {
    return serviceTable ? static_cast<const ServiceTable*>(serviceTable)->apiVersion : 0;
}

bool registerModule(void* moduleRecord, const char* identifier) {
    if (!moduleRecord || !identifier)
        return false;
    auto* record = static_cast<ModuleRecord*>(moduleRecord);
    // The text is copied into the record's own string, so the caller's buffer need not outlive the
    // call.
    record->identifier = identifier;
    record->registered = true;
    return true;
}

void releaseModule(void* moduleRecord) {
    if (!moduleRecord)
        return;
    auto* record = static_cast<ModuleRecord*>(moduleRecord);
    record->identifier.clear();
    record->registered = false;
}

std::filesystem::path moduleFolder(const void* moduleRecord) {
    return moduleRecord ? static_cast<const ModuleRecord*>(moduleRecord)->folder : std::filesystem::path{};
}

} // namespace host::glue
