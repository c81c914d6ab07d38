#!/usr/bin/env bash
# Installs the Debian packages one piece of work needs, by group; does nothing when all are there.
#   scripts/setup.sh GROUP...    with no group: build test browser, all `cmake --preset release` needs
#
#   build    the compiler and the libraries of the program nightdust and the module Nightdust
#   test     GoogleTest and Google Benchmark: the release build's tests and benchmarks, an HTTP client
#            for the editor's tests, and OpenEXR's and OpenImageIO's tools, which read the exports back
#            as engines and renderers do
#   browser  chromium, Node.js and npm, and the browser tests' npm packages
#   windows  the mingw-w64 cross compiler, and GoogleTest's sources for the cross-built tests
#   wine     wine64, which runs the Windows tests
#   arm64    Debian's aarch64 cross compiler, qemu's user mode, and GoogleTest's sources
#   fuzz     clang with its libFuzzer and sanitizer runtimes (GCC's sanitizers come with g++)
#   format   clang-format, for the sources' .clang-format
#   farm     Slurm (slurm-wlm: slurmctld, slurmd and the client commands) and munge, its authentication,
#            for the one-node cluster of `make farm-test`
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -ne 0 ] || groups=(build test browser)

packages=(cmake ninja-build make) # every build configures and builds with these
browser=false
for group in "${groups[@]}"; do
    case $group in
    build)
        packages+=(g++ pkg-config zlib1g-dev libpng-dev libjpeg62-turbo-dev libopenexr-dev
                   nlohmann-json3-dev libcli11-dev libstb-dev) ;;
    test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev openexr openimageio-tools
                     python3-openimageio) ;;
    browser)
        browser=true
        packages+=(chromium)
        # Debian's Node.js and npm, unless the machine has its own Node.js (which brings its own npm
        # and conflicts with Debian's npm package).
        command -v node >/dev/null || packages+=(nodejs)
        command -v npm >/dev/null || packages+=(npm) ;;
    windows) packages+=(g++-mingw-w64-x86-64 googletest) ;;
    wine) packages+=(wine64) ;;
    arm64) packages+=(g++-aarch64-linux-gnu qemu-user googletest) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    format) packages+=(clang-format) ;;
    farm) packages+=(slurm-wlm munge) ;;
    *)
        echo "setup: unknown group '$group' (build, test, browser, windows, wine, arm64, fuzz, format, farm)" >&2
        exit 2 ;;
    esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -ne 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: missing packages: ${missing[*]}; run as root to install them" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests' npm packages, exactly as tests/browser/package-lock.json pins them, installed
# again when the lock file changes. No browser is ever downloaded: the tests drive Debian's chromium.
if $browser; then
    browser_tests="$(cd "$(dirname "$0")/../tests/browser" && pwd)"
    if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.nightdust-lock"; then
        echo "setup: installing the browser tests' npm packages" >&2
        (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
            npm ci --no-audit --no-fund --loglevel=error)
        cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.nightdust-lock"
    fi
fi
