#!/usr/bin/env bash
# Draws docs/sky_frame.png: the sky frame's labelled test pattern (docs/sky_frame.json) as the texture
# (equirect) and as a horizontal cube cross, with the axes and texture coordinates written on, by
# rendering both with nightdust and laying them out in a page that headless Chromium photographs. For
# the docs' picture only; nothing builds or tests with it.
#
#     tools/sky_frame_picture.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/nightdust" render "$root/docs/sky_frame.json" --width 640 --height 320 -o "$work/pano.png" -q
"$build/nightdust" render "$root/docs/sky_frame.json" --projection cube --layout cross --face-size 160 \
    -o "$work/cross.png" -q

cat >"$work/page.html" <<'HTML'
<!doctype html>
<html><head><style>
body { margin: 0; background: #fff; font: 14px sans-serif; color: #222; }
.box { position: relative; display: inline-block; margin: 28px 20px 8px 20px; vertical-align: top; }
.box img { display: block; }
.tag { position: absolute; color: #fff; font-weight: bold; text-shadow: 0 0 3px #000; white-space: nowrap; }
.axis { position: absolute; color: #ddd; white-space: nowrap; }
h3 { margin: 0 0 4px 0; font-size: 15px; }
</style></head><body>
<div class="box"><h3>render -o sky.png (equirect, 2:1): u across, v down</h3>
  <div style="position: relative">
  <img src="pano.png" width="640" height="320">
  <span class="tag" style="left: 4px; top: 4px">v = 0: zenith (+Y)</span>
  <span class="tag" style="left: 4px; top: 298px">v = 1: nadir (-Y)</span>
  <span class="tag" style="left: 4px; top: 262px">u = 0 and 1: forward (-Z)</span>
  <span class="tag" style="left: 96px; top: 185px">u = 0.25: right (+X)</span>
  <span class="tag" style="left: 268px; top: 225px">u = 0.5: behind (+Z)</span>
  <span class="tag" style="left: 440px; top: 185px">u = 0.75: left (-X)</span>
  </div>
</div>
<div class="box"><h3>--projection cube --layout cross: the faces as seen from inside</h3>
  <div style="position: relative">
  <img src="cross.png" width="640" height="480">
  <span class="tag" style="left: 170px; top: 6px">py: up (+Y)</span>
  <span class="tag" style="left: 6px; top: 166px">nx: left (-X)</span>
  <span class="tag" style="left: 166px; top: 166px">nz: forward (-Z)</span>
  <span class="tag" style="left: 326px; top: 166px">px: right (+X)</span>
  <span class="tag" style="left: 486px; top: 166px">pz: behind (+Z)</span>
  <span class="tag" style="left: 170px; top: 326px">ny: down (-Y)</span>
  <span class="axis" style="left: 330px; top: 40px">faces in files: px nx py ny pz nz<br>in strips (Unity's order): px nx py ny nz pz</span>
  <span class="axis" style="left: 330px; top: 360px">red: forward, green: right, yellow: left,<br>white: behind, magenta: 54° above forward</span>
  </div>
</div>
</body></html>
HTML

chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1380,550 \
    --screenshot="$work/shot.png" "file://$work/page.html" >/dev/null 2>&1
cp "$work/shot.png" "$root/docs/sky_frame.png"
echo "wrote $root/docs/sky_frame.png"
