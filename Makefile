# The two commands of the README. Each installs what it needs first (scripts/setup.sh, by group):
# `make sky` only the compiler and the program's libraries, `make test` the tests' packages as well.
.PHONY: sky test program build setup install clean windows windows-test arm64 asan tsan fuzz farm-test

SETUP = bash scripts/setup.sh

# A first sky worth looking at: the gallery's deep_space skybox (a new instance is a sparse field of
# tiny white dots). It renders in a few seconds.
sky: program
	./build/nightdust render examples/deep_space.json -o sky.png

test: build
	ctest --preset release

# The program and the plug-in module alone. A fresh build/ is configured without the tests and the
# benchmarks, so their packages are not needed; a build/ that `make test` configured keeps them.
program:
	@$(SETUP) build
	@test -f build/build.ninja || cmake --preset release -DNIGHTDUST_BUILD_TESTS=OFF -DNIGHTDUST_BUILD_BENCH=OFF
	cmake --build --preset release --target nightdust Nightdust

# Everything: the release preset turns the tests and the benchmarks back on where `make sky`
# configured build/ without them.
build:
	@$(SETUP) build test browser
	@grep -qx 'NIGHTDUST_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt 2>/dev/null \
		&& grep -qx 'NIGHTDUST_BUILD_BENCH:BOOL=ON' build/CMakeCache.txt && test -f build/build.ninja \
		|| cmake --preset release
	cmake --build --preset release

# What the release build needs; `bash scripts/setup.sh GROUP...` installs single groups.
setup:
	@$(SETUP)

# The program, its host library and the plug-in folder under PREFIX: bin/nightdust and lib/nightdust/.
PREFIX ?= /usr/local
install: program
	cmake --install build --prefix $(PREFIX)

# The Windows module, cross-compiled: keeps anything Linux-only out of the plug-in.
windows:
	@$(SETUP) windows
	@test -f build-windows/build.ninja || cmake --preset windows
	cmake --build --preset windows

# The Windows module run for real: the portability tests under Wine (in a prefix of the build's own,
# build-windows/wine-prefix), and the module's and the host layer's import tables. The same bits as
# the native build: the literal comparison, the portable math and the reference scenes' hashes.
CROSS_TESTS = render_tests host_tests portability_tests
windows-test: windows
	@$(SETUP) wine
	@grep -q '^NIGHTDUST_BUILD_TESTS:BOOL=ON' build-windows/CMakeCache.txt || cmake --preset windows
	cmake --build --preset windows --target $(CROSS_TESTS)
	ctest --preset windows

# The same for aarch64 Linux: cross-compiled with Debian's toolchain, run under qemu's user mode.
arm64:
	@$(SETUP) arm64
	@test -f build-arm64/build.ninja || cmake --preset arm64
	cmake --build --preset arm64 --target Nightdust $(CROSS_TESTS)
	ctest --preset arm64

# Reliability: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on),
# the threaded render tests under ThreadSanitizer (GCC's, whose runtimes come with g++), and each fuzz
# target for FUZZ_SECONDS (clang's libFuzzer).
asan:
	@$(SETUP) build test
	@test -f build-asan/build.ninja || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

tsan:
	@$(SETUP) build test
	@test -f build-tsan/build.ninja || cmake --preset tsan
	cmake --build --preset tsan --target render_tests app_tests reliability_tests
	ctest --preset tsan

FUZZ_SECONDS ?= 60
fuzz:
	@$(SETUP) build fuzz
	@test -f build-fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-debug build-windows build-arm64 build-asan build-tsan build-fuzz

# Batches on a real Slurm: a one-node cluster of its own (scripts/farm_test.sh), job arrays of a few
# small items and a banded image, checked against local renders byte for byte.
farm-test: program
	@$(SETUP) farm
	bash scripts/farm_test.sh build
