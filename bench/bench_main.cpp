/*
 * Runs the registered benchmarks through Google Benchmark with a reporter that also receives a
 * table of ratios, then prints those ratios once the run is over. Each row carries a label, the
 * benchmark or pair of benchmarks it draws on and a target as text. The measurements reach the
 * table only through the reporter, so it has to exist before the run and be asked for ratios after
 * it.
 */
#include "ratio_report.h"
#include "texture_bench.h"

#include <host/core/console.h>

#include <benchmark/benchmark.h>

using nightdust::bench::Ratio;

int main(int argc, char** argv) {
    // Render end's console line would interleave with the results.
    host::setConsoleSink([](const host::ConsoleLine&) {});
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the flags it knows out of argv, so whatever is left is a
    // mistake, and a mistyped option ends the program before a long run starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The first benchmark named is the numerator. For throughput that is the one-thread case: 100
    // ms on one thread against 50 ms on two gives 2.0, which meets ">= 1.8". Rows with an empty
    // second name rest on a single benchmark that compares both sides itself, as
    // BM_HeavyLiteralOverRenderer does with its `ratio` counter.
    nightdust::bench::RatioReporter reporter({
        {"whole path through the module (1 thread) / yardstick", "BM_TextureThroughModule/1/1",
         "BM_TextureYardstick/1", false, "<= 1.5"},
        {"  the same, measured in turns", "BM_ModuleOverYardstick", "", false, "<= 1.5"},
        {"  the same / yardstick writing into a reused buffer", "BM_TextureThroughModule/1/1",
         "BM_TextureYardstick/0", false, "(for reference)"},
        {"literal sample math / renderer, heavy scene", "BM_EvaluateSampleHeavyLiteral",
         "BM_EvaluateSampleHeavy", false, ">= 5"},
        {"  the same, measured in turns", "BM_HeavyLiteralOverRenderer", "", false, ">= 5"},
        {"Sky Sphere on / off, new-instance scene, averaged over the sphere", "BM_SkySphereOverFlat/0/1", "",
         false, "<= 2"},
        {"  the same, averaged over the texture", "BM_SkySphereOverFlat/0/0", "", false, "(for reference)"},
        {"Sky Sphere on / off, heavy scene, averaged over the sphere", "BM_SkySphereOverFlat/1/1", "", false,
         "<= 2"},
        {"  the same, averaged over the texture", "BM_SkySphereOverFlat/1/0", "", false, "(for reference)"},
        {"throughput of 2 threads / 1 thread, 4096 x 2048", "BM_TextureThroughModule/1/1",
         "BM_TextureThroughModule/2/1", true, ">= 1.8"},
        {"throughput of 2 threads / 1 thread, 2048 x 1024", "BM_RenderTexture/1", "BM_RenderTexture/2", true,
         ">= 1.8"},
        {"PNG written while rendering: time added / the render (2 threads, 1 sample per pixel)",
         "BM_WriteWhileRendering/png/1", "", true, "<= 0.1"},
        {"EXR written while rendering: time added / the render (2 threads, 1 sample per pixel)",
         "BM_WriteWhileRendering/exr/1", "", true, "<= 0.1"},
        {"PNG written while rendering: time added / the render (2 threads, 4 samples per pixel)",
         "BM_WriteWhileRendering/png/4", "", true, "<= 0.1"},
        {"EXR written while rendering: time added / the render (2 threads, 4 samples per pixel)",
         "BM_WriteWhileRendering/exr/4", "", true, "<= 0.1"},
        {"PNG: CPU time the file adds / the render's (1 sample per pixel)",
         "BM_WriteWhileRendering/png/1#cpu_share", "", false, "<= 0.1"},
        {"EXR: CPU time the file adds / the render's (1 sample per pixel)",
         "BM_WriteWhileRendering/exr/1#cpu_share", "", false, "<= 0.1"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    // Comes after the run, when no benchmark can still need the scene.
    nightdust::bench::releaseModuleScene();
    benchmark::Shutdown();
    // A ratio that misses its target does not change the exit status; the targets are for the
    // reader of the table.
    return 0;
}
