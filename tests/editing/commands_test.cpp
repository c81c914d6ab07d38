/*
 * Presses the shader's command buttons, or hands messages to the star code directly, and checks
 * what is left behind: the layer count and values, tracks, linked mask nodes, console, message
 * boxes and message log. Adding a layer changes just the count; describe() then writes the layer's
 * first values, so tests that need a filled layer press first, then describe, then edit. A
 * parameter's id rises by 50 from one extra layer to the next: density is 30056 in layer 1 and
 * 30106 in layer 2.
 */
#include "editing/about_text.h"
#include "editing_fixture.h"

#include <host/nodes/document.h>
#include <host/nodes/node.h>

#include <gtest/gtest.h>

#include <limits>

namespace nightdust::editing_tests {
namespace {

using Commands = EditingTest;

// Returns the ids in the track list's own order, so a comparison also pins the order of the tracks
// that survive a removal. No tracks gives an empty vector.
std::vector<Int32> trackIds(const host::Node& node) {
    std::vector<Int32> ids;
    for (host::Node* track = node.firstTrack(); track; track = track->next())
        ids.push_back(static_cast<host::Track*>(track)->descId().firstLevelId());
    return ids;
}

TEST_F(Commands, AboutShowsNameVersionCreditAndMaker) {
    const SettingsContainer before = data();
    EXPECT_TRUE(press(ABOUT));
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].flags, 48);
    const std::string& text = messageBoxes[0].text;
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("Nightdust ") + NIGHTDUST_VERSION);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_TRUE(data() == before);
    // The press itself is the whole log: showing the box edits nothing, so no update follows.
    EXPECT_EQ(shader->messageLog(), std::vector<Int32>{host::msg::DESCRIPTION_COMMAND});
}

TEST_F(Commands, AddLayerRaisesTheCountAndSendsAnUpdate) {
    data().remove(EXTRA_LAYER_COUNT);
    EXPECT_TRUE(press(ADD_LAYER));
    EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), 1);
    EXPECT_TRUE(press(ADD_LAYER));
    EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), 2);
    EXPECT_EQ(shader->messageLog(), (std::vector<Int32>{18, 7, 18, 7}));
    EXPECT_FALSE(data().contains(30053)); // values come with the next description
    EXPECT_FALSE(data().contains(30054));
}

TEST_F(Commands, AddLayerStartsFromNoLayersOnANegativeCountAndStopsAtTheLastAddressableLayer) {
    // A plain increment would store -3. A negative count is taken as zero, so the press gives 1.
    data().setInt32(EXTRA_LAYER_COUNT, -4);
    press(ADD_LAYER);
    EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), 1);

    // At either limit the press leaves the count alone and sends no update; one more at the Int32
    // maximum would overflow.
    for (Int32 count : {std::numeric_limits<Int32>::max(), 42949071 /* the last layer whose ids fit */}) {
        data().setInt32(EXTRA_LAYER_COUNT, count);
        shader->clearMessageLog();
        press(ADD_LAYER);
        EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), count);
        EXPECT_EQ(shader->messageLog(), std::vector<Int32>{host::msg::DESCRIPTION_COMMAND});
    }
}

TEST_F(Commands, RemoveWithoutExtraLayersDoesNothing) {
    // The track gives a stray removal something to report, so the empty console below shows that
    // the command stopped before reporting.
    shader->addTrack(DescID::oneLevel(LAYER_DENSITY));
    for (Int32 count : {0, -2}) {
        data().setInt32(EXTRA_LAYER_COUNT, count);
        const SettingsContainer before = data();
        shader->clearMessageLog();
        EXPECT_TRUE(press(REMOVE_LAYER));
        EXPECT_TRUE(data() == before);
        EXPECT_EQ(shader->messageLog(), std::vector<Int32>{host::msg::DESCRIPTION_COMMAND});
        EXPECT_TRUE(console.empty());
    }
}

TEST_F(Commands, RemoveDropsTheLastLayerItsTracksAndItsMask) {
    press(ADD_LAYER);
    press(ADD_LAYER);
    describe();
    data().setReal(30106, 2.5);

    // A mask for layer 2, and tracks on layer 2 (all its parameters), layer 1, layer 0 and a global.
    host::Node* mask = appendShader(*document.addMaterial());
    // The uid is copied now because the removal frees the node, after which the pointer must not
    // be read.
    const host::UInt64 maskUid = mask->uid();
    data().setLink(30110, mask);
    for (Int32 id = 30104; id <= 30128; ++id)
        shader->addTrack(DescID::oneLevel(id, host::datatype::REAL, 0));
    for (Int32 id : {30054, LAYER_DENSITY, GRADE_GAMMA})
        shader->addTrack(DescID::oneLevel(id));
    std::vector<std::string> reports;
    // The texts are collected before the press, since some of these tracks no longer exist after
    // it.
    for (host::Node* track = shader->firstTrack(); track; track = track->next())
        reports.push_back(static_cast<host::Track*>(track)->informationText(&document));
    shader->clearMessageLog();

    EXPECT_TRUE(press(REMOVE_LAYER));

    EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), 1);
    // Asserted first so that the false below is a stored value and not the answer for a missing
    // id.
    ASSERT_TRUE(data().contains(30103));
    EXPECT_FALSE(data().getBool(30103));
    EXPECT_TRUE(data().getBool(30053));
    ASSERT_EQ(console.size(), reports.size()); // every track, whatever it animates, before any deletion
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(console[i].text, reports[i]);
        EXPECT_EQ(console[i].flags, host::output::STANDARD);
    }
    // Tracks on 30104 to 30125 are gone. Those on 30126 to 30128 stay, as do the ones on layer 1,
    // layer 0 and the global, in their old order.
    EXPECT_EQ(trackIds(*shader),
              (std::vector<Int32>{30126, 30127, 30128, 30054, LAYER_DENSITY, GRADE_GAMMA}));
    EXPECT_EQ(data().getRawLink(30110), host::Link{});
    EXPECT_EQ(host::resolveLink(host::Link{maskUid}, nullptr), nullptr); // freed
    EXPECT_EQ(data().getReal(30106), 2.5);                               // until described again
    EXPECT_EQ(shader->messageLog(), (std::vector<Int32>{host::msg::DESCRIPTION_COMMAND, host::msg::UPDATE}));

    // Added again, the layer starts from its first values.
    press(ADD_LAYER);
    // The cleared flag makes this request write the first values again, so the density goes from
    // 2.5 back to 1.0.
    describe();
    EXPECT_EQ(data().getReal(30106), 1.0);
    EXPECT_TRUE(data().getBool(30103));
}

