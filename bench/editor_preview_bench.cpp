// The editor's live preview as the page uses it: after a change to the new-instance scene, the time
// until the first, coarse preview (512 x 256, 1 sample) and the refined one (1024 x 512, 4 samples)
// arrive, through the editor's HTTP server on 127.0.0.1. A build without the standalone host has no
// such case.
#ifdef NIGHTDUST_PLUGIN_DIR

#include <app/editor/console_log.h>
#include <app/editor/editor_document.h>
#include <app/editor/editor_server.h>
#include <app/system/host_session.h>

#include <host/core/console.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nightdust::bench {

namespace {

// The editor on a scene that does not exist yet (a new instance), serving on a free port.
struct EditorSession {
    EditorSession()
        : session(std::filesystem::path(NIGHTDUST_PLUGIN_DIR).parent_path()),
          folder(std::filesystem::temp_directory_path() /
                 ("nightdust-editor-bench-" + std::to_string(::getpid()))),
          document((std::filesystem::create_directories(folder), folder / "new.json"),
                   std::chrono::seconds(5)),
          server(document, log, "0123456789abcdef0123456789abcdef"), port(server.bind(0)),
          serving([this] { server.run(); }), client("127.0.0.1", port) {
        host::setConsoleSink([](const host::ConsoleLine&) {});
        client.set_default_headers({{"X-Nightdust-Token", server.token()}});
    }
    ~EditorSession() {
        server.stop();
        serving.join();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    app::HostSession session;
    std::filesystem::path folder;
    app::editor::ConsoleLog log;
    app::editor::EditorDocument document;
    app::editor::EditorServer server;
    int port;
    std::thread serving;
    httplib::Client client;
};

EditorSession& editorSession() {
    static EditorSession session;
    return session;
}

void BM_EditorPreviewAfterAChange(benchmark::State& state) {
    EditorSession& editor = editorSession();
    const std::string query = "/api/preview.png?width=" + std::to_string(state.range(0)) +
                              "&height=" + std::to_string(state.range(1)) +
                              "&samples=" + std::to_string(state.range(2));
    bool even = false;
    for (auto _ : state) {
        // The change a slider makes, then the preview the page asks for.
        even = !even;
        const std::string body =
            std::string(R"({"key": "layers.0.density", "value": )") + (even ? "2.6" : "2.5") + "}";
        const httplib::Result set = editor.client.Post("/api/set", body, "application/json");
        const httplib::Result preview = editor.client.Get(query.c_str());
        if (!set || set->status != 200 || !preview || preview->status != 200) {
            state.SkipWithError("the editor did not answer");
            return;
        }
        benchmark::DoNotOptimize(preview->body.data());
    }
}
BENCHMARK(BM_EditorPreviewAfterAChange)
    ->ArgNames({"width", "height", "samples"})
    ->Args({512, 256, 1})
    ->Args({1024, 512, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Twenty changes a second, each followed by the coarse preview the page asks for without waiting for the
// one before: the time from the last change to its preview stays about one render (no queue forms), and
// the superseded previews are cancelled.
void BM_EditorTwentyChangesASecond(benchmark::State& state) {
    EditorSession& editor = editorSession();
    constexpr int CHANGES = 40;
    double cancelled = 0;
    double lastPreviewMs = 0;
    for (auto _ : state) {
        std::vector<std::future<int>> previews;
        std::chrono::steady_clock::time_point lastChange;
        for (int i = 0; i < CHANGES; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const std::string body = std::string(R"({"key": "layers.0.density", "value": )") +
                                     std::to_string(2.0 + i * 0.01) + "}";
            editor.client.Post("/api/set", body, "application/json");
            lastChange = std::chrono::steady_clock::now();
            previews.push_back(std::async(std::launch::async, [&editor] {
                httplib::Client client("127.0.0.1", editor.port);
                client.set_default_headers({{"X-Nightdust-Token", editor.server.token()}});
                const httplib::Result result = client.Get("/api/preview.png?width=512&height=256&samples=1");
                return result ? result->status : -1;
            }));
            if (i + 1 < CHANGES)
                std::this_thread::sleep_until(start + std::chrono::milliseconds(50));
        }
        const int lastStatus = previews.back().get();
        lastPreviewMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastChange).count();
        for (std::size_t i = 0; i + 1 < previews.size(); ++i)
            cancelled += previews[i].get() == 409 ? 1 : 0;
        if (lastStatus != 200) {
            state.SkipWithError("the last preview did not arrive");
            return;
        }
    }
    state.counters["last_preview_ms"] = lastPreviewMs;
    state.counters["cancelled_per_40"] = benchmark::Counter(cancelled, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditorTwentyChangesASecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

} // namespace nightdust::bench

#endif
