# Front over CMake. `make demo` extracts the sample container, `make test`
# builds and runs every test; both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

# `make test` also runs the whole suite again under AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer, and the walk's two fuzz targets
# for a bounded time each (FUZZ_SECONDS) from a fixed seed. A sanitizer's report ends a program with a
# status that no test expects (the tool's own are 0 and 1).
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_SEED ?= 1
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:exitcode=86:check_initialization_order=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86

.PHONY: all demo test test-sanitize fuzz clean

all:
	tools/install-deps.sh build
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	@echo "(the sample container comes with the entry walk; until then:)"
	$(BUILD)/rezirod

test:
	tools/install-deps.sh test fuzz
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release 
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz

# Unoptimised: the sanitizers find as much, and the build takes a third of
# the time. The library's own assertions check every index into a span.
test-sanitize:
	tools/install-deps.sh test
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DREZIROD_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The seeds come from the test support, built with the ordinary compiler.
# `make fuzz FUZZ_SECONDS=600` for a longer run of each.
fuzz:
	tools/install-deps.sh test fuzz
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target rezirod_fuzz_seeds
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DREZIROD_FUZZ=ON -DREZIROD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds
	$(BUILD)/fuzz/rezirod_fuzz_seeds $(FUZZ_BUILD)/seeds/walk $(FUZZ_BUILD)/seeds/layout
	cp fuzz/regressions/walk/* $(FUZZ_BUILD)/seeds/walk/
	cp fuzz/regressions/layout/* $(FUZZ_BUILD)/seeds/layout/
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_layout_fuzzer $(FUZZ_BUILD)/seeds/layout \
	  $(FUZZ_BUILD)/run-layout $(FUZZ_SECONDS) $(FUZZ_SEED) -max_len=4096
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_walk_fuzzer $(FUZZ_BUILD)/seeds/walk \
	  $(FUZZ_BUILD)/run-walk $(FUZZ_SECONDS) $(FUZZ_SEED)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) demo
