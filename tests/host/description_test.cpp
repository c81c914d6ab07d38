/*
 * Exercises Description as an ordered list of parameter entries: adding, lookup, in-place editing,
 * filtering by a single id, forced add failures and loading by type number. Each test builds its
 * own Description, but the failure hook and the registry live outside it, so the tests that use
 * them reset them at the end. Before a load can succeed, resources are read and a named
 * description is registered under the type.
 */
#include <host/plugins/plugin_registry.h>
#include <host/resources/description.h>
#include <host/resources/resources.h>

#include <gtest/gtest.h>

using namespace host;

namespace {

SettingsContainer labelled(const char* label) {
    SettingsContainer attributes = attributesForDataType(datatype::REAL);
    attributes.setString(descattr::NAME, label);
    return attributes;
}

TEST(Description, EntriesKeepTheirOrderAndAreFoundByIdAndDataType) {
    Description description;
    const DescID group = DescID::oneLevel(100, datatype::GROUP);
    ASSERT_TRUE(description.addEntry(group, attributesForDataType(datatype::GROUP), DescID()));
    ASSERT_TRUE(
        description.addEntry(DescID::oneLevel(7, datatype::REAL), labelled("b"), DescID::oneLevel(100)));
    ASSERT_TRUE(
        description.addEntry(DescID::oneLevel(3, datatype::REAL), labelled("a"), DescID::oneLevel(100)));

    // Id 7 was added before 3, so insertion order and not numeric order decides the index. The
    // ASSERT stops the test before it indexes a shorter list.
    ASSERT_EQ(description.entries().size(), 3u);
    EXPECT_EQ(description.entries()[1].id.firstLevelId(), 7);
    EXPECT_EQ(description.entries()[2].id.firstLevelId(), 3);
    EXPECT_EQ(description.entries()[2].parent, DescID::oneLevel(100));

    // The pointer leads into the stored entry, so the HIDE flag set through it shows up in
    // entries(). Lookup needs the data type to match too: id 3 as LONG finds nothing.
    SettingsContainer* a = description.parameterForEditing(DescID::oneLevel(3, datatype::REAL));
    ASSERT_NE(a, nullptr);
    a->setBool(descattr::HIDE, true);
    EXPECT_TRUE(description.entries()[2].attributes.getBool(descattr::HIDE));
    EXPECT_EQ(description.parameterForEditing(DescID::oneLevel(3, datatype::LONG)), nullptr);
    EXPECT_EQ(description.parameterForEditing(DescID::oneLevel(4, datatype::REAL)), nullptr);

    // An id is added once.
    EXPECT_FALSE(description.addEntry(DescID::oneLevel(7, datatype::REAL), labelled("c"), DescID()));
    EXPECT_EQ(description.entries().size(), 3u);
}

TEST(Description, SingleIdFilter) {
    Description description;
    EXPECT_EQ(description.singleDescId(), nullptr);
    EXPECT_TRUE(description.checkSingleId(DescID::oneLevel(5003, datatype::REAL)));

    const DescID filter = DescID::oneLevel(5003, datatype::REAL);
    description.setSingleDescId(&filter);
    ASSERT_NE(description.singleDescId(), nullptr);
    struct Case {
        DescID id;
        bool partOfFilter;
    };
    // With a filter set, number, data type and depth all count: 5003 as LONG fails though the
    // number matches, and so does the empty id.
    const Case cases[] = {
        {DescID::oneLevel(5003, datatype::REAL), true},
        {DescID::oneLevel(5003), true}, // a data type of 0 matches any
        {DescID::oneLevel(5004, datatype::REAL), false},
        {DescID::oneLevel(5003, datatype::LONG), false},
        {DescID(DescLevel{5003, datatype::REAL, 0}, DescLevel{1, 0, 0}), false}, // deeper than the filter
        {DescID(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(description.checkSingleId(c.id), c.partOfFilter) << c.id.firstLevelId();

    // Null removes the filter, so 5004, refused above, now passes.
    description.setSingleDescId(nullptr);
    EXPECT_TRUE(description.checkSingleId(DescID::oneLevel(5004, datatype::REAL)));
}

TEST(Description, TheTestingHookFailsExactlyTheNthAdd) {
    Description description;
    // Counting starts here: adds one and two succeed, the third fails and the fourth works again,
    // leaving three entries.
    host::testing::failNthDescriptionAdd(3);
    EXPECT_TRUE(description.addEntry(DescID::oneLevel(1, datatype::REAL), labelled("1"), DescID()));
    EXPECT_TRUE(description.addEntry(DescID::oneLevel(2, datatype::REAL), labelled("2"), DescID()));
    EXPECT_FALSE(description.addEntry(DescID::oneLevel(3, datatype::REAL), labelled("3"), DescID()));
    EXPECT_TRUE(description.addEntry(DescID::oneLevel(4, datatype::REAL), labelled("4"), DescID()));
    EXPECT_EQ(description.entries().size(), 3u);
    EXPECT_EQ(description.find(DescID::oneLevel(3, datatype::REAL)), nullptr);
    // The hook is not tied to this Description, so it is reset for the tests that follow.
    host::testing::failNthDescriptionAdd(0);
}

TEST(Description, LoadsTheRegisteredStaticDescriptionAsACopy) {
    constexpr Int32 TYPE = 990001;
    Description description;
    ASSERT_TRUE(description.addEntry(DescID::oneLevel(1, datatype::REAL), labelled("kept"), DescID()));
    EXPECT_FALSE(description.loadDescription(TYPE));
    EXPECT_EQ(description.entries().size(), 1u); // unchanged by the failed load

    Resources resources;
    ASSERT_TRUE(resources.load(NIGHTDUST_SOURCE_DIR, nullptr));
    // A name the resources do not hold is refused, and the type number stays free for the next
    // call.
    EXPECT_FALSE(registerDescription(TYPE, "XMissing", resources));
    ASSERT_TRUE(registerDescription(TYPE, "XNightdust", resources));
    // Taken now, because the resources are released before the last size comparison.
    const std::size_t size = resources.description("XNightdust")->entries.size();

    // Loading replaces the list: id 1, which survived the failed load, is gone afterwards.
    ASSERT_TRUE(description.loadDescription(TYPE));
    EXPECT_EQ(description.entries().size(), size);
    EXPECT_EQ(description.find(DescID::oneLevel(1, datatype::REAL)), nullptr);
    ASSERT_NE(description.parameterForEditing(DescID::oneLevel(5003, datatype::REAL)), nullptr);
    description.parameterForEditing(DescID::oneLevel(5003, datatype::REAL))->setBool(descattr::HIDE, true);

    // The registry keeps its own copy: neither the edit nor releasing the resources reaches it.
    resources.release();
    Description again;
    ASSERT_TRUE(again.loadDescription(TYPE));
    EXPECT_EQ(again.entries().size(), size);
    EXPECT_FALSE(again.find(DescID::oneLevel(5003, datatype::REAL))->attributes.getBool(descattr::HIDE));

    // The registration outlasts the Description objects, so it is removed here, after which
    // loading the type fails again.
    unregisterDescription(TYPE);
    EXPECT_FALSE(again.loadDescription(TYPE));
}

} // namespace
