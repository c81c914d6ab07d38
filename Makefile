# The two commands of the README. Both install what is missing first (scripts/setup.sh).
.PHONY: sky test build setup clean windows

sky: build
	./build/nightdust render -o sky.png

test: build
	ctest --preset release

build: setup
	@test -f build/build.ninja || cmake --preset release
	cmake --build --preset release

setup:
	@bash scripts/setup.sh

# The Windows module, cross-compiled: keeps anything Linux-only out of the plug-in.
windows: setup
	@test -f build-windows/build.ninja || cmake --preset windows
	cmake --build --preset windows

clean:
	rm -rf build build-debug build-windows
