/*
 * Requests the parameter description of a shader instance and checks the entries it holds, the
 * flags it returns and the values the request stores in the instance's settings. The ids of extra
 * layer n begin at its group, 30051 + 50 * (n - 1); the initialised flag is two above the group
 * and the 44 parameters start three above it. The first request for a new layer stores its first
 * values and sets that flag, so the tests that choose an extra layer's mode make one request, edit
 * the mode, then request again. What is hidden and how it is labelled follows the layer's mode at
 * the time of the request.
 */
#include "editing/layer_templates.h"
#include "editing_fixture.h"

#include <host/nodes/gradient.h>
#include <host/resources/description.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace nightdust::editing_tests {
namespace {

using host::DescID;
using host::Description;
namespace descattr = host::descattr;
namespace datatype = host::datatype;

// The ids of layer 0's parameters in the order a layer group shows them.
std::vector<Int32> shownOrder(Int32 layer) {
    std::vector<Int32> ids;
    // The table's own order is kept, not sorted by id, because the callers pair entry k of the
    // result with layerParameters()[k].
    for (const Parameter& parameter : layerParameters())
        ids.push_back(layerParameterId(parameter.id, layer));
    return ids;
}

// Takes the parameter's layer 0 id and maps it to `layer` itself. The lookup needs the data type
// as well as the id. A missing entry fails the test and returns false, so the caller can go on to
// the next parameter without a null dereference.
bool hidden(const Description& description, Int32 layer0Id, Int32 layer) {
    const host::DescriptionEntry* entry = description.find(
        DescID::oneLevel(layerParameterId(layer0Id, layer), layerParameterDataType(layer0Id), 0));
    EXPECT_NE(entry, nullptr) << layer0Id;
    return entry && entry->attributes.getBool(descattr::HIDE);
}

using DescriptionBuilder = EditingTest;

// An absent, a zero and a negative count of extra layers all have to give the same answer: the
// static entries in their static order, with the settings left as they were.
TEST_F(DescriptionBuilder, WithoutExtraLayersTheStaticDescriptionIsShownAndNothingIsWritten) {
    const auto& staticEntries = host::findRegisteredDescription(SHADER_TYPE)->entries;
    for (std::optional<Int32> count :
         {std::optional<Int32>(), std::optional<Int32>(0), std::optional<Int32>(-3)}) {
        if (count)
            data().setInt32(EXTRA_LAYER_COUNT, *count);
        else
            data().remove(EXTRA_LAYER_COUNT);
        const SettingsContainer before = data();

        Description description;
        // 0x100 stands for a bit the caller had already set: the request may add LOADED to the
        // flags but must not clear what was there.
        Int32 flags = 0x100;
        EXPECT_FALSE(describe(description, flags)); // the base handling's answer
        EXPECT_EQ(flags, 0x100 | host::descflags::LOADED);
        EXPECT_TRUE(data() == before);
        // An assertion, not an expectation, because the loop below indexes the description by the
        // static size.
        ASSERT_EQ(description.entries().size(), staticEntries.size());
        for (std::size_t i = 0; i < staticEntries.size(); ++i) {
            EXPECT_EQ(description.entries()[i].id, staticEntries[i].id);
            EXPECT_EQ(description.entries()[i].parent, staticEntries[i].parent);
        }
    }
}

TEST_F(DescriptionBuilder, ExtraLayersAppearAsGroupsUnderTheExtraLayersGroupInShownOrder) {
    data().setInt32(EXTRA_LAYER_COUNT, 2);
    const std::vector<host::DescriptionEntry> added = addedEntries(describe());
    // Each layer adds 46 entries: its group, its initialised flag and 44 parameters.
    ASSERT_EQ(added.size(), 2u * 46u);

    for (Int32 n = 1; n <= 2; ++n) {
        // Layers follow one another without gaps, so layer 2 starts at added[46], and its group id
        // is 30051 + 50 = 30101.
        const host::DescriptionEntry* layer = &added[static_cast<std::size_t>(n - 1) * 46];
        const Int32 group = 30051 + 50 * (n - 1);
        EXPECT_EQ(layer[0].id, DescID::oneLevel(group, datatype::GROUP, 0));
        EXPECT_EQ(layer[0].parent, DescID::oneLevel(EXTRA_LAYERS_GROUP));
        EXPECT_EQ(layer[0].attributes.getString(descattr::NAME), "Star Layer " + std::to_string(n));
        EXPECT_EQ(layer[0].attributes.getString(descattr::SHORT_NAME), "Star Layer " + std::to_string(n));

        // The flag comes right after the group, at id 30053 for layer 1. It is a real entry of the
        // description but hidden from the user.
        EXPECT_EQ(layer[1].id, DescID::oneLevel(group + 2, datatype::BOOL, 0));
        EXPECT_TRUE(layer[1].attributes.getBool(descattr::HIDE));
        EXPECT_EQ(layer[1].parent, DescID::oneLevel(group));

        // Parameters start at index 2, after the group and the flag. The same k picks the id from
        // the order and the type from layerParameters().
        const std::vector<Int32> order = shownOrder(n);
        for (std::size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(layer[2 + k].id, DescID::oneLevel(order[k], dataTypeOf(layerParameters()[k].type), 0));
            EXPECT_EQ(layer[2 + k].parent, DescID::oneLevel(group));
        }
    }
    // The loop above takes its expected order from layerParameters() and would move along with
    // that table; this literal list pins the order itself. The ids do not simply rise: 30078
    // stands between 30070 and 30071, and 30075 comes before 30072.
    EXPECT_EQ(
        shownOrder(1),
        (std::vector<Int32>{30054, 30055, 30056, 30057, 30058, 30059, 30060, 30061, 30062, 30063, 30064,
                            30065, 30066, 30067, 30068, 30069, 30070, 30078, 30071, 30075, 30072, 30073,
                            30076, 30077, 30074, 30079, 30080, 30081, 30082, 30083, 30084, 30085, 30086,
                            30087, 30088, 30089, 30090, 30091, 30092, 30093, 30094, 30095, 30096, 30097}));
}

// All layers look alike: extra layers get exactly the attributes layer 0 has in the static description.
TEST_F(DescriptionBuilder, ExtraLayerParametersMatchLayerZerosStaticAttributes) {
    data().setInt32(EXTRA_LAYER_COUNT, 1);
    const Description description = describe();
    for (const Parameter& parameter : layerParameters()) {
        const auto* layer0 = description.find(DescID::oneLevel(parameter.id, dataTypeOf(parameter.type), 0));
        const auto* layer1 = description.find(
            DescID::oneLevel(extraLayerParameterId(parameter.id, 1), dataTypeOf(parameter.type), 0));
        ASSERT_NE(layer0, nullptr) << parameter.id;
        ASSERT_NE(layer1, nullptr) << parameter.id;
        // Whole attribute containers are compared, including the name and the hidden state, which
        // depend on the mode. The two can only match while both layers are in modes that hide and
        // label the settings alike.
        EXPECT_TRUE(layer0->attributes == layer1->attributes) << "parameter " << parameter.id;
    }
}

TEST_F(DescriptionBuilder, TemplatesCarryTheirRangesUnitsControlsAndCycles) {
    const LayerTemplates templates = buildLayerTemplates();
    // Finds a template through the position its parameter has in layerParameters(), since
    // templates.parameters runs parallel to that table. The result refers into `templates`, and an
    // id outside the table throws, which fails the test.
    auto of = [&](Int32 layer0Id) -> const SettingsContainer& {
        for (std::size_t k = 0; k < LAYER_PARAMETER_COUNT; ++k)
            if (layerParameters()[k].id == layer0Id)
                return templates.parameters[k];
        throw std::logic_error("not a layer parameter");
    };
    const SettingsContainer& density = of(LAYER_DENSITY);
    EXPECT_EQ(density.getInt32(descattr::UNIT), 1718641524);
    EXPECT_EQ(density.getInt32(descattr::CUSTOM_GUI), 1000489);
    // The slider ends at 5 but the value has no upper limit, so MAX has to be absent, not merely
    // large.
    EXPECT_FALSE(density.contains(descattr::MAX));
    EXPECT_EQ(density.getReal(descattr::MAX_SLIDER), 5.0);
    const SettingsContainer& hue = of(LAYER_HUE_SHIFT);
    EXPECT_EQ(hue.getInt32(descattr::UNIT), 1717856114);
    EXPECT_EQ(hue.getReal(descattr::MAX), 6.283185307179586);
    EXPECT_EQ(hue.getReal(descattr::STEP), 0.017453292519943295);
    EXPECT_EQ(of(LAYER_STAR_SIZE).getReal(descattr::MAX), 10.0);
    EXPECT_EQ(of(LAYER_SEED).getInt32(descattr::UNIT), 1718773089);

    const SettingsContainer* flares = of(LAYER_SHOW_FLARES).getContainer(descattr::CYCLE);
    ASSERT_NE(flares, nullptr);
    EXPECT_EQ(flares->size(), 3u);
    EXPECT_EQ(flares->getString(FLARES_NEVER), "Never");
    EXPECT_EQ(of(LAYER_SHOW_FLARES).getInt32(descattr::DEFAULT), 2);
    EXPECT_EQ(of(LAYER_FLARE_TYPE).getInt32(descattr::DEFAULT), 1);
    // This default is only the one shown in the description. The value a new layer is given comes
    // from the seed table, for instance 45.32 for layer 1.
    EXPECT_EQ(of(LAYER_SUNSPOTS_SEED).getInt32(descattr::DEFAULT), 1234);

    EXPECT_TRUE(of(LAYER_MASK).getBool(descattr::SHADER_LINK_FLAG));
    EXPECT_EQ(of(LAYER_MASK).getInt32(descattr::CUSTOM_GUI), 1001066);
    EXPECT_TRUE(of(LAYER_COLOR_GRADIENT).getBool(descattr::GRADIENT_FLAG));
    EXPECT_EQ(of(LAYER_COLOR_GRADIENT).getInt32(descattr::CUSTOM_GUI), 1000480);
    EXPECT_EQ(of(LAYER_COLOR_GRADIENT).getString(descattr::NAME), "Star Color");

    EXPECT_EQ(templates.group.getInt32(descattr::DEFAULT), 0);
    EXPECT_EQ(templates.group.getInt32(descattr::COLUMNS), 1);
    EXPECT_TRUE(templates.initialized.getBool(descattr::HIDE));
    EXPECT_FALSE(templates.initialized.contains(descattr::NAME));
}

TEST_F(DescriptionBuilder, ANewLayerGetsItsFirstValuesOnceAndKeepsTheUsersEdits) {
    data().setInt32(EXTRA_LAYER_COUNT, 1);
    // A copy from before the request, so that the ids it wrote can be told apart from those that
    // were already there.
    const SettingsContainer before = data();
    describe();

    EXPECT_TRUE(data().getBool(30053));
    EXPECT_TRUE(data().getBool(30054));
    // The fallback of -1 keeps a missing value from passing as a mode. The other reads with a
    // second argument work the same way: each passes a fallback that differs from the expected
    // value.
    EXPECT_EQ(data().getInt32(30055, -1), MODE_STAR_FIELD);
    EXPECT_EQ(data().getReal(30056), 1.0);
    EXPECT_EQ(data().getReal(30057), 45.32);
    EXPECT_EQ(data().getReal(30058), 0.5);
    EXPECT_FALSE(data().getBool(30059, true));
    // Presence is checked on its own, so that an empty link that was stored is not confused with
    // one that was never written.
    ASSERT_TRUE(data().contains(30060));
    EXPECT_EQ(data().getRawLink(30060), host::Link{});
    EXPECT_EQ(data().getReal(30062), 0.5);
    EXPECT_EQ(data().getReal(30066), 1.0);
    // The seed table holds fractions, and they are stored unrounded even here. Reading the value
    // as an integer drops the fraction, 45.32 to 45, while reading it as a real still gives 45.32.
    EXPECT_EQ(data().find(30067)->type(), host::ValueType::Real); // an integer parameter holding a real
    EXPECT_EQ(data().getReal(30067), 45.32);
    EXPECT_EQ(data().getInt32(30067), 45);
    EXPECT_EQ(data().getInt32(30068, -1), COLOR_MODE_RANDOM);
    EXPECT_EQ(data().getColor(30070), (host::Color{0.9, 0.69, 0.25}));
    EXPECT_EQ(data().getReal(30071), 1.0);
    EXPECT_EQ(data().getInt32(30072), FLARES_NEVER);
    EXPECT_EQ(data().getInt32(30073), FLARE_ONE_CROSS);
    EXPECT_EQ(data().getReal(30076), 0.75);
    EXPECT_EQ(data().getReal(30077), 0.25);
    for (Int32 zero : {30061, 30063, 30064, 30065, 30074, 30075, 30078}) {
        ASSERT_NE(data().find(zero), nullptr) << zero;
        EXPECT_EQ(data().getReal(zero, -1.0), 0.0) << zero;
    }
    // The cast relies on the data type id passed to getCustomData; the two have to be changed
    // together.
    const auto* gradient =
        static_cast<const host::Gradient*>(data().getCustomData(30069, host::CUSTOMDATATYPE_GRADIENT));
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->knots().size(), 2u);
    EXPECT_EQ(gradient->knots()[0].position, 0.8);
    EXPECT_EQ(gradient->knots()[1].position, 1.0);