TEST_F(Commands, AMaskSharedByTwoLayersIsFreedOnceAndTheOtherLinkResolvesToNone) {
    press(ADD_LAYER);
    press(ADD_LAYER);
    describe();
    host::Node* mask = appendShader(*material); // a sub-shader beside the star shader
    data().setLink(30060, mask);
    data().setLink(30110, mask);
    // Confirms that the link resolves while the mask lives, which gives the nullptr after the
    // removal its meaning.
    ASSERT_EQ(data().getLink(30060, &document), mask);

    press(REMOVE_LAYER);
    EXPECT_EQ(data().getLink(30060, &document), nullptr);
    EXPECT_EQ(material->children().first(), shader);
    EXPECT_EQ(shader->next(), nullptr);

    press(REMOVE_LAYER); // layer 1's link now resolves to nothing: nothing more is freed
    EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), 0);
    EXPECT_EQ(material->children().first(), shader);
}

// Freeing the linked node would destroy the shader that is handling the message, directly or along
// with the material that owns it. Both passes start from zero layers, because each removal undoes
// its add.
TEST_F(Commands, AMaskThatIsTheShaderOrHoldsItIsUnlinkedButNotFreed) {
    for (host::Node* link : {static_cast<host::Node*>(shader), material}) {
        press(ADD_LAYER);
        describe();
        data().setLink(30060, link);
        press(REMOVE_LAYER);
        EXPECT_EQ(data().getRawLink(30060), host::Link{});
        EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), 0);
        EXPECT_EQ(document.materials().first(), material);
        EXPECT_EQ(material->children().first(), shader);
    }
}

TEST_F(Commands, AMaskTheHostHoldsInNoListIsUnlinkedButNotFreed) {
    std::unique_ptr<host::Node> outside = shader->removeFromList(); // the shader in no document
    auto* loose = static_cast<host::BaseShader*>(outside.get());
    auto mask = std::make_unique<host::Node>(5832);
    loose->data().setInt32(EXTRA_LAYER_COUNT, 1);
    // The unique_ptr still owns the mask; freeing it through the link would lead to a second
    // delete when the test ends.
    loose->data().setLink(30060, mask.get());
    host::DescriptionCommand command{DescID::oneLevel(REMOVE_LAYER)};
    loose->sendMessage(host::msg::DESCRIPTION_COMMAND, &command);
    EXPECT_EQ(loose->data().getRawLink(30060), host::Link{});
    EXPECT_EQ(host::resolveLink(host::Link{mask->uid()}, nullptr), mask.get()); // still alive
}

// The ids of a layer this high do not fit in Int32, so it has no tracks or mask to look up.
// Existing tracks are still reported, hence the one console line.
TEST_F(Commands, RemoveBeyondTheAddressableLayersOnlyLowersTheCount) {
    data().setInt32(EXTRA_LAYER_COUNT, std::numeric_limits<Int32>::max());
    shader->addTrack(DescID::oneLevel(LAYER_DENSITY));
    press(REMOVE_LAYER);
    EXPECT_EQ(data().getInt32(EXTRA_LAYER_COUNT), std::numeric_limits<Int32>::max() - 1);
    EXPECT_EQ(console.size(), 1u);
    EXPECT_EQ(trackIds(*shader), std::vector<Int32>{LAYER_DENSITY});
}

// Calling the handler directly keeps the shader's log empty. The count of 1 leaves a layer that a
// wrongly accepted removal would take away. Compared with a real removal, the calls change the
// button, the message id and the payload in turn.
TEST_F(Commands, OtherMessagesAndButtonsChangeNothing) {
    data().setInt32(EXTRA_LAYER_COUNT, 1);
    const SettingsContainer before = data();
    host::DescriptionCommand other{DescID::oneLevel(GRADE_GAMMA)};
    EXPECT_TRUE(star().handleMessage(shader, host::msg::DESCRIPTION_COMMAND, &other));
    host::DescriptionCommand remove{DescID::oneLevel(REMOVE_LAYER)};
    EXPECT_TRUE(star().handleMessage(shader, host::msg::UPDATE, &remove)); // not a command message
    EXPECT_TRUE(star().handleMessage(shader, host::msg::DESCRIPTION_COMMAND, nullptr));
    EXPECT_TRUE(data() == before);
    EXPECT_TRUE(shader->messageLog().empty());
    EXPECT_TRUE(messageBoxes.empty());
}

} // namespace
} // namespace nightdust::editing_tests
