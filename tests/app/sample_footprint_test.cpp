// The footprints the band renderer hands the shader with each block of samples: every projection's add
// up to the sphere (or the camera's view) and the texture's cells to the texture.

#include <app/render/band_renderer.h>
#include <app/render/projection.h>
#include <app/render/sample_footprint.h>

#include <host/nodes/node.h>
#include <host/nodes/render_records.h>
#include <host/plugins/shader.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using nightdust::app::CubeLayout;
using nightdust::app::Projection;
using nightdust::app::ProjectionSettings;

constexpr double PI = 3.141592653589793;

// Answers black and adds up the footprints it is handed (one render thread: no sharing).
class FootprintRecorder final : public host::ShaderData {
public:
    bool handleMessage(host::BaseShader*, host::Int32 type, void* data) override {
        if (type != host::msg::EVALUATE_SAMPLES)
            return true;
        auto& block = *static_cast<host::SampleBlockRecord*>(data);
        if (!block.footprints) {
            ++blocksWithout;
        } else {
            for (host::Int32 k = 0; k < block.count; ++k) {
                const host::SampleFootprint& f = block.footprints[k];
                solidAngle += f.solidAngle;
                textureArea += f.extentU * f.extentV;
                smallest = std::min(smallest, f.solidAngle);
            }
        }
        for (host::Int32 k = 0; k < block.count; ++k)
            block.colors[k] = host::Color{};
        block.evaluated = true;
        return true;
    }

    double solidAngle = 0.0;
    double textureArea = 0.0;
    double smallest = 1.0;
    int blocksWithout = 0;
};

FootprintRecorder renderFootprints(const ProjectionSettings& projection, int samples) {
    auto data = std::make_unique<FootprintRecorder>();
    FootprintRecorder* recorder = data.get();
    host::BaseShader shader(999002, std::move(data));
    nightdust::app::BandRenderOptions options;
    options.samples = samples;
    options.threads = 1;
    const std::atomic<bool> cancel{false};
    EXPECT_TRUE(nightdust::app::renderSheet(
        shader, nullptr, nightdust::app::Sheet(projection), options, [](const host::Color*, int, int) {},
        cancel));
    return *recorder;
}

struct SumCase {
    std::string name;
    ProjectionSettings projection;
    int samples;
    double solidAngle;  // what the footprints add up to
    double textureArea; // the extents' products: the texture once, or none
};

ProjectionSettings texture(int width, int height, double uTurn = 0.0) {
    ProjectionSettings p;
    p.width = width;
    p.height = height;
    p.uTurn = uTurn;
    return p;
}

ProjectionSettings cube(CubeLayout layout, int faceSize) {
    ProjectionSettings p;
    p.projection = Projection::Cube;
    p.layout = layout;
    p.faceSize = faceSize;
    return p;
}

ProjectionSettings camera(int width, int height, double pitch, double fieldOfView) {
    ProjectionSettings p;
    p.projection = Projection::Camera;
    p.width = width;
    p.height = height;
    p.camera.pitch = pitch;
    p.camera.fieldOfView = fieldOfView;
    return p;
}

// The solid angle a camera's whole image subtends: four rectangles from the centre to its corners.
double viewSolidAngle(const ProjectionSettings& p) {
    const nightdust::app::CameraView view =
        nightdust::app::cameraView(0.0, p.camera.pitch, p.camera.fieldOfView, p.width, p.height);
    const double a = view.halfWidth, b = view.halfHeight;
    return 4.0 * std::atan(a * b / std::sqrt(1.0 + a * a + b * b));
}

// Sub-sample (i, j) of pixel x of the prepared row.
host::SampleFootprint footprintOf(const nightdust::app::SubSampleFootprints& footprints, int strata, int x,
                                  int i, int j) {
    std::vector<host::SampleFootprint> pixel(static_cast<std::size_t>(strata * strata));
    footprints.fillPixel(x, pixel.data());
    return pixel[static_cast<std::size_t>(j * strata + i)];
}

class FootprintSums : public ::testing::TestWithParam<SumCase> {};