    // Exactly the flag and the 44 parameters were written; nothing outside the layer's block.
    std::set<Int32> written;
    for (const auto& [id, value] : data().entries())
        if (!before.contains(id))
            written.insert(id);
    // The ids from 30053 to 30097 are exactly 45 numbers. The size together with the lowest and
    // highest id therefore proves that none is missing and none lies outside.
    EXPECT_EQ(written.size(), 45u);
    EXPECT_EQ(*written.begin(), 30053);
    EXPECT_EQ(*written.rbegin(), 30097);

    // The flag is set by now, so the second request must leave these edits alone instead of
    // storing 1.0 and 45.32 again.
    data().setReal(30056, 2.5);
    data().setReal(30057, 3.0);
    describe();
    EXPECT_EQ(data().getReal(30056), 2.5);
    EXPECT_EQ(data().getReal(30057), 3.0);
}

// The table has ten seeds and starts over with layer 11, each round adding 3.73 to the seed and 4
// to the sunspots seed. Layer 11 reuses layer 1's 45.32 and gets 49.05 and 49.32; layer 21 is two
// rounds on, at 45.32 + 7.46 = 52.78 and 45.32 + 8 = 53.32. Layers 10 and 20 are the last of their
// rounds.
TEST_F(DescriptionBuilder, SeedsComeFromTheSeedTableRaisedPerTenLayers) {
    struct Case {
        Int32 n;
        double seed;
        double sunspotsSeed;
    };
    const Case cases[] = {{1, 45.32, 45.32},  {2, 1.87, 1.87},    {10, 7.91, 7.91},
                          {11, 49.05, 49.32}, {20, 11.64, 11.91}, {21, 52.78, 53.32}};
    data().setInt32(EXTRA_LAYER_COUNT, 21);
    describe();
    for (const Case& c : cases) {
        // The expected numbers are sums in floating point, so the comparison allows for rounding
        // in the last places.
        EXPECT_DOUBLE_EQ(data().getReal(extraLayerParameterId(LAYER_SEED, c.n)), c.seed) << c.n;
        EXPECT_DOUBLE_EQ(data().getReal(extraLayerParameterId(LAYER_SUNSPOTS_SEED, c.n)), c.sunspotsSeed)
            << c.n;
    }
}

