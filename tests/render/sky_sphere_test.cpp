// Sky Sphere: stars that are round and evenly spread on the sphere the texture is wrapped around, and
// whole across the seam at u = 0/1.

#include "render_test_support.h"

#include "render/sky_sphere/sphere_geometry.h"
#include "render/sky_sphere/sphere_store.h"

#include <host/masks/builtin_shaders.h>
#include <host/masks/sky_space.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

constexpr double DEGREE = sphere::PI / 180.0;

bool lit(host::Color c) {
    return c.r != 0.0 || c.g != 0.0 || c.b != 0.0;
}

// How far from (u, v) along (du, dv) the lit core reaches: the edge found by halving, in steps of the
// direction's length.
double edgeDistance(Scene& scene, double u, double v, double du, double dv) {
    double inside = 0.0, outside = 1.0;
    while (lit(scene.sample(u + outside * du, v + outside * dv)))
        outside *= 2.0;
    for (int k = 0; k < 60; ++k) {
        const double middle = 0.5 * (inside + outside);
        (lit(scene.sample(u + middle * du, v + middle * dv)) ? inside : outside) = middle;
    }
    return inside;
}

// A scene of one single star at latitude `latitude` (degrees), without glow or flares, on black.
void singleStarAt(Scene& scene, double latitude, double starSize) {
    host::SettingsContainer& data = scene.data();
    data.setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    data.setReal(LAYER_STAR_SIZE, starSize);
    data.setReal(LAYER_STAR_X, 0.1);
    data.setReal(LAYER_STAR_Y, -latitude / 180.0);
    data.setBool(SKY_SPHERE, true);
}

// The width of a core across the texture over its height, in the pixels of a 2:1 image.
double footprintRatio(Scene& scene, double u, double v) {
    const double east = edgeDistance(scene, u, v, 1e-4, 0.0);
    const double west = edgeDistance(scene, u, v, -1e-4, 0.0);
    const double south = edgeDistance(scene, u, v, 0.0, 1e-4);
    const double north = edgeDistance(scene, u, v, 0.0, -1e-4);
    return ((east + west) * 2.0) / (south + north);
}

} // namespace

// A star at latitude φ is 1/cos φ wider than tall in the image (2:1), as a round disc on the sphere
// is, up to high latitudes; at the equator it is round.
TEST(SkySphere, ASingleStarIsRoundOnTheSphereAtEveryLatitude) {
    for (const double latitude : {0.0, 30.0, -45.0, 60.0, 80.0, -85.0}) {
        Scene scene;
        singleStarAt(scene, latitude, 0.3);
        scene.begin();
        const double ratio = footprintRatio(scene, 0.6, 0.5 - latitude / 180.0);
        scene.end();
        EXPECT_NEAR(ratio * std::cos(latitude * DEGREE), 1.0, 0.005) << latitude << " degrees";
    }
}

// The same for the stars of a star field: each core found from the cells of its row.
TEST(SkySphere, StarFieldStarsAreRoundOnTheSphereAtEveryLatitude) {
    Scene scene;
    scene.data().setBool(SKY_SPHERE, true);
    scene.begin();
    const RenderSnapshot& snapshot = scene.snapshot();
    const RenderLayer layer = snapshot.layer(0);
    const double zoom = snapshot.plans[0].passZoom[0];
    const double offset = snapshot.plans[0].passOffset[0];
    int measured = 0;
    for (const double latitude : {2.0, 35.0, -55.0, 70.0, -80.0}) {
        const double row = std::floor(zoom * latitude / 180.0 + offset);
        const double columns = sphere::rowColumns(row, zoom, offset);
        // The first star of the row well clear of its neighbours' light.
        for (double column = 0.0; column < columns; column = column + 1.0) {
            const SphereCell cell = sphereCellAt(layer, column, row, columns, zoom, offset);
            if (!(cell.cell.hash > 0.0))
                continue;
            const double u = cell.cell.placeX;
            const double v = 0.5 - cell.cell.placeY;
            if (!lit(scene.sample(u, v)))
                continue;
            const double ratio = footprintRatio(scene, u, v);
            EXPECT_NEAR(ratio * std::cos(cell.cell.placeY * sphere::PI), 1.0, 0.01) << latitude << " degrees";
            ++measured;
            break;
        }
    }
    scene.end();
    EXPECT_EQ(measured, 5);
}

