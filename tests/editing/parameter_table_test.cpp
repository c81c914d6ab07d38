// The parameter table and the resource files the module ships describe the same parameters: the same
// ids under the same symbols, labels, data types, units, ranges, defaults and cycles.

#include <nightdust/parameters.h>

#include <host/resources/description_attributes.h>
#include <host/resources/resource_parsers.h>
#include <host/resources/resources.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace nightdust;
using host::SettingsContainer;
namespace descattr = host::descattr;

namespace {

const std::filesystem::path MODULE_FOLDER = NIGHTDUST_SOURCE_DIR;

// Reads in binary mode, so line ends arrive unconverted. A file that cannot be opened gives an
// empty string, not an error.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Loads the module's resources afresh for each test and sets them against the parameter table. The
// comparison runs both ways: from the table to the description, and from the description back to
// the ids the table knows.
class ParameterTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // description without testing it for null.
        ASSERT_TRUE(resources.load(MODULE_FOLDER, &error)) << error;
        description = resources.description("XNightdust");
        ASSERT_NE(description, nullptr);
        symbols = host::resfile::parseSymbolHeader(readText(MODULE_FOLDER / "res/description/xnightdust.h"),
                                                   "xnightdust.h");
    }

    // Compares the first id level only and returns the first match, or null when the description
    // has no such id.
    const host::DescriptionEntry* entry(Int32 id) const {
        for (const host::DescriptionEntry& e : description->entries)
            if (e.id.firstLevelId() == id)
                return &e;
        return nullptr;
    }

    // Every table parameter as the static description declares it (the globals and layer 0).
    void expectDeclaredAsInTheTable(const Parameter& p) const {
        // Many parameters pass through the same assertions, so the key in the trace tells which
        // one failed.
        SCOPED_TRACE(std::string(p.key));
        EXPECT_EQ(symbols.at(std::string(p.symbol)), p.id);
        const host::DescriptionEntry* e = entry(p.id);
        // A fatal assertion leaves this helper only. The caller's loop goes on with the next
        // parameter, so one run reports each missing entry.
        ASSERT_NE(e, nullptr);
        const SettingsContainer& a = e->attributes;
        EXPECT_EQ(e->id.levels[0].dataType, dataTypeOf(p.type));
        EXPECT_EQ(a.getString(descattr::NAME), p.label);
        // A parameter may show a default in the panel that differs from its value; without one,
        // the value itself is the default. Both are doubles, so the integer types convert before
        // comparing.
        const double panelDefault = p.panelDefault.value_or(p.value);
        switch (p.type) {
        case ParameterType::Real: {
            ASSERT_TRUE(p.range.has_value());
            const RealRange& r = *p.range;
            EXPECT_EQ(a.getInt32(descattr::UNIT), r.unit);
            EXPECT_EQ(a.getReal(descattr::MIN), r.min);
            // Compares presence in both directions: a maximum declared in the resource but absent
            // from the table fails just as the reverse does.
            EXPECT_EQ(a.contains(descattr::MAX), r.max.has_value());
            if (r.max) {
                EXPECT_EQ(a.getReal(descattr::MAX), *r.max);
            }
            EXPECT_EQ(a.getReal(descattr::MIN_SLIDER), r.sliderMin);
            EXPECT_EQ(a.getReal(descattr::MAX_SLIDER), r.sliderMax);
            EXPECT_EQ(a.getReal(descattr::STEP), r.step);
            EXPECT_EQ(a.getReal(descattr::DEFAULT), panelDefault);
            break;
        }
        case ParameterType::Choice: {
            EXPECT_EQ(a.getInt32(descattr::DEFAULT), static_cast<Int32>(panelDefault));
            const SettingsContainer* cycle = a.getContainer(descattr::CYCLE);
            ASSERT_NE(cycle, nullptr);
            // With the sizes equal and each table choice looked up below, the resource cannot hold
            // an additional choice, as long as the table's values are distinct.
            EXPECT_EQ(cycle->size(), p.choices.size());
            for (const Choice& c : p.choices) {
                EXPECT_EQ(symbols.at(std::string(c.symbol)), c.value) << c.symbol;
                EXPECT_EQ(cycle->getString(c.value), c.label) << c.symbol;
            }
            break;
        }
        case ParameterType::Integer:
            EXPECT_EQ(a.getInt32(descattr::DEFAULT), static_cast<Int32>(panelDefault));
            break;
        // For the remaining types only the symbol, id, data type and label are compared.
        default:
            break;
        }
    }

    host::Resources resources;
    const host::StaticDescription* description = nullptr;
    host::resfile::SymbolTable symbols;
};

