# The two commands of the README. Both install what is missing first (scripts/setup.sh).
.PHONY: sky test build setup clean windows windows-test arm64 asan tsan fuzz

sky: build
	./build/nightdust render -o sky.png

test: build
	ctest --preset release

build: setup
	@test -f build/build.ninja || cmake --preset release
	cmake --build --preset release

setup:
	@bash scripts/setup.sh

# The program, its host library and the plug-in folder under PREFIX: bin/nightdust and lib/nightdust/.
PREFIX ?= /usr/local
install: build
	cmake --install build --prefix $(PREFIX)

# The Windows module, cross-compiled: keeps anything Linux-only out of the plug-in.
windows: setup
	@test -f build-windows/build.ninja || cmake --preset windows
	cmake --build --preset windows

# The Windows module run for real: the portability tests under Wine (in a prefix of the build's own,
# build-windows/wine-prefix), and the module's and the host layer's import tables. The same bits as
# the native build: the literal comparison, the portable math and the reference scenes' hashes.
CROSS_TESTS = render_tests host_tests portability_tests
windows-test: windows
	@grep -q '^NIGHTDUST_BUILD_TESTS:BOOL=ON' build-windows/CMakeCache.txt || cmake --preset windows
	cmake --build --preset windows --target $(CROSS_TESTS)
	ctest --preset windows

# The same for aarch64 Linux: cross-compiled with Debian's toolchain, run under qemu's user mode.
arm64: setup
	@test -f build-arm64/build.ninja || cmake --preset arm64
	cmake --build --preset arm64 --target Nightdust $(CROSS_TESTS)
	ctest --preset arm64

# Reliability: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on),
# the threaded render tests under ThreadSanitizer, and each fuzz target for FUZZ_SECONDS.
asan: setup
	@test -f build-asan/build.ninja || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

tsan: setup
	@test -f build-tsan/build.ninja || cmake --preset tsan
	cmake --build --preset tsan --target render_tests app_tests reliability_tests
	ctest --preset tsan

FUZZ_SECONDS ?= 60
fuzz: setup
	@test -f build-fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-debug build-windows build-arm64 build-asan build-tsan build-fuzz