// The stars per solid angle are the same at every latitude: counted over twenty bands of equal area
// and two small caps at the poles, each count lies within four standard deviations (of a Poisson count
// of the expected size) of the band's share of all stars.
TEST(SkySphere, StarsPerSolidAngleAreTheSameAtEveryLatitude) {
    Scene scene;
    scene.data().setBool(SKY_SPHERE, true);
    scene.data().setReal(LAYER_SCALE, 0.1);
    scene.begin();
    const RenderSnapshot& snapshot = scene.snapshot();
    const RenderLayer layer = snapshot.layer(0);
    const double zoom = snapshot.plans[0].passZoom[0];
    const double offset = snapshot.plans[0].passOffset[0];

    // Bands by the sine of the latitude: equal steps are equal areas. The caps above 85 degrees.
    constexpr int BANDS = 20;
    const double capSine = std::sin(85.0 * DEGREE);
    std::vector<double> counts(BANDS + 2, 0.0);
    double total = 0.0;
    for (double row = std::floor(-0.5 * zoom + offset) - 1.0; row <= std::floor(0.5 * zoom + offset) + 1.0;
         row = row + 1.0) {
        const double columns = sphere::rowColumns(row, zoom, offset);
        for (double column = 0.0; column < columns; column = column + 1.0) {
            const SphereCell cell = sphereCellAt(layer, column, row, columns, zoom, offset);
            if (!(cell.cell.hash > 0.0))
                continue;
            const double sine = std::sin(cell.cell.placeY * sphere::PI);
            const int band = std::min(BANDS - 1, static_cast<int>((sine + 1.0) * 0.5 * BANDS));
            counts[static_cast<std::size_t>(band)] += 1.0;
            if (std::fabs(sine) > capSine)
                counts[sine > 0.0 ? BANDS : BANDS + 1] += 1.0;
            total += 1.0;
        }
    }
    scene.end();
    // About as many stars as the sphere's area in cells (4 zoom² / π), each cell's star there unless
    // its hash is 0.
    const double area = 4.0 * zoom * zoom / sphere::PI;
    EXPECT_NEAR(total, area, 4.0 * std::sqrt(area));
    for (int band = 0; band < BANDS + 2; ++band) {
        const double share = band < BANDS ? 1.0 / BANDS : (1.0 - capSine) / 2.0;
        const double expected = total * share;
        EXPECT_NEAR(counts[static_cast<std::size_t>(band)], expected, 4.0 * std::sqrt(expected))
            << (band < BANDS ? "band " : "cap ") << band;
    }
}

// At the equator a star field looks as it does without Sky Sphere on a 2:1 texture with aspect 2: the
// same cores, as many lit samples per area.
TEST(SkySphere, AtTheEquatorTheFieldLooksAsOnTheFlatTexture) {
    int litFlat = 0, litSphere = 0;
    constexpr int COLUMNS = 8000, ROWS = 100;
    double zoom = 0.0;
    for (const bool skySphere : {false, true}) {
        Scene scene;
        scene.data().setBool(SKY_SPHERE, skySphere);
        scene.data().setReal(ASPECT_RATIO, 2.0);
        scene.data().setReal(LAYER_GLOW, 0.0);
        scene.begin();
        zoom = scene.snapshot().plans[0].passZoom[0];
        int& count = skySphere ? litSphere : litFlat;
        // A band 10 degrees either side of the equator, sampled on a fine grid. On the sphere a star
        // at latitude φ is 1/cos φ wider in the image and there are cos φ as many per image area: the
        // lit share of the image is the same at every latitude.
        for (int y = 0; y < ROWS; ++y)
            for (int x = 0; x < COLUMNS; ++x)
                count += lit(scene.sample((x + 0.5) / COLUMNS, 0.5 + ((y + 0.5) / ROWS - 0.5) / 9.0)) ? 1 : 0;
        scene.end();
    }
    // Every core has the same size (0.025 cells), so a lit count is about the number of stars in the
    // band times a core's samples; the band holds about as many stars as cells, 2 zoom wide and zoom / 9
    // high, and each count varies with it by about one over the square root. Two such counts agree
    // within four standard deviations of their difference.
    const double stars = 2.0 * zoom * zoom / 9.0;
    ASSERT_GT(litFlat, 100);
    EXPECT_NEAR(litSphere, litFlat, 4.0 * std::sqrt(2.0) * litFlat / std::sqrt(stars));
}

