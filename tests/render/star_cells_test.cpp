#include "render/star_field_pass.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// The cell of the pass point of texture coordinate (u, v) for a planned pass.
bool storedFor(const RenderSnapshot& snapshot, const LayerRecord& L, int pass, double u, double v) {
    const double x = (u - 0.5) * snapshot.aspect;
    const double y = -(v - 0.5);
    const double zoom = L.plan.passZoom[pass];
    const double offset = L.plan.passOffset[pass];
    return storedCentre(L.plan.cellBlocks[pass], std::floor(zoom * x + offset),
                        std::floor(zoom * y + offset)) >= 0;
}

} // namespace

// Every sample of the texture's square finds its cells stored, on every pass that runs: otherwise the
// samples silently work their cells out again (right, but slow).
TEST(StarCells, EverySampleOfTheTextureFindsItsCellsStored) {
    for (const double aspect : {1.0, 2.0, 0.5}) {
        Scene scene;
        scene.data().setReal(LAYER_DENSITY, 3.5);
        scene.data().setReal(ASPECT_RATIO, aspect);
        scene.begin();
        const RenderSnapshot& snapshot = scene.snapshot();
        const LayerRecord& L = snapshot.layers[0];
        ASSERT_EQ(L.plan.plannedPassesRun, 4);
        for (int pass = 0; pass < L.plan.plannedPassesRun; ++pass) {
            ASSERT_GT(L.plan.cellBlocks[pass].columns, 0) << pass;
            for (const double u : {0.0, 1e-9, 0.25, 0.5, 0.999999, 1.0})
                for (const double v : {0.0, 1e-9, 0.3, 0.5, 0.999999, 1.0})
                    EXPECT_TRUE(storedFor(snapshot, L, pass, u, v))
                        << aspect << " " << pass << " " << u << " " << v;
        }
        scene.end();
    }
}

// A render whose layers would need more cells than the store holds keeps to its size; the passes
// beyond it work their cells out.
TEST(StarCells, TheStoreKeepsToItsSize) {
    Scene scene;
    scene.data().setReal(LAYER_SCALE, 0.05); // 400 cells across the texture
    scene.data().setReal(LAYER_DENSITY, 15.5);
    scene.begin();
    const RenderSnapshot& snapshot = scene.snapshot();
    EXPECT_LE(snapshot.starCells.size(), MAX_STORED_CELLS);
    const LayerRecord& L = snapshot.layers[0];
    int stored = 0, unstored = 0;
    for (int pass = 0; pass < L.plan.plannedPassesRun; ++pass)
        (L.plan.cellBlocks[pass].columns > 0 ? stored : unstored) += 1;
    EXPECT_GT(stored, 0);
    EXPECT_GT(unstored, 0);
    scene.end();
}
