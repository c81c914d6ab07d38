#include "render/star_field/cell_store.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// The cell of the pass point of texture coordinate (u, v) for a planned pass.
bool storedFor(const RenderSnapshot& snapshot, const LayerPlan& plan, int pass, double u, double v) {
    const double x = (u - 0.5) * snapshot.aspect;
    const double y = -(v - 0.5);
    const double zoom = plan.passZoom[pass];
    const double offset = plan.passOffset[pass];
    return storedCentre(snapshot.cells.blocksOf(0)[pass], std::floor(zoom * x + offset),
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
        const LayerPlan& plan = snapshot.plans[0];
        const CellBlock* blocks = snapshot.cells.blocksOf(0);
        ASSERT_NE(blocks, nullptr);
        ASSERT_EQ(plan.plannedPassesRun, 4);
        for (int pass = 0; pass < plan.plannedPassesRun; ++pass) {
            ASSERT_GT(blocks[pass].columns, 0) << pass;
            for (const double u : {0.0, 1e-9, 0.25, 0.5, 0.999999, 1.0})
                for (const double v : {0.0, 1e-9, 0.3, 0.5, 0.999999, 1.0})
                    EXPECT_TRUE(storedFor(snapshot, plan, pass, u, v))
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
    EXPECT_LE(snapshot.cells.cells.size(), MAX_STORED_CELLS);
    const LayerPlan& plan = snapshot.plans[0];
    const CellBlock* blocks = snapshot.cells.blocksOf(0);
    ASSERT_NE(blocks, nullptr);
    int stored = 0, unstored = 0;
    for (int pass = 0; pass < plan.plannedPassesRun; ++pass)
        (blocks[pass].columns > 0 ? stored : unstored) += 1;
    EXPECT_GT(stored, 0);
    EXPECT_GT(unstored, 0);
    scene.end();
}
