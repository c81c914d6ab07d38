// What Sky Sphere costs: the same scene's samples with the option off and on, taken in turns so that
// the shared machine's changing load falls on both alike.

#include "bench_scenes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

using namespace nightdust;
using namespace nightdust::bench;

namespace {

constexpr int COLUMNS = 256, ROWS = 128;

// The sample points: a grid over the texture (every row of the texture alike, so the polar rows weigh
// as much as the equator's), or a grid over the sphere (rows at equal steps of the latitude's sine, so
// each covers the same solid angle: the average over the sphere).
std::vector<host::Vector3> samplePoints(bool overTheSphere) {
    std::vector<host::Vector3> points;
    for (int y = 0; y < ROWS; ++y) {
        const double along = (y + 0.5) / ROWS;
        const double v = overTheSphere ? std::acos(1.0 - 2.0 * along) / 3.141592653589793 : along;
        for (int x = 0; x < COLUMNS; ++x)
            points.push_back({(x + 0.5) / COLUMNS, v, 0.0});
    }
    return points;
}

double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double sampleAll(BenchScene& scene, const std::vector<host::Vector3>& points) {
    const double start = threadSeconds();
    for (const host::Vector3& p : points)
        benchmark::DoNotOptimize(scene.sample(p.x, p.y));
    return threadSeconds() - start;
}

// Arguments: the scene (0 the new-instance scene, 1 the heavy scene) and the points (0 over the
// texture, 1 over the sphere). The counter `ratio` is the CPU time with Sky Sphere on over the time
// with it off; the flat scene gets aspect ratio 2, as a 2:1 sky texture would.
void BM_SkySphereOverFlat(benchmark::State& state) {
    BenchScene flat, sphere;
    for (BenchScene* scene : {&flat, &sphere}) {
        if (state.range(0) != 0)
            makeHeavy(*scene);
        scene->data().setReal(ASPECT_RATIO, 2.0);
    }
    sphere.data().setBool(SKY_SPHERE, true);
    const std::vector<host::Vector3> points = samplePoints(state.range(1) != 0);
    flat.begin();
    sphere.begin();
    double flatSeconds = 0.0, sphereSeconds = 0.0;
    for (auto _ : state) {
        flatSeconds += sampleAll(flat, points);
        sphereSeconds += sampleAll(sphere, points);
    }
    sphere.end();
    flat.end();
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(points.size());
    state.counters["flat_ns"] = 1e9 * flatSeconds / samples;
    state.counters["sphere_ns"] = 1e9 * sphereSeconds / samples;
    state.counters["ratio"] = sphereSeconds / flatSeconds;
}
BENCHMARK(BM_SkySphereOverFlat)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Render start and end with Sky Sphere on (the sphere's cells and lit areas are stored then).
void BM_SkySphereRenderStartAndEnd(benchmark::State& state) {
    BenchScene scene;
    if (state.range(0) != 0)
        makeHeavy(scene);
    scene.data().setBool(SKY_SPHERE, true);
    for (auto _ : state) {
        scene.begin();
        scene.end();
    }
}
BENCHMARK(BM_SkySphereRenderStartAndEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
