#!/usr/bin/env bash
# A huge image in row bands: examples/graded_sky.json at 16384 x 8192 (by default) rendered once as a
# single file and once as a batch of bands joined into it. Prints each step's seconds and peak memory
# (GNU time's maximum resident set) and fails unless the joined file equals the single render, byte for
# byte. The join streams one row at a time, so its memory stays far below the image's.
#   bench/farm_join.sh [BUILD] [WIDTH HEIGHT BANDS FORMAT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
width="${2:-16384}"
height="${3:-8192}"
bands="${4:-8}"
format="${5:-png}"
nightdust="$build/nightdust"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/examples/graded_sky.json" "$work/sky.json"
cat >"$work/huge.json" <<JSON
{"document": "sky.json", "output": "huge.$format", "width": $width, "height": $height, "samples": 4, "bands": $bands}
JSON
measure() { # NAME COMMAND...: the command's seconds and peak memory
    local name="$1"
    shift
    /usr/bin/time -f "$name: %e s, peak %M KiB" "$@" 2>&1 >/dev/null | grep -E "^$name:|error" || true
}
cd "$work"
measure single "$nightdust" render sky.json -o single.$format --width "$width" --height "$height" -q
for ((item = 0; item < bands; ++item)); do
    /usr/bin/time -a -o bands.times -f "%e %M" "$nightdust" batch huge.json --item "$item" -q
done
awk '{ s += $1; if ($2 > m) m = $2 } END { printf "bands: %.1f s in all, peak %d KiB\n", s, m }' bands.times
measure join "$nightdust" batch huge.json --join -q
cmp single.$format huge.$format
echo "joined $width x $height ($bands bands, .$format) equals the single render, byte for byte"
