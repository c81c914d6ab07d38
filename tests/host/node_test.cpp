/*
 * Exercises the host's object model and its text output. The node tests build small trees through
 * a document, keep the raw pointers that the lists hand back, then detach or free objects and
 * check what the remaining links report. The console tests swap in process-wide sinks that capture
 * output in local vectors, and put the earlier sinks back before checking.
 */
#include <host/core/console.h>
#include <host/nodes/document.h>
#include <host/nodes/node.h>

#include <gtest/gtest.h>

#include <vector>

using namespace host;

TEST(Nodes, OwnerAndDocumentFollowTheListsThatHoldThem) {
    Document doc;
    Node* material = doc.addMaterial();
    Node* shader = material->children().append(std::make_unique<Node>(1063226));
    Node* nested = shader->children().append(std::make_unique<Node>(5832));

    // A node directly in the document has no owner node, yet still reports its document.
    EXPECT_EQ(material->owner(), nullptr);
    EXPECT_EQ(material->document(), &doc);
    EXPECT_EQ(shader->owner(), material);
    EXPECT_EQ(shader->owner()->typeId(), nodetype::MATERIAL);
    EXPECT_EQ(nested->owner(), shader);
    EXPECT_EQ(nested->document(), &doc);

    std::unique_ptr<Node> taken = shader->removeFromList();
    EXPECT_EQ(taken->document(), nullptr);
    // Only the shader was detached, but its child loses the document too, since membership follows
    // the chain of owners. The child stays valid here because taken still holds its parent.
    EXPECT_EQ(nested->document(), nullptr);
    EXPECT_TRUE(material->children().empty());
}

TEST(Nodes, SetParameterWritesTheFirstLevelIdAndMessagesAreRecorded) {
    Node node(nodetype::MATERIAL);
    EXPECT_TRUE(node.setParameter(DescID::oneLevel(2004), Value(true), 0));
    EXPECT_TRUE(node.data().getBool(2004));
    node.sendMessage(msg::UPDATE);
    // The whole log is compared, so the earlier setParameter call must not have recorded a message
    // of its own.
    EXPECT_EQ(node.messageLog(), std::vector<Int32>{msg::UPDATE});
}

TEST(Tracks, ListFindRemoveAndFree) {
    Document doc;
    Node* material = doc.addMaterial();
    EXPECT_EQ(material->firstTrack(), nullptr);
    Track* a = material->addTrack(DescID::oneLevel(100));
    Track* b = material->addTrack(DescID::oneLevel(200));
    Track* c = material->addTrack(DescID(DescLevel{300, 19, 0}, DescLevel{1, 0, 0}));

    EXPECT_EQ(material->firstTrack(), a);
    EXPECT_EQ(a->next(), b);
    EXPECT_EQ(b->next(), c);
    EXPECT_EQ(material->findTrack(DescID::oneLevel(200)), b);
    EXPECT_EQ(material->findTrack(DescID::oneLevel(300)), c); // matched by the first level
    EXPECT_EQ(material->findTrack(DescID::oneLevel(400)), nullptr);
    EXPECT_FALSE(a->informationText(&doc).empty());

    b->cleanUp();
    EXPECT_TRUE(b->cleanedUp());
    std::unique_ptr<Node> removed = b->removeFromList();
    EXPECT_EQ(a->next(), c);
    EXPECT_EQ(c->prev(), a);
    // release() gives up the unique_ptr's ownership first; otherwise the track would be destroyed
    // a second time at scope end.
    freeObject(removed.release());
    EXPECT_EQ(material->findTrack(DescID::oneLevel(200)), nullptr);
}

TEST(Documents, ActiveRenderSettingsMayBeMissingOrGone) {
    Document doc;
    EXPECT_EQ(doc.activeRenderSettings(), nullptr);
    Node* settings = doc.addRenderSettings();
    settings->data().setInt32(rendersettings::RENDER_ENGINE, 1036219);
    // The first settings added become active without a separate call to select them.
    EXPECT_EQ(doc.activeRenderSettings(), settings);
    freeObject(settings);
    EXPECT_EQ(doc.activeRenderSettings(), nullptr);
}

TEST(Console, LinesAndMessageBoxesGoToTheSinks) {
    std::vector<ConsoleLine> lines;
    std::vector<MessageBoxText> boxes;
    ConsoleSink previous = setConsoleSink([&](const ConsoleLine& l) { lines.push_back(l); });
    MessageBoxSink previousBox = setMessageBoxSink([&](const MessageBoxText& b) { boxes.push_back(b); });

    consoleLine("plain");
    consoleLine("placed", output::STANDARD | output::WITH_SOURCE, "main.cpp", 12);
    messageBox("about", 48);

    // Restoring comes before the ASSERT lines, which return early on failure and would leave sinks
    // installed that refer to destroyed vectors.
    setConsoleSink(previous);
    setMessageBoxSink(previousBox);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "plain");
    EXPECT_EQ(lines[0].flags, output::STANDARD);
    EXPECT_TRUE(lines[0].sourceFile.empty());
    EXPECT_EQ(lines[1].sourceFile, "main.cpp");
    EXPECT_EQ(lines[1].sourceLine, 12);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].flags, 48);
}

TEST(Console, RealsInTheHostsTextForm) {
    // Placeholders take the values in order, and the largest double needs all 17 digits to survive
    // a round trip.
    EXPECT_EQ(formatReals("minval = @, maxval = @", {1.7976931348623157e308, -1.7976931348623157e308}),
              "minval = 1.7976931348623157e+308, maxval = -1.7976931348623157e+308");
    EXPECT_EQ(realToString(0.5), "0.5");
    EXPECT_EQ(formatReals("@ and @", {1.0}), "1 and @"); // a placeholder without a value stays
}
