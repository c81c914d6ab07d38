// The scene document loader on arbitrary files, with the plug-in loaded as the program loads it. A
// document either loads or is refused with an InputError; a loaded one survives saving and loading
// again unchanged and, when its work is small, samples without NaN.

#include "scratch_file.h"

#include <app/document/scene_document.h>
#include <app/system/app_errors.h>
#include <app/system/host_session.h>

#include <host/core/console.h>

#include <cmath>
#include <cstdlib>

namespace {

using nightdust::app::Json;

// Densities and layer counts past these make sampling slow, not wrong: such documents are only loaded.
constexpr double MAX_SAMPLED_DENSITY = 8.0;
constexpr int MAX_SAMPLED_LAYERS = 32;

void countWork(const Json& value, int& layers, bool& heavy) {
    if (value.is_object()) {
        for (const auto& [key, field] : value.items()) {
            if (key == "density" && field.is_number() && !(field.get<double>() <= MAX_SAMPLED_DENSITY))
                heavy = true;
            if (key == "layers" && field.is_array())
                layers += static_cast<int>(field.size());
            countWork(field, layers, heavy);
        }
    } else if (value.is_array()) {
        for (const Json& item : value)
            countWork(item, layers, heavy);
    }
}

bool smallWork(const Json& document) {
    int layers = 0;
    bool heavy = false;
    countWork(document, layers, heavy);
    return !heavy && layers <= MAX_SAMPLED_LAYERS;
}

void sampleScene(nightdust::app::Scene& scene) {
    scene.prepareRenderSettings(64, 32);
    host::RenderInitRecord init;
    init.document = &scene.document();
    const host::Int32 started = scene.shader().initRender(init);
    if (started == 0) {
        for (double v : {0.0, 0.37, 0.5, 0.93}) {
            for (double u : {0.0, 0.21, 0.5, 0.77, 1.0}) {
                host::SampleRecord record;
                record.p = host::Vector3{u, v, 0.0};
                const host::Color c = scene.shader().sample(record);
                if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b))
                    std::abort();
            }
        }
    }
    scene.shader().freeRender();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Lives as long as the process: shader instances of every input need the module's code.
    static nightdust::app::HostSession session(NIGHTDUST_PLUGIN_FOLDER);
    host::setConsoleSink([](const host::ConsoleLine&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = fuzzing::writeScratchFile("scene.json", data, size);
    try {
        nightdust::app::Scene scene = nightdust::app::loadScene(file);
        const Json saved = nightdust::app::sceneToJson(scene);
        nightdust::app::Scene reloaded = nightdust::app::loadSceneJson(saved, "saved.json", scene.folder);
        if (nightdust::app::sceneToJson(reloaded) != saved)
            std::abort();
        if (smallWork(saved))
            sampleScene(scene);
    } catch (const nightdust::app::InputError&) {
        // Refused with a message: the expected answer to a bad document.
    }
    return 0;
}
