#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its committed seed corpus, and fails on the
# first crash, leak, timeout or sanitizer report (the input that found it lands in the work folder's
# artifacts). Usage: fuzz/run_fuzzers.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}

for target in resources png jpeg exr hdr document request; do
    program="$build/${target}_fuzzer"
    work="$build/fuzz-work/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    dict=()
    if [ -f "fuzz/$target.dict" ]; then
        dict=(-dict="fuzz/$target.dict")
    fi
    echo "fuzz: $target for ${seconds}s" >&2
    # New inputs go to the work corpus; the committed seeds stay as they are.
    if ! "$program" "$work/corpus" "fuzz/corpus/$target" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=65536 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$work/log.txt" 2>&1; then
        tail -n 60 "$work/log.txt" >&2
        echo "fuzz: $target failed; the input is in $work/artifacts/" >&2
        exit 1
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$work/log.txt" | sed "s/^/fuzz: $target: /" >&2 || true
done
