#!/bin/sh
# Seconds for a 4K and an 8K sky of each gallery example (4 samples a pixel, every core, PNG), as a
# Markdown table: wall-clock and CPU seconds (user + system) of the whole `nightdust render`.
# Usage: bench/gallery_seconds.sh [NIGHTDUST] [SIZES...]   (sizes as WIDTHxHEIGHT; default 4096x2048 8192x4096)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-"$here/build/nightdust"}
[ $# -gt 0 ] && shift
sizes=${*:-"4096x2048 8192x4096"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT INT TERM

printf '| example |'
for size in $sizes; do printf ' %s wall | %s CPU |' "$size" "$size"; done
printf '\n|---|'
for size in $sizes; do printf -- '---:|---:|'; done
printf '\n'
for scene in "$here"/examples/*.json; do
    printf '| %s |' "$(basename "$scene" .json)"
    for size in $sizes; do
        width=${size%x*}
        height=${size#*x}
        /usr/bin/time -f '%e %U %S' -o "$out/time" \
            "$program" render "$scene" -o "$out/sky.png" --width "$width" --height "$height" --quiet 2>/dev/null
        read -r wall user system < "$out/time"
        printf ' %s s | %s s |' "$wall" "$(awk "BEGIN { print $user + $system }")"
    done
    printf '\n'
done
