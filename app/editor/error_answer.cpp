/*
 * Sorts a failed route's exception into an HTTP status and a message by rethrowing it and letting
 * the first matching handler answer. The order of the handlers matters: the specific types must
 * stand before std::exception, which would otherwise take RequestRefused and std::bad_alloc as
 * plain 500s.
 */
#include "app/editor/error_answer.h"

#include "app/editor/editor_document.h"
#include "app/system/app_errors.h"

#include <new>

namespace nightdust::app::editor {

ErrorAnswer errorAnswerFor(std::exception_ptr error, InputFault inputFault) {
    // An InputError is thus 400 from a route that takes the user's values and 500 from one working
    // on the held document.
    const int inputStatus = inputFault == InputFault::Request ? 400 : 500;
    try {
        // `error` must hold an exception: rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const RequestRefused& e) {
        return {e.status(), e.what()};
    } catch (const std::bad_alloc&) {
        // The server is fine; the machine is short of memory for now.
        return {503, "out of memory; try again, or a smaller preview or render"};
    } catch (const OutOfMemoryError& e) {
        return {503, e.what()};
    } catch (const NoHistoryStep& e) {
        return {409, e.what()};
    } catch (const ChangedOnDisk& e) {
        return {409, e.what()};
    } catch (const InputError& e) {
        return {inputStatus, e.what()};
    } catch (const UsageError& e) {
        return {inputStatus, e.what()};
    } catch (const std::exception& e) {
        return {500, e.what()};
    } catch (...) {
        return {500, "internal error"};
    }
}

} // namespace nightdust::app::editor
