#include "render_test_support.h"

#include <host/maths/noise.h>

#include <gtest/gtest.h>

using namespace nightdust;
using namespace nightdust::testsupport;

// A shader destroyed between render start and render end releases its layers' noise generators.
TEST(ShaderLifetime, DestroyingAShaderMidRenderReleasesItsNoise) {
    const host::Int64 before = host::testing::liveNoiseCount();
    {
        Scene scene;
        scene.data().setInt32(EXTRA_LAYER_COUNT, 2);
        scene.begin();
        EXPECT_EQ(host::testing::liveNoiseCount(), before + 3);
    } // no render end
    EXPECT_EQ(host::testing::liveNoiseCount(), before);
}

TEST(ShaderLifetime, RenderEndReleasesTheNoiseOnce) {
    const host::Int64 before = host::testing::liveNoiseCount();
    Scene scene;
    scene.begin();
    scene.end();
    scene.end();
    EXPECT_EQ(host::testing::liveNoiseCount(), before);
}
