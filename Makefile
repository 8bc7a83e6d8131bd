# Front over CMake. `make demo` extracts the sample container, `make test`
# builds and runs every test; both install what is missing first.
# `make windows` cross-builds the 32-bit and 64-bit Windows programs,
# `make test-windows` runs the end-to-end suite on both through Wine.
BUILD ?= build
WINBUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: all demo test clean windows test-windows

all:
	tools/install-deps.sh build
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# FILE=path extracts that container instead of the sample.
demo: all
	tools/install-deps.sh demo
	tools/demo.sh "$(BUILD)" "$(FILE)"

test:
	tools/install-deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=ON -DREZIROD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

windows:
	tools/install-deps.sh windows
	cmake -S . -B $(WINBUILD)/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
	cmake --build $(WINBUILD)/win32 -j $(JOBS)
	cmake -S . -B $(WINBUILD)/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINBUILD)/win64 -j $(JOBS)

# The end-to-end suite is a program of this machine that runs the .exe.
test-windows: windows
	tools/install-deps.sh test wine
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target rezirod_e2e_tests
	tools/test-windows.sh $(BUILD)/tests/rezirod_e2e_tests $(WINBUILD)

# Both benchmarks, one after the other: the conversion of one texture against
# a 1 MiB memcpy, then the tool against a write-only baseline (bench/e2e).
.PHONY: bench
bench:
	tools/install-deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=ON -DREZIROD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/rezirod_bench
	BUILD=$(BUILD) bench/e2e

clean:
	rm -rf $(BUILD) $(WINBUILD) demo