TEST_F(DescriptionBuilder, EachLayersModeHidesTheSettingsItDoesNotUse) {
    // Layer 0 ids, as in all the sets here. The star field and single star modes are described by
    // what they hide, the nebula, dust and star population modes by what they show. A parameter
    // added to the table but to none of these sets is thus expected to be visible in the first two
    // and hidden in the other three.
    const std::set<Int32> starFieldOnly = {LAYER_DENSITY,           LAYER_SEED,           LAYER_SCALE,
                                           LAYER_NO_SIZE_VARIATION, LAYER_MASK,           LAYER_ROTATE,
                                           LAYER_COLOR_MODE,        LAYER_COLOR_GRADIENT, LAYER_HUE_SHIFT};
    const std::set<Int32> singleStarOnly = {
        LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y, LAYER_SUNSPOTS_EXTENT,
        LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR};
    // A nebula shows its mask, colours and brightness; dust its mask and brightness (opacity).
    const std::set<Int32> nebulaShows = {LAYER_USE,       LAYER_MODE,       LAYER_MASK,
                                         LAYER_ROTATE,    LAYER_COLOR_MODE, LAYER_COLOR_GRADIENT,
                                         LAYER_HUE_SHIFT, LAYER_BRIGHTNESS};
    const std::set<Int32> dustShows = {LAYER_USE, LAYER_MODE, LAYER_MASK, LAYER_ROTATE, LAYER_BRIGHTNESS};
    // A star population shows its own entries, its seed, mask and brightness; no other kind shows its own.
    std::set<Int32> starsShows = {LAYER_USE, LAYER_MODE, LAYER_SEED, LAYER_MASK, LAYER_BRIGHTNESS};
    // These are also expected to be hidden in the star field and single star modes. The seed, mask
    // and brightness are therefore listed apart in starsShows: a star field shows them too.
    const std::set<Int32> starsOnly = {
        LAYER_STAR_COUNT,        LAYER_COUNT_SLOPE,      LAYER_BRIGHT_MAGNITUDE, LAYER_FAINT_MAGNITUDE,
        LAYER_WHITE_POINT,       LAYER_STAR_SATURATION,  LAYER_BRIGHT_HOT_BIAS,  LAYER_CORE_WIDTH,
        LAYER_HALO_WIDTH,        LAYER_HALO_SHARE,       LAYER_SPIKE_COUNT,      LAYER_SPIKE_ANGLE,
        LAYER_SPIKE_LENGTH,      LAYER_OPEN_CLUSTERS,    LAYER_OPEN_MEMBERS,     LAYER_OPEN_RADIUS,
        LAYER_GLOBULAR_CLUSTERS, LAYER_GLOBULAR_MEMBERS, LAYER_GLOBULAR_RADIUS};
    starsShows.insert(starsOnly.begin(), starsOnly.end());
    const auto expectedHidden = [&](Int32 mode, Int32 id) {
        switch (mode) {
        case MODE_STAR_FIELD:
            return singleStarOnly.count(id) > 0 || starsOnly.count(id) > 0;
        case MODE_SINGLE_STAR:
            return starFieldOnly.count(id) > 0 || starsOnly.count(id) > 0;
        case MODE_NEBULA:
            return nebulaShows.count(id) == 0;
        case MODE_DUST:
            return dustShows.count(id) == 0;
        case MODE_STARS:
            return starsShows.count(id) == 0;
        default:
            return false; // outside the cycle: nothing hidden
        }
    };
    struct Case {
        Int32 mode0;
        Int32 mode1;
    };
    data().setInt32(EXTRA_LAYER_COUNT, 1);
    // The two layers have different modes in every case, so a layer that followed its neighbour's
    // mode would be caught. The last pair, 7 and -1, lies outside the cycle on both sides.
    for (const Case& c : {Case{MODE_STAR_FIELD, MODE_SINGLE_STAR}, Case{MODE_SINGLE_STAR, MODE_STAR_FIELD},
                          Case{MODE_NEBULA, MODE_DUST}, Case{MODE_DUST, MODE_NEBULA},
                          Case{MODE_STARS, MODE_NEBULA}, Case{MODE_STAR_FIELD, MODE_STARS}, Case{7, -1}}) {
        describe(); // the extra layer's first values
        data().setInt32(LAYER_MODE, c.mode0);
        data().setInt32(extraLayerParameterId(LAYER_MODE, 1), c.mode1);
        const Description description = describe();
        // Layer 0 comes from the static description and layer 1 from the templates, yet both are
        // held to the same rule.
        for (const auto& [layer, mode] : {std::pair{0, c.mode0}, std::pair{1, c.mode1}}) {
            for (const Parameter& parameter : layerParameters()) {
                EXPECT_EQ(hidden(description, parameter.id, layer), expectedHidden(mode, parameter.id))
                    << "layer " << layer << " mode " << mode << " parameter " << parameter.id;
            }
        }
    }
}

