// The editor's undo history of a large document: each step keeps what it changed, not a copy of the
// document, so many edits stay in bounded memory, and walking back and forth gives every state exactly.

#include "reliability_support.h"

#include <app/editor/editor_document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace reliability {

namespace {

using nightdust::app::editor::EditorDocument;

TEST(EditorHistory, ManyEditsOfALargeDocumentStayInBoundedMemory) {
    TempFolder folder;
    // Under a sanitizer freed memory is held back on purpose and everything is slower: there only the
    // history's exactness is checked, on a smaller document.
    const bool measured = !sanitizedBuild();
    const int LAYERS = measured ? 300 : 60;
    constexpr int EDITS = 60;
    std::string layers;
    for (int i = 0; i < LAYERS; ++i)
        layers += std::string(i == 0 ? "" : ", ") + "{\"density\": " + std::to_string(1 + i % 5) + "}";
    writeFile(folder / "doc.json", "{\"layers\": [" + layers + "]}");
    EditorDocument document(folder / "doc.json", std::chrono::milliseconds(1000));
    std::vector<std::string> states{document.snapshot().text};
    const long long before = residentBytes();
    for (int i = 0; i < EDITS; ++i) {
        document.set("layers." + std::to_string(i * 7 % LAYERS) + ".density", 0.5 + 0.1 * i);
        if (i < 3)
            states.push_back(document.snapshot().text);
    }
    const long long growth = residentBytes() - before;
    // A copy per step took about 3 MB here; the differences take a few hundred bytes.
    if (measured) {
        EXPECT_LT(growth, 40ll << 20)
            << "resident size grew by " << (growth >> 20) << " MB over " << EDITS << " edits";
    }

    const std::string last = document.snapshot().text;
    for (int i = 0; i < EDITS - 3; ++i)
        document.undo();
    for (int i = 3; i >= 0; --i) {
        EXPECT_EQ(document.snapshot().text, states[static_cast<std::size_t>(i)]) << "state " << i;
        if (i > 0)
            document.undo();
    }
    EXPECT_FALSE(document.state().canUndo);
    for (int i = 0; i < EDITS; ++i)
        document.redo();
    EXPECT_EQ(document.snapshot().text, last);
    EXPECT_FALSE(document.state().canRedo);
}

} // namespace

} // namespace reliability
