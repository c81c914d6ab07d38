#pragma once

#include "app/batch/batch_manifest.h"
#include "app/batch/batch_plan.h"

#include <atomic>
#include <string>

namespace nightdust::app {

class Scene;

struct BatchRunOptions {
    int threads = 0;    // 0: every core
    bool force = false; // render even what the manifest shows done
    bool quiet = false; // no line per item
};

// An item's scene exactly as the batch defines it: the document loaded, its seeds drawn from the item's
// seed (as `set --reseed` draws them), then the item's assignments in order (as `set` makes them), then
// loaded again from what that gives, as a render of the saved document would load it. `inputHash` names
// the item's document and settings: what the manifest compares to know an output stale.
Scene itemScene(const BatchPlan& plan, const BatchItem& item, std::string& inputHash);

// How one item went.
enum class ItemOutcome { Rendered, UpToDate, Failed, Interrupted };

// Renders item n unless the manifest shows its output done (or with `force`), and records the outcome:
// the output's record, or the failure's message, printed as "item N: message". Its output is written
// atomically: a stopped or killed render leaves the file it replaces, or none.
ItemOutcome runItem(const BatchPlan& plan, BatchManifest& manifest, int n, const BatchRunOptions& options,
                    const std::atomic<bool>& cancel);

// The state of item n's output against the manifest (Failed with its message when its last try failed).
OutputState itemState(const BatchPlan& plan, const BatchManifest& manifest, const BatchItem& item,
                      std::string& message);

// Joins the bands of image `image` into its file, streaming one row at a time, once every band is done;
// does nothing when the joined file is done already. False, with the reason in `message`, when a band is
// not done.
bool joinImage(const BatchPlan& plan, BatchManifest& manifest, int image, const BatchRunOptions& options,
               std::string& message);

} // namespace nightdust::app
