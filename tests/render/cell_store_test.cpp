#include "render/star_field/cell_store.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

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

// The cells are filled a tile (on the sphere a band of rows) at a time as samples first need them; a
// cell's content never depends on which sample, thread or order filled it. A scene of a layer that culls
// by reach (its lit areas read cells beside their tile) and a glowing layer, sampled forwards, backwards
// and by two threads at once from fresh render starts, gives the same bits each time, flat and on the
// sphere.
TEST(StarCells, FilledOnFirstUseTheSameWhateverTheOrder) {
    for (const bool skySphere : {false, true}) {
        Scene scene;
        scene.data().setBool(SKY_SPHERE, skySphere);
        scene.data().setReal(LAYER_DENSITY, 3.5);
        scene.data().setReal(LAYER_SCALE, 0.05);
        scene.addExtraLayer();
        scene.data().setReal(extraLayerParameterId(LAYER_GLOW, 1), 0.4);
        scene.data().setReal(extraLayerParameterId(LAYER_SEED, 1), 9.25);
        // Samples a fraction of a cell apart over many tiles, so that stars' light is met across every
        // side of the tiles.
        constexpr int WIDTH = 2048, HEIGHT = 24;
        const auto uv = [](int n) {
            return std::pair<double, double>{(n % WIDTH + 0.37) / WIDTH,
                                             0.45 + 0.1 * (n / WIDTH + 0.61) / HEIGHT};
        };
        const auto render = [&](const std::vector<int>& order, int threads) {
            std::vector<host::Color> image(WIDTH * HEIGHT);
            scene.begin();
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    for (std::size_t k = static_cast<std::size_t>(t); k < order.size(); k += threads) {
                        const auto [u, v] = uv(order[k]);
                        image[static_cast<std::size_t>(order[k])] = scene.sample(u, v);
                    }
                });
            for (std::thread& worker : workers)
                worker.join();
            scene.end();
            return image;
        };
        std::vector<int> forwards(WIDTH * HEIGHT);
        for (int n = 0; n < WIDTH * HEIGHT; ++n)
            forwards[static_cast<std::size_t>(n)] = n;
        const std::vector<int> backwards(forwards.rbegin(), forwards.rend());
        const std::vector<host::Color> first = render(forwards, 1);
        for (const auto& [order, threads] :
             {std::pair{&backwards, 1}, std::pair{static_cast<const std::vector<int>*>(&forwards), 2}}) {
            const std::vector<host::Color> again = render(*order, threads);
            EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(host::Color)), 0)
                << threads << " thread(s), sky sphere " << skySphere;
        }
    }
}

// Render start fills almost nothing (the lanes' safe cells). The first samples in a tile work their cells
// out and fill nothing, so that a small preview stays cheap; the tile's DENSE_TILE_SAMPLES-th sample
// fills the tiles around it, at most nine a pass. The sample's colour has the same bits either way.
TEST(StarCells, SparseSamplesFillNothingDenseOnesTheTilesAround) {
    Scene scene;
    scene.data().setReal(LAYER_DENSITY, 6.0);
    scene.data().setReal(LAYER_SCALE, 0.05);
    scene.begin();
    const StarCellStore& store = scene.snapshot().cells;
    std::size_t tiles = 0;
    for (const CellBlock& block : store.blocks[0])
        if (block.columns > 0)
            tiles = block.firstTile +
                    static_cast<std::size_t>((block.rows + TILE_ROWS - 1) / TILE_ROWS) *
                        static_cast<std::size_t>((block.columns + TILE_COLUMNS - 1) / TILE_COLUMNS);
    const auto filled = [&] {
        std::size_t count = 0;
        for (std::size_t t = 0; t < tiles; ++t)
            count += store.tiles.filled(t) ? 1 : 0;
        return count;
    };
    ASSERT_GT(tiles, 200u);
    const std::size_t atStart = filled();
    EXPECT_LE(atStart, 4u);
    const host::Color sparse = scene.sample(0.3, 0.6);
    EXPECT_EQ(filled(), atStart);
    for (std::uint32_t k = 2; k < DENSE_TILE_SAMPLES; ++k)
        scene.sample(0.3, 0.6);
    EXPECT_EQ(filled(), atStart);
    const host::Color dense = scene.sample(0.3, 0.6);
    EXPECT_GT(filled(), atStart);
    EXPECT_LE(filled(), atStart + 9u * static_cast<std::size_t>(scene.snapshot().plans[0].plannedPassesRun));
    EXPECT_EQ(std::memcmp(&sparse, &dense, sizeof sparse), 0);
    scene.end();
}