// Each mode's group and labels, on layer 0 (from the static description) and an extra layer (from the
// templates): the star modes, and a mode outside the cycle, keep the star labels; a nebula and dust are
// named for what they are, and nothing they show speaks of stars.
TEST_F(DescriptionBuilder, EachLayerIsNamedForItsMode) {
    struct Case {
        Int32 mode;
        std::string group; // before the layer's number
        // Keyed by layer 0 id. A parameter that is not listed has to keep the label from
        // layerParameters().
        std::map<Int32, std::string> renamed;
    };
    const Case cases[] = {
        {MODE_STAR_FIELD, "Star Layer", {}},
        {MODE_SINGLE_STAR, "Star Layer", {}},
        {MODE_NEBULA,
         "Nebula",
         {{LAYER_COLOR_MODE, "Color Mode"},
          {LAYER_COLOR_GRADIENT, "Gas Color"},
          {LAYER_BRIGHTNESS, "Brightness"}}},
        {MODE_DUST, "Dust", {{LAYER_BRIGHTNESS, "Opacity"}}},
        {9, "Star Layer", {}},
    };
    data().setInt32(EXTRA_LAYER_COUNT, 2);
    describe(); // the extra layers' first values
    for (const Case& c : cases) {
        // Layer 2 keeps the other kind's names: one layer's mode names no other layer.
        const Int32 other = c.mode == MODE_DUST ? MODE_NEBULA : MODE_DUST;
        data().setInt32(LAYER_MODE, c.mode);
        data().setInt32(extraLayerParameterId(LAYER_MODE, 1), c.mode);
        data().setInt32(extraLayerParameterId(LAYER_MODE, 2), other);
        const Description description = describe();
        for (Int32 layer : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " layer " + std::to_string(layer));
            // Layer 0's group belongs to the static description and has an id of its own, outside
            // the numbering of the extra layers.
            const Int32 groupId = layer == 0 ? 1002 : extraLayerGroupId(layer);
            const auto* group = description.find(DescID::oneLevel(groupId, datatype::GROUP, 0));
            ASSERT_NE(group, nullptr);
            const std::string groupLabel = c.group + " " + std::to_string(layer);
            EXPECT_EQ(group->attributes.getString(descattr::NAME), groupLabel);
            EXPECT_EQ(group->attributes.getString(descattr::SHORT_NAME), groupLabel);
            for (const Parameter& parameter : layerParameters()) {
                const auto* entry = description.find(
                    DescID::oneLevel(layerParameterId(parameter.id, layer), dataTypeOf(parameter.type), 0));
                ASSERT_NE(entry, nullptr) << parameter.key;
                const auto it = c.renamed.find(parameter.id);
                const std::string label = it == c.renamed.end() ? std::string(parameter.label) : it->second;
                EXPECT_EQ(entry->attributes.getString(descattr::NAME), label) << parameter.key;
                EXPECT_EQ(entry->attributes.getString(descattr::SHORT_NAME), label) << parameter.key;
                // Hidden entries are left out because they may keep their star labels: dust, for
                // example, renames only its brightness.
                if ((c.mode == MODE_NEBULA || c.mode == MODE_DUST) &&
                    !entry->attributes.getBool(descattr::HIDE)) {
                    EXPECT_EQ(label.find("Star"), std::string::npos) << parameter.key;
                }
            }
        }
        const auto* layer2 = description.find(DescID::oneLevel(extraLayerGroupId(2), datatype::GROUP, 0));
        ASSERT_NE(layer2, nullptr);
        EXPECT_EQ(layer2->attributes.getString(descattr::NAME), other == MODE_DUST ? "Dust 2" : "Nebula 2");
    }
}

