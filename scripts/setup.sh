#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need. Does nothing when all are there.
set -euo pipefail

packages=(
    cmake ninja-build g++ make pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libpng-dev libopenexr-dev nlohmann-json3-dev libcli11-dev libjpeg62-turbo-dev libstb-dev
    g++-mingw-w64-x86-64 wine64 g++-aarch64-linux-gnu qemu-user clang-format
    clang libclang-rt-14-dev
    libcpp-httplib-dev
    chromium
)
# Node.js and npm for the browser tests: Debian's, unless the machine has its own Node.js (which
# brings its own npm and conflicts with Debian's npm package).
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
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
browser_tests="$(cd "$(dirname "$0")/../tests/browser" && pwd)"
if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.nightdust-lock"; then
    echo "setup: installing the browser tests' npm packages" >&2
    (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
        npm ci --no-audit --no-fund --loglevel=error)
    cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.nightdust-lock"
fi