TEST_P(FootprintSums, AddUpToWhatTheImageCovers) {
    const SumCase& c = GetParam();
    const FootprintRecorder seen = renderFootprints(c.projection, c.samples);
    EXPECT_EQ(seen.blocksWithout, 0);
    EXPECT_NEAR(seen.solidAngle, c.solidAngle, 1e-12 * c.solidAngle);
    EXPECT_NEAR(seen.textureArea, c.textureArea, 1e-12);
    EXPECT_GT(seen.smallest, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Projections, FootprintSums,
                         ::testing::Values(SumCase{"texture", texture(64, 32), 4, 4 * PI, 1.0},
                                           SumCase{"texture_odd_grid", texture(37, 19), 9, 4 * PI, 1.0},
                                           SumCase{"texture_one_sample", texture(3, 1), 1, 4 * PI, 1.0},
                                           SumCase{"turned_panorama", texture(40, 20, 0.75), 4, 4 * PI, 1.0},
                                           SumCase{"cube_faces", cube(CubeLayout::Faces, 12), 4, 4 * PI, 0.0},
                                           SumCase{"cube_strip", cube(CubeLayout::Strip, 7), 9, 4 * PI, 0.0},
                                           SumCase{"cube_cross", cube(CubeLayout::Cross, 5), 1, 4 * PI, 0.0},
                                           SumCase{"camera", camera(48, 24, 0.0, 90.0), 4,
                                                   viewSolidAngle(camera(48, 24, 0.0, 90.0)), 0.0},
                                           SumCase{"camera_wide_raised", camera(30, 40, 80.0, 170.0), 9,
                                                   viewSolidAngle(camera(30, 40, 80.0, 170.0)), 0.0},
                                           // One patch wider than pi steradians.
                                           SumCase{"camera_one_wide_pixel", camera(1, 1, 0.0, 170.0), 1,
                                                   viewSolidAngle(camera(1, 1, 0.0, 170.0)), 0.0}),
                         [](const ::testing::TestParamInfo<SumCase>& info) { return info.param.name; });

// Each patch's own size, not only the sums: a panorama's cells shrink towards the poles as sin of the
// polar angle, and a cube face's corner patch is 3^(3/2) times smaller than its centre's (the plane
// leans away and lies further off).
TEST(SampleFootprint, PatchesShrinkWhereTheSphereIsSeenObliquely) {
    const ProjectionSettings panorama = texture(8, 64);
    nightdust::app::SubSampleFootprints onTexture(nightdust::app::Sheet(panorama), 1);
    onTexture.prepareRow(32);
    const host::SampleFootprint equator = footprintOf(onTexture, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(equator.extentU, 1.0 / 8);
    EXPECT_DOUBLE_EQ(equator.extentV, 1.0 / 64);
    onTexture.prepareRow(0);
    const host::SampleFootprint pole = footprintOf(onTexture, 1, 5, 0, 0);
    // The cap from the pole to 1/64 of the way down, an eighth of the way around.
    EXPECT_NEAR(pole.solidAngle, 2 * PI / 8 * (1 - std::cos(PI / 64)), 1e-16);
    EXPECT_NEAR(equator.solidAngle, 2 * PI / 8 * (std::cos(PI * 32 / 64) - std::cos(PI * 33 / 64)), 1e-16);

    const int size = 400;
    nightdust::app::SubSampleFootprints onFace(nightdust::app::Sheet(cube(CubeLayout::Strip, size)), 2);
    onFace.prepareRow(size / 2);
    const double centre =
        footprintOf(onFace, 2, 3 * size + size / 2, 0, 0).solidAngle; // the fourth face's centre
    const double cell = (2.0 / (2 * size)) * (2.0 / (2 * size));
    EXPECT_NEAR(centre, cell, 1e-4 * cell);
    onFace.prepareRow(0);
    const double corner =
        footprintOf(onFace, 2, size - 1, 1, 0).solidAngle; // the first face's top right corner
    EXPECT_NEAR(corner, cell / std::pow(3.0, 1.5), 1e-2 * cell / std::pow(3.0, 1.5));
    EXPECT_EQ(footprintOf(onFace, 2, size - 1, 1, 0).extentU, 0.0);
}

} // namespace
