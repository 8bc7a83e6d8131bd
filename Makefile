# Front over CMake. `make demo` extracts the sample container, `make test`
# builds and runs every test; both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all demo test clean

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
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) demo
