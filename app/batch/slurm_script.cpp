/*
 * Builds the text of one shell script that plays three parts, chosen by its first argument. Run by
 * hand it submits itself twice, as an array job with one task per item and as a join job that
 * waits for that array; on the nodes, the item and join parts run the program. The text is only
 * returned, and the script expects to be saved beside the batch file as the stem plus .slurm.sh,
 * the path it submits.
 */
#include "app/batch/slurm_script.h"

namespace nightdust::app {

namespace {

// 'text' for sh, with each ' closed, escaped and reopened.
std::string quoted(const std::string& text) {
    // it's becomes 'it'\''s', which the shell reads back as the same text.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string slurmScript(const SlurmScriptSettings& s) {
    const std::string stem = s.batchFile.stem().string();
    // Starts with a space so it can be added straight after the program's name, and is empty when
    // no folder is set.
    const std::string plugins =
        s.pluginFolder.empty() ? std::string() : " --plugins " + quoted(s.pluginFolder.string());
    std::string script;
    script += "#!/bin/sh\n";
    script +=
        "# The batch " + s.batchFile.filename().string() + " on Slurm, written by nightdust batch --slurm.\n";
    script +=
        "#   sh THIS_SCRIPT   submits one array task per item, then the join once every task has ended\n";
    script += "# A rerun submits again: the tasks render only what is missing, broken or stale.\n";
    // If the first sbatch fails, the script stops there and no join is submitted.
    script += "set -eu\n";
    script += "NIGHTDUST=" + quoted(s.program.string()) + "\n";
    script += "BATCH=" + quoted(s.batchFile.string()) + "\n";
    script += "SCRIPT=" + quoted((s.batchFile.parent_path() / (stem + ".slurm.sh")).string()) + "\n";
    script += "FOLDER=" + quoted(s.batchFile.parent_path().string()) + "\n";
    script += "case \"${1:-submit}\" in\n";
    script += "item)\n";
    script +=
        "    exec \"$NIGHTDUST\"" + plugins +
        " batch \"$BATCH\" --item \"$SLURM_ARRAY_TASK_ID\" --threads \"${SLURM_CPUS_PER_TASK:-1}\" ;;\n";
    script += "join)\n";
    script += "    exec \"$NIGHTDUST\"" + plugins + " batch \"$BATCH\" --join ;;\n";
    script += "submit)\n";
    // Array indexes run from 0 to the count less one, matching the item numbers: 12 items give
    // 0-11. Slurm puts the index in place of %a, so each task has its own log.
    script += "    items=$(sbatch --parsable --job-name=" + quoted("nightdust-" + stem) +
              " --chdir=\"$FOLDER\" " + "--array=0-" + std::to_string(s.itemCount - 1) +
              " --cpus-per-task=" + std::to_string(s.cpusPerTask) +
              " --output=" + quoted(stem + "-item-%a.log") + " \"$SCRIPT\" item)\n";
    // With --parsable, sbatch may print the job number followed by a semicolon and the cluster's
    // name; the dependency needs the number alone.
    script += "    items=${items%%;*}\n";
    // afterany starts the join even when some tasks failed; the join then checks the bands itself.
    script += "    join=$(sbatch --parsable --job-name=" + quoted("nightdust-" + stem + "-join") +
              " --chdir=\"$FOLDER\" --dependency=afterany:\"$items\" --cpus-per-task=" +
              std::to_string(s.cpusPerTask) + " --output=" + quoted(stem + "-join.log") +
              " \"$SCRIPT\" join)\n";
    script += "    echo \"items: job $items (" + std::to_string(s.itemCount) +
              " tasks), join: job ${join%%;*}; logs in $FOLDER\" ;;\n";
    script += "*)\n";
    script += "    echo \"usage: sh $SCRIPT\" >&2\n";
    script += "    exit 2 ;;\n";
    script += "esac\n";
    return script;
}

} // namespace nightdust::app
