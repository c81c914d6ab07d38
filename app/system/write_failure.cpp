#include "app/system/write_failure.h"

#include "app/system/app_errors.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

namespace nightdust::app {

namespace {

std::string notEnoughMemory(const std::string& name) {
    return "not enough memory to write " + name;
}

// Libraries that write on threads of their own (OpenEXR's compression) carry a failure over to the
// caller as the text of the exception the thread caught: a bad_alloc there arrives as its what().
bool reportsLackOfMemory(std::string_view text) {
    if (text.find("std::bad_alloc") != std::string_view::npos)
        return true;
    for (const int error : {ENOMEM, EAGAIN})
        if (text.find(std::strerror(error)) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

std::string cannotWrite(const std::string& name, const std::string& why) {
    return name + ": cannot write: " + why;
}

bool lackOfMemory(int error) {
    return error == ENOMEM || error == EAGAIN;
}

void throwWriteFailure(const std::string& name, int error) {
    if (lackOfMemory(error))
        throw OutOfMemoryError(notEnoughMemory(name));
    throw InputError(cannotWrite(name, std::strerror(error != 0 ? error : EIO)));
}

void rethrowAsWriteFailure(const std::string& name) {
    try {
        throw;
    } catch (const InputError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError(notEnoughMemory(name));
    } catch (const std::system_error& e) {
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category())
            if (lackOfMemory(e.code().value()))
                throw OutOfMemoryError(notEnoughMemory(name));
        throw InputError(cannotWrite(name, e.what()));
    } catch (const std::exception& e) {
        if (reportsLackOfMemory(e.what()))
            throw OutOfMemoryError(notEnoughMemory(name));
        throw InputError(cannotWrite(name, e.what()));
    }
}

} // namespace nightdust::app
