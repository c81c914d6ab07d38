#include "ratio_report.h"
#include "texture_bench.h"

#include <host/console.h>

#include <benchmark/benchmark.h>

using nightdust::bench::Ratio;

int main(int argc, char** argv) {
    // Render end's console line would interleave with the results.
    host::setConsoleSink([](const host::ConsoleLine&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    nightdust::bench::RatioReporter reporter({
        {"whole path through the module (1 thread) / yardstick",
         "BM_TextureThroughModule/1/1/min_time:2.000/real_time",
         "BM_TextureYardstick/1/min_time:2.000/real_time", 1.0, "<= 1.5"},
        {"  the same / yardstick writing into a reused buffer",
         "BM_TextureThroughModule/1/1/min_time:2.000/real_time",
         "BM_TextureYardstick/0/min_time:2.000/real_time", 1.0, "(for reference)"},
        {"literal sample math / renderer, heavy scene", "BM_EvaluateSampleHeavyLiteral",
         "BM_EvaluateSampleHeavy", 1.0, ">= 5"},
        {"throughput of 2 threads / 1 thread, 4096 x 2048",
         "BM_TextureThroughModule/1/1/min_time:2.000/real_time",
         "BM_TextureThroughModule/2/1/min_time:2.000/real_time", 1.0, ">= 1.8"},
        {"throughput of 2 threads / 1 thread, 2048 x 1024", "BM_RenderTexture/1/real_time",
         "BM_RenderTexture/2/real_time", 1.0, ">= 1.8"},
        {"writing the PNG / rendering it (2 threads, 1 sample per pixel)", "BM_WriteImage/png/real_time",
         "BM_TextureThroughModule/2/1/min_time:2.000/real_time", 1.0, "<= 0.1"},
        {"writing the EXR / rendering it (2 threads, 1 sample per pixel)", "BM_WriteImage/exr/real_time",
         "BM_TextureThroughModule/2/1/min_time:2.000/real_time", 1.0, "<= 0.1"},
        {"writing the PNG / rendering it (2 threads, 4 samples per pixel)", "BM_WriteImage/png/real_time",
         "BM_TextureThroughModule/2/4/min_time:2.000/real_time", 1.0, "<= 0.1"},
        {"writing the EXR / rendering it (2 threads, 4 samples per pixel)", "BM_WriteImage/exr/real_time",
         "BM_TextureThroughModule/2/4/min_time:2.000/real_time", 1.0, "<= 0.1"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    nightdust::bench::releaseModuleScene();
    benchmark::Shutdown();
    return 0;
}
