/*
 * Checks how a SettingsContainer keeps typed values under integer ids, and what its typed getters
 * answer when an id is absent, holds another type or holds a link. Every test builds its own
 * containers, so no state passes between tests. Blob supplies the clone and equals that copying
 * and comparing custom data depend on. Links need a second ingredient, a Document, because getLink
 * resolves a stored link against the document it is given.
 */
#include <host/nodes/document.h>
#include <host/nodes/settings_container.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace host;

namespace {

// Only the gradient is a custom data type in the host; a tiny stand-in keeps this test independent.
struct Blob final : CustomData {
    int payload = 0;
    explicit Blob(int p) : payload(p) {}
    // Reads must ask for this same id: asking for 1000481 instead yields null even though a Blob
    // is stored.
    Int32 customDataType() const override { return 4242; }
    std::unique_ptr<CustomData> clone() const override { return std::make_unique<Blob>(payload); }
    bool equals(const CustomData& o) const override {
        // The pointer form of dynamic_cast gives null for another class, so a different type
        // compares unequal instead of throwing.
        auto* b = dynamic_cast<const Blob*>(&o);
        return b && b->payload == payload;
    }
};

} // namespace

TEST(SettingsContainer, AbsentIdsReadAsTheirFallbacks) {
    SettingsContainer c;
    EXPECT_FALSE(c.getBool(1));
    EXPECT_TRUE(c.getBool(1, true));
    EXPECT_EQ(c.getInt32(1), 0);
    EXPECT_EQ(c.getInt32(1, -7), -7);
    EXPECT_EQ(c.getReal(1), 0.0);
    EXPECT_EQ(c.getReal(1, 2.5), 2.5);
    EXPECT_EQ(c.getColor(1), (Color{0, 0, 0}));
    EXPECT_EQ(c.getColor(1, {1, 2, 3}), (Color{1, 2, 3}));
    EXPECT_EQ(c.getLink(1, nullptr), nullptr);
    EXPECT_EQ(c.getCustomData(1, 4242), nullptr);
    EXPECT_EQ(c.getString(1, "x"), "x");
}

// Reals lose their fraction toward zero, so -45.9 reads as -45, and values beyond the Int32 range
// stop at its nearest end, as 3e9 does at the maximum.
TEST(SettingsContainer, IntegerReadOfStoredValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value stored;
        Int32 expected;
    } cases[] = {
        {Value(Int32{42}), 42},
        {Value(true), 1},
        {Value(false), 0},
        {Value(45.32), 45},
        {Value(-45.9), -45},
        {Value(0.999), 0},
        {Value(3e9), std::numeric_limits<Int32>::max()},
        {Value(-3e9), std::numeric_limits<Int32>::min()},
        {Value(inf), std::numeric_limits<Int32>::max()},
        {Value(-inf), std::numeric_limits<Int32>::min()},
        {Value(nan), -99},            // NaN has no integer value: the fallback
        {Value(Color{1, 2, 3}), -99}, // not a number at all: the fallback
        {Value(std::string("7")), -99},
    };
    for (const Case& c : cases) {
        SettingsContainer container;
        container.set(5, c.stored);
        // No numeric row converts to -99, so that result can only be the fallback.
        EXPECT_EQ(container.getInt32(5, -99), c.expected);
    }
}

TEST(SettingsContainer, RealAndBoolReadsConvertNumbersOnly) {
    SettingsContainer c;
    c.setInt32(1, 3);
    c.setBool(2, true);
    c.setReal(3, 0.0);
    c.setColor(4, {1, 1, 1});
    EXPECT_EQ(c.getReal(1), 3.0);
    EXPECT_EQ(c.getReal(2), 1.0);
    EXPECT_EQ(c.getReal(4, 9.0), 9.0);
    EXPECT_TRUE(c.getBool(1));
    // The fallback is the opposite of the expected answer, which proves that the stored 0.0 was
    // read.
    EXPECT_FALSE(c.getBool(3, true));
    EXPECT_TRUE(c.getBool(4, true));
}

TEST(SettingsContainer, KeepsItsOwnCopyOfCustomData) {
    SettingsContainer c;
    {
        Blob blob(7);
        c.setCustomData(10, blob);
        blob.payload = 8; // the caller's object may change or die: the stored copy does not
    }
    auto* stored = dynamic_cast<const Blob*>(c.getCustomData(10, 4242));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->payload, 7);
    EXPECT_EQ(c.getCustomData(10, 1000481), nullptr); // asked with another type

    SettingsContainer copy = c; // deep copy
    // Only the copy's payload becomes 9. The pointer stored still leads into c, so it would show 9
    // too if both containers shared one Blob.
    dynamic_cast<Blob*>(copy.getCustomDataForEditing(10, 4242))->payload = 9;
    EXPECT_EQ(stored->payload, 7);
    EXPECT_FALSE(copy == c);
}

TEST(SettingsContainer, SetReplacesTheValueAndItsType) {
    SettingsContainer c;
    // Id 1 holds a single value: the integer 4 displaces the real 1.5 and the size stays 1.
    c.setReal(1, 1.5);
    c.setInt32(1, 4);
    ASSERT_NE(c.find(1), nullptr);
    EXPECT_EQ(c.find(1)->type(), ValueType::Int32);
    EXPECT_EQ(c.size(), 1u);
    EXPECT_TRUE(c.remove(1));
    EXPECT_FALSE(c.contains(1));
}

TEST(Links, ResolveOnlyToLiveObjectsOfTheDocument) {
    Document doc;
    Document other;
    Node* material = doc.addMaterial();
    Node* foreign = other.addMaterial();

    SettingsContainer c;
    c.setLink(1, material);
    c.setLink(2, foreign);
    c.setEmptyLink(3);

    EXPECT_EQ(c.getLink(1, &doc), material);
    EXPECT_EQ(c.getLink(1, &doc, nodetype::MATERIAL), material);
    EXPECT_EQ(c.getLink(1, &doc, 12345), nullptr); // type filter
    EXPECT_EQ(c.getLink(2, &doc), nullptr);        // lies in another document
    EXPECT_EQ(c.getLink(3, &doc), nullptr);

    // The pointer material dangles from here on, so only the container and the document may be
    // asked.
    freeObject(material);
    EXPECT_EQ(c.getLink(1, &doc), nullptr); // gone: resolves to none
    EXPECT_TRUE(doc.materials().empty());
}
