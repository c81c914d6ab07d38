// The sky frame every export shares: where the texture's points look, how cube faces see them, and that
// the faces meet without a seam.

#include <app/render/projection.h>
#include <app/render/sky_frame.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>

using namespace nightdust::app;

namespace {

constexpr double CLOSE = 1e-12;

double dot(const Direction& a, const Direction& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Direction normalised(const Direction& d) {
    const double length = std::sqrt(dot(d, d));
    return Direction{d.x / length, d.y / length, d.z / length};
}

struct NamedDirection {
    const char* name;
    Direction direction;
    TexturePoint point;
};

void PrintTo(const NamedDirection& c, std::ostream* os) {
    *os << c.name;
}

class SkyFrameDirections : public ::testing::TestWithParam<NamedDirection> {};

TEST_P(SkyFrameDirections, LookAtTheDocumentedTexturePoint) {
    const NamedDirection& c = GetParam();
    const TexturePoint p = texturePointOf(c.direction);
    EXPECT_NEAR(p.u, c.point.u, CLOSE);
    EXPECT_NEAR(p.v, c.point.v, CLOSE);
    // And back, at any length.
    const Direction back = directionOf(c.point);
    const Direction unit = normalised(c.direction);
    EXPECT_NEAR(back.x, unit.x, CLOSE);
    EXPECT_NEAR(back.y, unit.y, CLOSE);
    EXPECT_NEAR(back.z, unit.z, CLOSE);
}

// OpenEXR's lat-long convention (ImfEnvmap.h): longitude atan2(x, z), +pi at the left edge and -pi at
// the right, latitude +pi/2 on the top row; +Z is the image's centre and +X a quarter of its width.
INSTANTIATE_TEST_SUITE_P(
    Axes, SkyFrameDirections,
    ::testing::Values(NamedDirection{"minus_z_at_the_edge", {0, 0, -1}, {0.0, 0.5}},
                      NamedDirection{"plus_x_at_a_quarter", {3, 0, 0}, {0.25, 0.5}},
                      NamedDirection{"minus_x_at_three_quarters", {-1, 0, 0}, {0.75, 0.5}},
                      NamedDirection{"plus_z_at_the_centre", {0, 0, 2}, {0.5, 0.5}},
                      NamedDirection{"plus_z_and_up_45", {0, 1, 1}, {0.5, 0.25}},
                      NamedDirection{"plus_x_and_down_45", {1, -1, 0}, {0.25, 0.75}},
                      NamedDirection{"between_plus_x_and_plus_z", {1, 0, 1}, {0.375, 0.5}},
                      NamedDirection{"between_plus_x_and_minus_z", {1, 0, -1}, {0.125, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Godot's panorama sky looks a direction up at (atan2(x, -z) wrapped to [0, 2 pi), acos(y)) / (2 pi, pi):
// the same point as this frame everywhere, so its preset is the texture as it is.
TEST(SkyFrame, GodotsPanoramaLookupIsThisFrame) {
    const double pi = 3.141592653589793;
    for (int k = 0; k < 360; ++k) {
        for (const double y : {-0.9, -0.2, 0.0, 0.5}) {
            const double a = k * (2.0 * pi / 360) + 0.001;
            const Direction d{std::sin(a), y, std::cos(a)};
            double godotU = std::atan2(d.x, -d.z);
            if (godotU < 0.0)
                godotU += 2.0 * pi;
            godotU /= 2.0 * pi;
            const double godotV = std::acos(d.y / std::sqrt(dot(d, d))) / pi;
            const TexturePoint p = texturePointOf(d);
            EXPECT_NEAR(p.u, godotU, 1e-12) << k;
            EXPECT_NEAR(p.v, godotV, 1e-12) << k;
        }
    }
}

TEST(SkyFrame, PolesAreTheTopAndBottomRows) {
    EXPECT_EQ(texturePointOf({0, 1, 0}).v, 0.0);
    EXPECT_EQ(texturePointOf({0, -5, 0}).v, 1.0);
    // Just off the pole, u still follows the azimuth.
    EXPECT_NEAR(texturePointOf({1e-9, 1, 0}).u, 0.25, CLOSE);
}

TEST(SkyFrame, UStaysInTheUnitRangeAllAround) {
    for (int k = 0; k < 3600; ++k) {
        const double a = k * (2.0 * 3.141592653589793 / 3600);
        const TexturePoint p = texturePointOf({std::sin(a), 0.3, -std::cos(a)});
        ASSERT_GE(p.u, 0.0) << k;
        ASSERT_LT(p.u, 1.0) << k;
    }
}

// Each face looks along its axis, upright and unmirrored: right x up gives the view back towards the
// centre (a right-handed frame seen from inside), and the centre pixel is the axis.
TEST(CubeFaces, LookAlongTheirAxesUnmirrored) {
    const Direction axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (CubeFace face : CUBE_FACES) {
        const FaceAxes a = faceAxes(face);
        const Direction axis = axes[static_cast<int>(face)];
        EXPECT_EQ(dot(a.forward, axis), 1.0) << faceSuffix(face);
        const Direction centre = faceDirection(face, 0.5, 0.5);
        EXPECT_EQ(dot(centre, axis), 1.0) << faceSuffix(face);
        // right x up = -forward: turning from right to up is anticlockwise seen from inside.
        const Direction cross{a.right.y * a.up.z - a.right.z * a.up.y,
                              a.right.z * a.up.x - a.right.x * a.up.z,
                              a.right.x * a.up.y - a.right.y * a.up.x};
        EXPECT_EQ(dot(cross, a.forward), -1.0) << faceSuffix(face);
        if (face != CubeFace::PositiveY && face != CubeFace::NegativeY) {
            EXPECT_EQ(a.up.y, 1.0) << faceSuffix(face) << " stands upright";
        }
    }
    // The right half of the forward face looks towards +X; the top of every side face towards +Y.
    EXPECT_GT(faceDirection(CubeFace::NegativeZ, 0.9, 0.5).x, 0.0);
    EXPECT_GT(faceDirection(CubeFace::PositiveX, 0.5, 0.1).y, 0.0);
    // The top face's lower edge is next to the forward face, the bottom face's upper edge too.
    EXPECT_EQ(faceDirection(CubeFace::PositiveY, 0.5, 1.0).z, -1.0);
    EXPECT_EQ(faceDirection(CubeFace::NegativeY, 0.5, 0.0).z, -1.0);
}

// Where a direction lands on a face, (s, t), when the face is the one it meets.
bool onFace(CubeFace face, const Direction& d, double& s, double& t) {
    const FaceAxes a = faceAxes(face);
    const double along = dot(d, a.forward);
    if (along <= 0.0)
        return false;
    s = (dot(d, a.right) / along + 1.0) / 2.0;
    t = (1.0 - dot(d, a.up) / along) / 2.0;
    return s >= -CLOSE && s <= 1.0 + CLOSE && t >= -CLOSE && t <= 1.0 + CLOSE;
}

// Every point of every face's edge is also a point of exactly one other face's edge, and that face puts
// it where its own mapping gives the same direction: the faces close up without a gap or a flip.
TEST(CubeFaces, EveryEdgeIsSharedWithTheNeighbouringFace) {
    const int steps = 16;
    for (CubeFace face : CUBE_FACES) {
        for (int k = 0; k <= steps; ++k) {
            const double along = static_cast<double>(k) / steps;
            const std::pair<double, double> edge[4] = {
                {along, 0.0}, {along, 1.0}, {0.0, along}, {1.0, along}};
            for (auto [s, t] : edge) {
                const Direction d = faceDirection(face, s, t);
                int sharers = 0;
                for (CubeFace other : CUBE_FACES) {
                    double os = 0, ot = 0;
                    if (other == face || !onFace(other, d, os, ot))
                        continue;
                    ++sharers;
                    const Direction there = faceDirection(other, os, ot);
                    EXPECT_NEAR(there.x, d.x, CLOSE);
                    EXPECT_NEAR(there.y, d.y, CLOSE);
                    EXPECT_NEAR(there.z, d.z, CLOSE);
                }
                // A corner is shared with two faces, an edge point with one.
                const bool corner = (s == 0.0 || s == 1.0) && (t == 0.0 || t == 1.0);
                EXPECT_EQ(sharers, corner ? 2 : 1) << faceSuffix(face) << " at " << s << ", " << t;
            }
        }
    }
}

// In a cross, the pixels either side of every edge two faces share inside the cross look at neighbouring
// directions: no more apart than a pixel or two.
TEST(CubeLayouts, CrossNeighboursLookAtNeighbouringDirections) {
    ProjectionSettings settings;
    settings.projection = Projection::Cube;
    settings.layout = CubeLayout::Cross;
    settings.faceSize = 64;
    const Sheet sheet(settings);
    ASSERT_EQ(sheet.width(), 256);
    ASSERT_EQ(sheet.height(), 192);
    const double pixelAngle = (3.141592653589793 / 2) / 64;
    int pairs = 0;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x + 1 < sheet.width(); ++x) {
            TexturePoint a, b;
            if (!sheet.texturePoint(x, 0.5, y, 0.5, a) || !sheet.texturePoint(x + 1, 0.5, y, 0.5, b))
                continue;
            const double angle = std::acos(std::fmin(1.0, dot(directionOf(a), directionOf(b))));
            ASSERT_LT(angle, 2.0 * pixelAngle) << x << ", " << y;
            ++pairs;
        }
    for (int x = 0; x < sheet.width(); ++x)
        for (int y = 0; y + 1 < sheet.height(); ++y) {
            TexturePoint a, b;
            if (!sheet.texturePoint(x, 0.5, y, 0.5, a) || !sheet.texturePoint(x, 0.5, y + 1, 0.5, b))
                continue;
            const double angle = std::acos(std::fmin(1.0, dot(directionOf(a), directionOf(b))));
            ASSERT_LT(angle, 2.0 * pixelAngle) << x << ", " << y;
            ++pairs;
        }
    // Every pair inside the faces, and those across the cross's five inner seams.
    EXPECT_EQ(pairs, 6 * 64 * 63 * 2 + 5 * 64);
    // The corners of the cross are empty.
    TexturePoint p;
    EXPECT_FALSE(sheet.texturePoint(10, 0.5, 10, 0.5, p));
    EXPECT_FALSE(sheet.texturePoint(250, 0.5, 190, 0.5, p));
}

// The strip and the face files hold the faces in the order px, nx, py, ny, pz, nz.
TEST(CubeLayouts, StripAndFacesHoldTheFacesInTheirOrder) {
    ProjectionSettings settings;
    settings.projection = Projection::Cube;
    settings.faceSize = 8;
    for (CubeLayout layout : {CubeLayout::Strip, CubeLayout::Faces}) {
        settings.layout = layout;
        const Sheet sheet(settings);
        // The strip in engines' order, -Z before +Z; the files in this frame's.
        const std::array<CubeFace, 6> stripOrder{CubeFace::PositiveX, CubeFace::NegativeX,
                                                 CubeFace::PositiveY, CubeFace::NegativeY,
                                                 CubeFace::NegativeZ, CubeFace::PositiveZ};
        for (int k = 0; k < 6; ++k) {
            const CubeFace face = layout == CubeLayout::Strip ? stripOrder[static_cast<std::size_t>(k)]
                                                              : CUBE_FACES[static_cast<std::size_t>(k)];
            const int x = layout == CubeLayout::Strip ? 8 * k + 4 : 4;
            const int y = layout == CubeLayout::Strip ? 4 : 8 * k + 4;
            TexturePoint p;
            ASSERT_TRUE(sheet.texturePoint(x, 0.0, y, 0.0, p));
            const TexturePoint centre = texturePointOf(faceAxes(face).forward);
            EXPECT_NEAR(p.u, centre.u, CLOSE) << faceSuffix(face);
            EXPECT_NEAR(p.v, centre.v, CLOSE) << faceSuffix(face);
        }
    }
    settings.layout = CubeLayout::Faces;
    const auto files = outputFiles(settings, "out/sky.exr");
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0], "out/sky_px.exr");
    EXPECT_EQ(files[3], "out/sky_ny.exr");
    EXPECT_EQ(files[5], "out/sky_nz.exr");
    EXPECT_EQ(Sheet(settings).fileCount(), 6);
}

// The plain texture's points are the renderer's own arithmetic; a turned panorama wraps around.
TEST(CubeLayouts, EquirectSheetIsTheTextureAndTurnsWrap) {
    ProjectionSettings settings;
    settings.width = 40;
    settings.height = 20;
    TexturePoint p;
    ASSERT_TRUE(Sheet(settings).texturePoint(7, 0.25, 3, 0.75, p));
    EXPECT_EQ(p.u, (7 + 0.25) / 40);
    EXPECT_EQ(p.v, (3 + 0.75) / 20);
    settings.uTurn = 0.25;
    ASSERT_TRUE(Sheet(settings).texturePoint(35, 0.5, 3, 0.5, p));
    EXPECT_NEAR(p.u, 35.5 / 40 + 0.25 - 1.0, CLOSE);
    ASSERT_TRUE(Sheet(settings).texturePoint(20, 0.0, 3, 0.5, p));
    EXPECT_NEAR(p.u, 0.75, CLOSE);
}

} // namespace
