/*
 * Carries out a batch command by choosing one of five ways through the same plan: write a Slurm
 * script, list the items, join bands, run one item, or run them all and then join. The script is
 * written before a host session or manifest exists; the other ways share one session and one
 * manifest, reloaded once before use. Item failures are counted and turned into exit status 1,
 * while an interruption leaves through InputError.
 */
#include "app/batch/batch_command.h"

#include "app/batch/batch_run.h"
#include "app/batch/slurm_script.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/host_session.h"
#include "app/system/interrupt.h"
#include "app/system/message_text.h"
#include "app/system/output_stream.h"

#include <sys/stat.h>

#include <cstdio>

namespace nightdust::app {

namespace {

// Builds the one-line report shared by the listing and the join, for instance "item 3: a.png, seed
// 7: stale". Seed, assignments and message appear only when there are any, and the band only when
// images are split. The line break is added after printableText has handled the text.
std::string itemLine(const BatchPlan& plan, const BatchItem& item, OutputState state,
                     const std::string& message) {
    std::string line = "item " + std::to_string(item.index) + ": ";
    if (plan.bands > 1)
        line += "band " + std::to_string(item.band) + " of ";
    line += item.imageFile.filename().string();
    if (item.seed)
        line += ", seed " + std::to_string(*item.seed);
    for (const std::string& assignment : item.assignments)
        line += ", " + assignment;
    line += ": " + std::string(stateName(state));
    if (!message.empty())
        line += ": " + message;
    return printableText(line, 4096) + "\n";
}

// Paths are made absolute so that the script does not depend on the folder it is started from. The
// program is taken from /proc/self/exe, the kernel's link to the running executable, which works
// however the command was typed.
int writeSlurmScript(const BatchCommand& c, const BatchPlan& plan) {
    SlurmScriptSettings settings;
    std::error_code ec;
    settings.program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw InputError("cannot find this program's own file for the Slurm script: " + ec.message());
    if (c.pluginsGiven)
        settings.pluginFolder = std::filesystem::absolute(c.pluginFolder);
    settings.batchFile = std::filesystem::absolute(c.batchFile).lexically_normal();
    settings.itemCount = plan.itemCount();
    settings.cpusPerTask = c.cpusPerTask;
    // The script lands beside the batch file: /work/film.json gives /work/film.slurm.sh.
    const std::filesystem::path script =
        settings.batchFile.parent_path() / (settings.batchFile.stem().string() + ".slurm.sh");
    // The atomic write creates a new file without execute bits and gives a replaced one its old
    // mode, so the mode is set afterwards. A failing chmod is not reported, as the script can
    // still be run through sh.
    writeTextAtomically(script, slurmScript(settings));
    ::chmod(script.c_str(), 0755);
    std::fprintf(stderr, "wrote %s: run it with sh to submit %d items\n",
                 printableText(script.string()).c_str(), plan.itemCount());
    return 0;
}

// Every item not done, named on stderr; the count of them.
int reportUnfinished(const BatchPlan& plan, const BatchManifest& manifest) {
    int unfinished = 0;
    for (int n = 0; n < plan.itemCount(); ++n) {
        const BatchItem item = plan.item(n);
        std::string message;
        const OutputState state = itemState(plan, manifest, item, message);
        if (state != OutputState::Done) {
            ++unfinished;
            std::fputs(itemLine(plan, item, state, message).c_str(), stderr);
        }
    }
    return unfinished;
}

// Returns how many images could not be joined. One that fails is named and the loop goes on, so a
// single run reports them all. Without bands there is nothing to join and the result is 0.
int joinAll(const BatchPlan& plan, BatchManifest& manifest, const BatchRunOptions& options) {
    int unjoined = 0;
    if (plan.bands > 1) {
        for (int image = 0; image < plan.imageCount(); ++image) {
            std::string message;
            if (!joinImage(plan, manifest, image, options, message)) {
                ++unjoined;
                std::fprintf(stderr, "image %d: not joined: %s\n", image, printableText(message).c_str());
            }
        }
    }
    return unjoined;
}

} // namespace

int runBatchCommand(const BatchCommand& c) {
    const BatchPlan plan = loadBatchPlan(c.batchFile);
    if (c.slurm)
        return writeSlurmScript(c, plan);

    HostSession session(c.pluginFolder, c.verbose);
    // The outputs' folder is made on the first run, as a farm's task finds it on a fresh share.
    if (!c.list) {
        std::error_code ec;
        const std::filesystem::path folder = plan.manifestFile().parent_path();
        // Several tasks may make the folder at once. create_directories returns false when another
        // one was faster, so the folder is looked for again before this counts as an error. An
        // empty path means the manifest lies in the current folder.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
            !std::filesystem::create_directories(folder, ec) && !std::filesystem::is_directory(folder, ec))
            throw InputError(folder.string() + ": cannot make the outputs' folder: " + ec.message());
    }
    BatchManifest manifest(plan.manifestFile());
    manifest.reload();
    BatchRunOptions options;
    options.threads = c.threads;
    options.force = c.force;
    options.quiet = c.quiet;