TEST_F(ParameterTable, TheResourceFilesDeclareEveryGlobalAsTheTableDoes) {
    for (const Parameter& p : globalParameters())
        expectDeclaredAsInTheTable(p);
}

TEST_F(ParameterTable, TheResourceFilesDeclareLayerZeroAsTheTableDoes) {
    for (const Parameter& p : layerParameters())
        expectDeclaredAsInTheTable(p);
}

TEST_F(ParameterTable, EveryValueTheDescriptionHoldsIsInTheTable) {
    // EXTRA_LAYER_COUNT is accepted beside the ids of the two tables.
    std::set<Int32> known{EXTRA_LAYER_COUNT};
    for (const Parameter& p : globalParameters())
        known.insert(p.id);
    for (const Parameter& p : layerParameters())
        known.insert(p.id);
    for (const host::DescriptionEntry& e : description->entries) {
        const Int32 type = e.id.levels[0].dataType;
        // Groups and buttons hold no value, so they need no table entry.
        if (type != host::datatype::GROUP && type != host::datatype::BUTTON) {
            EXPECT_TRUE(known.count(e.id.firstLevelId())) << e.id.firstLevelId();
        }
    }
}

// The panel shows Sky Sphere as a checkbox in the global Sky group, after the aspect settings, off.
TEST_F(ParameterTable, SkySphereIsACheckboxInTheSkyGroup) {
    const host::DescriptionEntry* e = entry(SKY_SPHERE);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id.levels[0].dataType, host::datatype::BOOL);
    EXPECT_EQ(e->parent.firstLevelId(), symbols.at("GROUP_SKY"));
    EXPECT_EQ(e->attributes.getString(descattr::NAME), "Sky Sphere");
    const Parameter* p = findParameter(globalParameters(), "sky_sphere");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 0.0);
    // An id no other parameter of the module uses, outside every block of ids it assigns.
    EXPECT_EQ(symbols.at("SKY_SPHERE"), SKY_SPHERE);
    // The parameter is left out by address, not by id, so findParameter has to return a pointer
    // into the same table that globalParameters() exposes.
    for (const Parameter& other : globalParameters())
        if (&other != p) {
            EXPECT_NE(other.id, SKY_SPHERE);
        }
    EXPECT_LT(SKY_SPHERE, EXTRA_LAYER_BASE);
}

TEST(ParameterTableKeys, DocumentKeysAndSymbolsAreUniqueAndLayerIdsFitTheirBlock) {
    // One pair of sets serves both tables, so a layer parameter cannot share a key or symbol with
    // a global one either. insert().second is false for a duplicate.
    std::set<std::string_view> keys, symbols;
    for (auto table : {globalParameters(), layerParameters()})
        for (const Parameter& p : table) {
            EXPECT_TRUE(keys.insert(p.key).second) << p.key;
            EXPECT_TRUE(symbols.insert(p.symbol).second) << p.symbol;
        }
    std::set<Int32> extraIds;
    // Maps each layer id into the block of extra layer 1 and requires it to fall after the group's
    // first ids and before the group of layer 2. Otherwise neighbouring layers would share
    // settings. Two layer ids that map to the same place fail on the set below.
    for (const Parameter& p : layerParameters()) {
        const Int32 id = extraLayerParameterId(p.id, 1);
        EXPECT_GT(id, extraLayerGroupId(1) + 2) << p.key; // after the group and its hidden flag
        EXPECT_LT(id, extraLayerGroupId(2)) << p.key;
        EXPECT_TRUE(extraIds.insert(id).second) << p.key;
    }
}

} // namespace