// The host asks for one entry alone when it refreshes it: a dust layer's brightness is its opacity then
// too.
TEST_F(DescriptionBuilder, ASingleEntryRequestNamesItForTheLayersKind) {
    data().setInt32(EXTRA_LAYER_COUNT, 1);
    // Stores the first values, the mode among them, before the next line picks dust.
    describe();
    data().setInt32(extraLayerParameterId(LAYER_MODE, 1), MODE_DUST);
    // The filter has to carry the data type as well as the id to match the entry.
    const DescID filter = DescID::oneLevel(extraLayerParameterId(LAYER_BRIGHTNESS, 1), datatype::REAL, 0);
    Description description;
    Int32 flags = 0;
    describe(description, flags, &filter);
    const auto* entry = description.find(filter);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->attributes.getString(descattr::NAME), "Opacity");
}

TEST_F(DescriptionBuilder, AFilteredRequestAddsOnlyTheFilteredEntryButInitialisesTheWholeLayer) {
    data().setInt32(EXTRA_LAYER_COUNT, 2);
    // In this mode a full request would hide layer 0's density. That is what gives the last check
    // of this test its meaning.
    data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    // The density of extra layer 1 is 30056, and the next layer lies 50 higher.
    const DescID filter = DescID::oneLevel(30106, datatype::REAL, 0); // density of extra layer 2
    Description description;
    Int32 flags = 0;
    describe(description, flags, &filter);

    const std::vector<host::DescriptionEntry> added = addedEntries(description);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].id, filter);
    EXPECT_EQ(added[0].parent, DescID::oneLevel(30101));
    EXPECT_EQ(flags, host::descflags::LOADED);
    // The layer is marked initialised, so all of its first values are there, not only the filtered one.
    for (Int32 n : {1, 2}) {
        // Layer 1 is initialised as well, although the filter names an entry of layer 2.
        EXPECT_TRUE(data().getBool(extraLayerInitializedId(n)));
        EXPECT_TRUE(data().getBool(extraLayerParameterId(LAYER_USE, n)));
        EXPECT_EQ(data().getReal(extraLayerParameterId(LAYER_DENSITY, n)), 1.0);
        EXPECT_EQ(data().getInt32(extraLayerParameterId(LAYER_SHOW_FLARES, n)), FLARES_NEVER);
    }
    // Visibility touches only the filtered entry: layer 0's density stays as loaded.
    EXPECT_FALSE(hidden(description, LAYER_DENSITY, 0));
}

