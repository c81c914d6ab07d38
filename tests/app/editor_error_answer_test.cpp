// The editor's one mapping from what a route throws to the status and message it answers with, for
// every kind of failure and both kinds of route.

#include <app/editor/editor_document.h>
#include <app/editor/error_answer.h>
#include <app/system/app_errors.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace nightdust::app;
using namespace nightdust::app::editor;

namespace {

std::exception_ptr thrown(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(EditorErrorAnswerTest, EachFailureAnswersWithItsStatusAndMessage) {
    struct Case {
        std::string name;
        std::function<void()> raise;
        int requestStatus; // on a route whose input is the user's (set, press, preview, render)
        int serverStatus;  // on a route that works on the document it holds (panel, undo, save)
        std::string message;
    };
    const std::vector<Case> cases = {
        {"refused request", [] { throw RequestRefused(409, "cancelled"); }, 409, 409, "cancelled"},
        {"refused page file", [] { throw RequestRefused(404, "not found: /x"); }, 404, 404, "not found: /x"},
        {"input error", [] { throw InputError("doc.json: 'x': unknown key"); }, 400, 500,
         "doc.json: 'x': unknown key"},
        {"usage error", [] { throw UsageError("--layout applies to --projection cube only"); }, 400, 500,
         "--layout applies to --projection cube only"},
        {"nothing to undo", [] { throw NoHistoryStep("nothing to undo"); }, 409, 409, "nothing to undo"},
        {"changed on disk", [] { throw ChangedOnDisk("doc.json: the file changed on disk"); }, 409, 409,
         "doc.json: the file changed on disk"},
        {"out of memory", [] { throw std::bad_alloc(); }, 503, 503,
         "out of memory; try again, or a smaller preview or render"},
        {"out of memory, in its own words",
         [] { throw OutOfMemoryError("cannot write out.png: out of memory"); }, 503, 503,
         "cannot write out.png: out of memory"},
        {"other runtime error", [] { throw std::runtime_error("disk on fire"); }, 500, 500, "disk on fire"},
        {"logic error", [] { throw std::out_of_range("index 9"); }, 500, 500, "index 9"},
        {"not an exception", [] { throw 42; }, 500, 500, "internal error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::exception_ptr error = thrown(c.raise);
        ASSERT_TRUE(error);
        const ErrorAnswer onRequest = errorAnswerFor(error, InputFault::Request);
        EXPECT_EQ(onRequest.status, c.requestStatus);
        EXPECT_EQ(onRequest.message, c.message);
        const ErrorAnswer onServer = errorAnswerFor(error, InputFault::Server);
        EXPECT_EQ(onServer.status, c.serverStatus);
        EXPECT_EQ(onServer.message, c.message);
    }
}

} // namespace
