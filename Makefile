# The two commands of the README. Both install what is missing first (scripts/setup.sh).
.PHONY: sky test build setup clean windows asan tsan fuzz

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
	rm -rf build build-debug build-windows build-asan build-tsan build-fuzz
