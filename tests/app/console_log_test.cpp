// The editor's log pane puts the module's render-end line in words and keeps every other line as the
// module wrote it.

#include <app/editor/console_log.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nightdust::app::editor::readableLogLine;

namespace {

TEST(ConsoleLogTest, TheRenderEndLineIsPutInWordsAndOtherLinesKept) {
    struct Case {
        std::string name;
        std::string console;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a range", "minval = 0, maxval = 2.3125", "render ended: values from 0 to 2.31"},
        {"a range beyond the fixed point", "minval = -1e-07, maxval = 123456.789",
         "render ended: values from -1e-07 to 1.23e+05"},
        {"one value", "minval = 0.5, maxval = 0.5", "render ended: values from 0.5 to 0.5"},
        {"nothing recorded", "minval = 1.7976931348623157e+308, maxval = -1.7976931348623157e+308",
         "render ended: no values recorded"},
        {"another line", "Nightdust: failed to load resource file.",
         "Nightdust: failed to load resource file."},
        {"the words alone", "minval = , maxval = ", "minval = , maxval = "},
        {"not a number", "minval = low, maxval = 2", "minval = low, maxval = 2"},
        {"more after the maximum", "minval = 0, maxval = 2, more", "minval = 0, maxval = 2, more"},
        {"no maximum", "minval = 0", "minval = 0"},
        {"not at the start", "the minval = 0, maxval = 2", "the minval = 0, maxval = 2"},
        {"not a number either way", "minval = nan, maxval = nan", "minval = nan, maxval = nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readableLogLine(c.console), c.shown);
    }
}

} // namespace