// A star on the seam is whole on both sides: mirrored samples about u = 0 agree.
TEST(SkySphere, AStarOnTheSeamIsWholeOnBothSides) {
    Scene scene;
    singleStarAt(scene, 40.0, 1.0);
    scene.data().setReal(LAYER_STAR_X, -0.5); // centred on u = 0
    scene.data().setReal(LAYER_GLOW, 0.4);
    scene.data().setInt32(LAYER_SHOW_FLARES, FLARES_ALWAYS);
    scene.data().setReal(LAYER_SUNSPOTS_EXTENT, -1.0); // no spots: their noise has no mirror image
    scene.begin();
    int litOnBothSides = 0;
    for (int k = 1; k <= 200; ++k) {
        const double du = k * 2e-4;
        const double v = 0.5 - 40.0 / 180.0 + ((k % 7) - 3) * 1e-3;
        const host::Color east = scene.sample(du, v);
        const host::Color west = scene.sample(1.0 - du, v);
        EXPECT_NEAR(east.r, west.r, 1e-9 * (1.0 + east.r)) << du;
        EXPECT_NEAR(east.g, west.g, 1e-9 * (1.0 + east.g)) << du;
        litOnBothSides += lit(east) && lit(west) ? 1 : 0;
    }
    scene.end();
    EXPECT_GT(litOnBothSides, 100);
}

// ---- Masks in sky space.

// A mask of a layer with Sky Sphere on sees the texture point (its u turned by the layer's rotation)
// and, as its volume position, that point's unit direction; the caller's record is as it was after.
TEST(SkySphereMasks, AMaskSeesTheDirectionOfItsTexturePoint) {
    const struct {
        double rotate;
        double u, v;
    } cases[] = {{0.0, 0.3, 0.4}, {0.0, 0.0, 0.9}, {1.0, 0.3, 0.4}, {-2.5, 0.95, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rotate " << c.rotate << " at " << c.u << ", " << c.v);
        Scene scene;
        host::BaseShader* node = nullptr;
        FixedMask& mask = scene.addMask(host::Color{1, 1, 1}, &node);
        scene.data().setBool(SKY_SPHERE, true);
        scene.data().setLink(LAYER_MASK, node);
        scene.data().setReal(LAYER_ROTATE, c.rotate);
        scene.begin();
        host::SampleRecord record;
        record.p = host::Vector3{c.u, c.v, 0.25};
        scene.star().evaluateSample(scene.shader, record);
        scene.end();
        EXPECT_EQ(mask.samples, 1);
        const double u = c.u - c.rotate / (2.0 * sphere::PI);
        EXPECT_EQ(mask.lastCoordinate.x, u);
        EXPECT_EQ(mask.lastCoordinate.y, c.v);
        EXPECT_EQ(mask.lastCoordinate.z, 0.0);
        const host::Vector3 expected = host::sky::directionAt(u, c.v);
        EXPECT_NEAR(mask.lastVolumePosition.x, expected.x, 1e-15);
        EXPECT_NEAR(mask.lastVolumePosition.y, expected.y, 1e-15);
        EXPECT_NEAR(mask.lastVolumePosition.z, expected.z, 1e-15);
        EXPECT_EQ(record.vd, nullptr);
        EXPECT_EQ(record.p.x, c.u);
        EXPECT_EQ(record.p.z, 0.25);
    }
}

// Every built-in mask kind, tilted, stretched or nested, gives the same colour at u = 0 as at u = 1:
// no seam. (A gradient along u is left out: its ends may differ by design.)
TEST(SkySphereMasks, NoMaskKindLeavesASeam) {
    ASSERT_TRUE(host::registerBuiltinShaders());
    const auto noise = [](host::SettingsContainer& data) {
        data.setReal(host::noiseshader::SCALE, 7.0);
        data.setReal(host::noiseshader::STRETCH, 3.0);
        data.setReal(host::noiseshader::ROTATE, 0.6);
    };
    const auto ridged = [](host::SettingsContainer& data) {
        data.setInt32(host::noiseshader::TYPE, host::noisemask::TYPE_RIDGED);
        data.setReal(host::noiseshader::SCALE, 5.0);
    };
    const auto band = [](host::SettingsContainer& data) {
        data.setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_BAND);
        data.setReal(host::gradientshader::CENTER, 0.1);
        data.setReal(host::gradientshader::ROTATE, 0.9);
        data.setReal(host::gradientshader::WIDTH, 0.3);
    };
    const auto elevation = [](host::SettingsContainer&) {};
    const struct {
        const char* name;
        Int32 type;
        void (*set)(host::SettingsContainer&);
        bool nested; // inside a nested Nightdust with Sky Sphere on
    } masks[] = {
        {"noise", host::shadertype::NOISE, noise, false},
        {"ridged noise", host::shadertype::NOISE, ridged, false},
        {"band", host::shadertype::GRADIENT, band, false},
        {"gradient along v", host::shadertype::GRADIENT, elevation, false},
        {"nested Nightdust", host::shadertype::NOISE, noise, true},
    };
    for (const auto& m : masks) {
        SCOPED_TRACE(m.name);
        Scene scene;
        host::SettingsContainer& data = scene.data();
        data.setBool(SKY_SPHERE, true);
        data.setReal(LAYER_DENSITY, 4.0);
        data.setReal(LAYER_GLOW, 1.0);
        data.setReal(LAYER_ROTATE, 0.7);
        auto shader = host::allocShader(m.type);
        ASSERT_NE(shader, nullptr);
        shader->shaderData()->initDefaults(shader.get());
        m.set(shader->data());
        auto* mask = static_cast<host::BaseShader*>(scene.material->children().append(std::move(shader)));
        if (m.nested) {
            auto* inner = static_cast<host::BaseShader*>(scene.material->children().append(
                std::make_unique<host::BaseShader>(NIGHTDUST_TYPE, std::make_unique<StarShader>())));
            inner->shaderData()->initDefaults(inner);
            inner->data().setBool(SKY_SPHERE, true);
            inner->data().setReal(LAYER_GLOW, 1.0);
            inner->data().setLink(LAYER_MASK, mask);
            mask = inner;
        }
        data.setLink(LAYER_MASK, mask);
        ASSERT_EQ(scene.begin(), 0);
        int lit = 0;
        for (int k = 0; k < 400; ++k) {
            const double v = (k + 0.5) / 400.0;
            const host::Color west = scene.sample(0.0, v), east = scene.sample(1.0, v);
            EXPECT_EQ(std::memcmp(&west, &east, sizeof west), 0) << "v " << v;
            lit += west.r > 0.0 ? 1 : 0;
        }
        scene.end();
        EXPECT_GT(lit, 200);
    }
}