TEST_F(DescriptionBuilder, ARefusedEntryStopsTheRequestAndLeavesTheLayerUninitialised) {
    data().setInt32(EXTRA_LAYER_COUNT, 3);
    // Would hide layer 0's density if the visibility pass ran, so finding it visible further down
    // shows that the pass was skipped.
    data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    Description description;
    Int32 flags = 0x100;
    // The sum is 52, so 51 entries get through: the 46 of layer 1, then 30101, 30103, 30104, 30105
    // and 30106. The one refused is 30107, layer 2's seed.
    host::testing::failNthDescriptionAdd(46 + 2 + 4); // layer 1 whole, layer 2's group, flag, 3 parameters
    // True is the answer only when an entry is refused; a request that succeeds returns false.
    EXPECT_TRUE(describe(description, flags));
    // Ends the forced failure, which would otherwise still be set for the request at the end of
    // this test.
    host::testing::failNthDescriptionAdd(0);

    const std::vector<host::DescriptionEntry> added = addedEntries(description);
    ASSERT_EQ(added.size(), 46u + 5u);
    EXPECT_EQ(added[46].id.firstLevelId(), 30101);
    EXPECT_EQ(added[47].id.firstLevelId(), 30103);
    EXPECT_EQ(added.back().id.firstLevelId(), 30106);
    // LOADED is not added, so a request that broke off does not pass for a finished one.
    EXPECT_EQ(flags, 0x100);
    EXPECT_FALSE(hidden(description, LAYER_DENSITY, 0)); // no visibility pass ran

    EXPECT_TRUE(data().getBool(30053));
    // The flag's entry was added to the description, but its value is set only once the whole
    // layer is done. That is what lets a later request pick the layer up again.
    EXPECT_FALSE(data().getBool(30103));
    EXPECT_TRUE(data().getBool(30104)); // first values before the refused entry stay
    EXPECT_EQ(data().getReal(30106), 1.0);
    EXPECT_FALSE(data().contains(30107)); // the refused parameter's value is not written
    EXPECT_FALSE(data().contains(30153)); // layer 3 untouched

    // The next request finishes the job.
    describe();
    EXPECT_TRUE(data().getBool(30103));
    EXPECT_EQ(data().getReal(30107), 1.87);
    EXPECT_TRUE(data().getBool(30153));
}

TEST_F(DescriptionBuilder, WithoutAStaticDescriptionNothingIsTouched) {
    // No description is registered under this type, unlike the fixture's own shader, so the test
    // builds its own node.
    host::BaseShader unregistered(4242, std::make_unique<StarShader>());
    // Asks for an extra layer, so that there would be first values to write if the request went
    // ahead.
    unregistered.data().setInt32(EXTRA_LAYER_COUNT, 1);
    const SettingsContainer before = unregistered.data();
    Description description;
    Int32 flags = 0x100;
    EXPECT_FALSE(unregistered.getDescription(description, flags));
    EXPECT_EQ(flags, 0x100);
    EXPECT_TRUE(description.entries().empty());
    EXPECT_TRUE(unregistered.data() == before);
}

} // namespace
} // namespace nightdust::editing_tests