    // Listing goes to the output stream and returns 0 whatever the states are; it also skips
    // making the folder above.
    if (c.list) {
        std::string text;
        for (int n = 0; n < plan.itemCount(); ++n) {
            const BatchItem item = plan.item(n);
            std::string message;
            const OutputState state = itemState(plan, manifest, item, message);
            text += itemLine(plan, item, state, message);
        }
        writeOutput(text);
        return 0;
    }
    if (c.join) {
        // The unfinished items are reported first, but the join is still tried for every image.
        // Either kind of shortfall gives status 1.
        const int unfinished = reportUnfinished(plan, manifest);
        const int unjoined = joinAll(plan, manifest, options);
        if (unfinished > 0)
            std::fprintf(stderr, "%s: %d of %d items not done\n", printableText(c.batchFile.string()).c_str(),
                         unfinished, plan.itemCount());
        return unfinished == 0 && unjoined == 0 ? 0 : 1;
    }

    InterruptFlag interrupt;
    // A single item never starts a join, even when it is the last band of its image; that is left
    // to a run with join or to a full run.
    if (c.item) {
        plan.item(*c.item); // refused by name when out of range
        const ItemOutcome outcome = runItem(plan, manifest, *c.item, options, interrupt.flag());
        if (outcome == ItemOutcome::Interrupted)
            throw InputError("item " + std::to_string(*c.item) + ": interrupted; its output is as it was");
        if (outcome == ItemOutcome::UpToDate && !c.quiet)
            std::fprintf(stderr, "item %d: done already\n", *c.item);
        // Rendered and up to date both count as success, so repeating a finished item gives 0.
        return outcome == ItemOutcome::Failed ? 1 : 0;
    }

    // The temporary string with the band count lives until the end of the whole fprintf statement,
    // so its c_str is valid for the call.
    if (!c.quiet)
        std::fprintf(stderr, "%s: %d items (%d images%s)\n", printableText(c.batchFile.string()).c_str(),
                     plan.itemCount(), plan.imageCount(),
                     plan.bands > 1 ? (" of " + std::to_string(plan.bands) + " bands").c_str() : "");
    int rendered = 0, upToDate = 0, failed = 0;
    // A failed item does not stop the loop; only an interruption does, and its exception also
    // skips the join and the summary.
    for (int n = 0; n < plan.itemCount(); ++n) {
        switch (runItem(plan, manifest, n, options, interrupt.flag())) {
        case ItemOutcome::Rendered:
            ++rendered;
            break;
        case ItemOutcome::UpToDate:
            ++upToDate;
            break;
        case ItemOutcome::Failed:
            ++failed;
            break;
        case ItemOutcome::Interrupted:
            throw InputError(c.batchFile.string() + ": interrupted at item " + std::to_string(n) +
                             "; the outputs written so far are kept, a rerun goes on from there");
        }
    }
    // The join runs even after failures, so images whose bands are complete are not held back by
    // others. The summary after it is printed in quiet mode too.
    const int unjoined = joinAll(plan, manifest, options);
    std::fprintf(stderr, "%s: %d items: %d rendered, %d done already, %d failed\n",
                 printableText(c.batchFile.string()).c_str(), plan.itemCount(), rendered, upToDate, failed);
    return failed == 0 && unjoined == 0 ? 0 : 1;
}

} // namespace nightdust::app
