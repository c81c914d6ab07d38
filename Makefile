# The two commands of the README. Both install what is missing first (scripts/setup.sh).
.PHONY: sky test build setup clean

sky: build
	./build/nightdust render -o sky.png

test: build
	ctest --preset release

build: setup
	@test -f build/build.ninja || cmake --preset release
	cmake --build --preset release

setup:
	@bash scripts/setup.sh

clean:
	rm -rf build build-debug
