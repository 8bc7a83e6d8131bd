# Front over CMake. `make demo` extracts the sample container, `make test`
# builds and runs every test; both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all demo test clean

all:
	tools/install-deps.sh build
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	@echo "(the sample container comes with the entry walk; until then:)"
	$(BUILD)/rezirod

test:
	tools/install-deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Both benchmarks, one after the other: the conversion of one texture against
# a 1 MiB memcpy, then the tool against a write-only baseline (bench/e2e).
.PHONY: bench
bench:
	tools/install-deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/rezirod_bench
	BUILD=$(BUILD) bench/e2e

clean:
	rm -rf $(BUILD) demo
