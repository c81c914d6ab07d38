#!/bin/sh
# Runs a Windows program under Wine: run-under-wine.sh PREFIX PROGRAM [ARGS...]
# The prefix is the build's own, made on first use (quietly; no display is needed for console
# programs). Wine's own messages are off; the program's output and exit status pass through, and a
# program still running after WINE_TIME_LIMIT seconds (600) is stopped.
set -eu
prefix=$1
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINEPREFIX=$prefix
WINEDEBUG=-all,err+module # a DLL that cannot be found or loaded is named
WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or Gecko installer prompts
WINEPATH= # nothing of MinGW on the search path: only what is beside the program
DISPLAY=
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEPATH DISPLAY
unset WAYLAND_DISPLAY || true

mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        if ! timeout 300 "$wine" wineboot -i >"$prefix.log" 2>&1; then
            echo "run-under-wine: making the Wine prefix $prefix failed; see $prefix.log" >&2
            exit 1
        fi
    fi
) 9>"$prefix.lock"

status=0
timeout "${WINE_TIME_LIMIT:-600}" "$wine" "$@" || status=$?
exit "$status"