// A document without the key renders as one with it off: the bits of today's renderer.
TEST(SkySphere, WithoutTheKeyTheSkyIsFlat) {
    Scene withKey, withoutKey;
    for (Scene* scene : {&withKey, &withoutKey}) {
        makeHeavy(*scene);
        scene->data().setReal(ASPECT_RATIO, 2.0);
    }
    withKey.data().setBool(SKY_SPHERE, false);
    withoutKey.data().remove(SKY_SPHERE);
    withKey.begin();
    withoutKey.begin();
    EXPECT_FALSE(withoutKey.snapshot().skySphere);
    for (int k = 0; k < 2000; ++k) {
        const double u = (k % 50 + 0.37) / 50.0, v = (k / 50 + 0.61) / 40.0;
        const host::Color a = withKey.sample(u, v), b = withoutKey.sample(u, v);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << u << ", " << v;
    }
    withKey.end();
    withoutKey.end();
}

// No sample costs unboundedly more near a pole: a row there visits at most its three nearest columns,
// and rows of fewer columns each column once.
TEST(SkySphere, RowsNearThePolesHaveFewColumnsAndNoneBeyond) {
    const double zoom = 40.0;
    EXPECT_EQ(sphere::rowColumns(20.0, zoom, 0.0), 0.0);
    EXPECT_EQ(sphere::rowColumns(-21.0, zoom, 0.0), 0.0);
    const double cap = sphere::rowColumns(19.0, zoom, 0.0);
    EXPECT_GE(cap, 1.0);
    EXPECT_LE(cap, 80.0 * std::cos(19.0 / 40.0 * sphere::PI) + 1.0);
    EXPECT_EQ(sphere::rowColumns(0.0, zoom, 0.0), 80.0);
    EXPECT_EQ(sphere::rowColumns(-1.0, zoom, 0.0), 80.0);
    int visits = 0;
    sphere::forEachVisitedCell(
        0.3, [&](int i) { return i == 1 ? 2.0 : 1.0; }, [&](int, double) { ++visits; });
    EXPECT_EQ(visits, 4);
}
