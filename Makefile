# Front over CMake. `make demo` extracts the sample container, `make test`
# builds and runs every test; both install what is missing first.
# `make windows` cross-builds the 32-bit and 64-bit Windows programs,
# `make test-windows` runs the end-to-end suite on both through Wine.
BUILD ?= build
WINBUILD ?= build-windows
JOBS ?= $(shell nproc)

# `make test` builds the page first (`make web`) and tests it in Chromium
# (tests/web/page_test.mjs, the ctest test web.Page). It also runs the whole
# suite again under AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer, the five fuzz targets (the
# walk's two, the image readers', the colour conversion's and the
# reducer's) for a bounded time each (FUZZ_SECONDS)
# from a fixed seed, and the suites that drive the walk under
# ThreadSanitizer. A sanitizer's report ends a program with a status that no
# test expects (the tool's own are 0 and 1).
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_SEED ?= 1
# The largest DDS file the reader takes whole: the DX10 headers (148 bytes),
# the first surface and its nine further mipmap levels (349,524 bytes).
IMAGE_FUZZ_MAX_LEN = 1398248
# The colour target's input is the opening of a PNG file: its colour chunks,
# a profile of a few KiB among them; the reducer's a tile and a few edits.
COLOUR_FUZZ_MAX_LEN = 16384
REDUCE_FUZZ_MAX_LEN = 4096
TSAN_BUILD ?= build-tsan
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:exitcode=86:check_initialization_order=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86

.PHONY: all demo test test-sanitize test-tsan fuzz clean windows test-windows install web

# The page (build-web/rezirod.html): the core compiled to WebAssembly with
# Debian's emscripten (web/CMakeLists.txt). Debian's emcc runs its scripts
# with the system's node, which finds emscripten's modules in
# /usr/share/nodejs only when told.
WEBBUILD ?= build-web
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}

all:
	tools/install-deps.sh build
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

web:
	tools/install-deps.sh web
	$(WEB_ENV) emcmake cmake -S web -B $(WEBBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build $(WEBBUILD) -j $(JOBS)

# The programs into $(PREFIX)/bin, the manual pages into
# $(PREFIX)/share/man/man1 (cmake --install with that prefix).
PREFIX ?= /usr/local
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# FILE=path extracts that container instead of the sample.
demo: all
	tools/install-deps.sh demo
	tools/demo.sh "$(BUILD)" "$(FILE)"

test:
	tools/install-deps.sh test fuzz browser
	$(MAKE) --no-print-directory web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=ON -DREZIROD_BENCH=ON \
	  -DREZIROD_WEB_TESTS=ON -DREZIROD_WEB_PAGE=$(abspath $(WEBBUILD))/rezirod.html
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@cat $(BUILD)/tests/web-work/summary.txt
	$(MAKE) --no-print-directory fuzz
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory test-tsan

# Unoptimised: the sanitizers find as much, and the build takes a third of
# the time. The library's own assertions check every index into a span.
test-sanitize:
	tools/install-deps.sh test
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DREZIROD_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer over the suites that drive the walks: the walk's and the
# import's unit tests (several thread counts), the end-to-end suite and the
# importer's thread counts on programs built with it, and the fuzz targets'
# replays. A report ends a program with status 66.
test-tsan:
	tools/install-deps.sh test
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREZIROD_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target rezirod rezirod-import rezirod_tests \
	  rezirod_e2e_tests rezirod_import_e2e_tests \
	  rezirod_walk_replay rezirod_layout_replay rezirod_image_replay rezirod_colour_replay \
	  rezirod_reduce_replay rezirod_fuzz_seeds rezirod_image_fuzz_seeds rezirod_reduce_fuzz_seeds
	$(TSAN_ENV) ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) \
	  -R '^(ChunkWalk|EntryWalk|ThreadedWalk|ThreadedImport|ThreadedReduce|Cli|Fuzz)[./]|^ImportCli/ImportThreadCount[.]'

# The seeds come from the test support, built with the ordinary compiler.
# `make fuzz FUZZ_SECONDS=600` for a longer run of each.
fuzz:
	tools/install-deps.sh test fuzz
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target rezirod_fuzz_seeds rezirod_image_fuzz_seeds \
	  rezirod_reduce_fuzz_seeds
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DREZIROD_FUZZ=ON -DREZIROD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds
	$(BUILD)/fuzz/rezirod_fuzz_seeds $(FUZZ_BUILD)/seeds/walk $(FUZZ_BUILD)/seeds/layout
	cp fuzz/regressions/walk/* $(FUZZ_BUILD)/seeds/walk/
	cp fuzz/regressions/layout/* $(FUZZ_BUILD)/seeds/layout/
	$(BUILD)/fuzz/rezirod_image_fuzz_seeds $(FUZZ_BUILD)/seeds/image $(FUZZ_BUILD)/seeds/colour
	cp fuzz/regressions/image/* $(FUZZ_BUILD)/seeds/image/
	cp fuzz/regressions/colour/* $(FUZZ_BUILD)/seeds/colour/
	$(BUILD)/fuzz/rezirod_reduce_fuzz_seeds $(FUZZ_BUILD)/seeds/reduce
	cp fuzz/regressions/reduce/* $(FUZZ_BUILD)/seeds/reduce/
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_layout_fuzzer $(FUZZ_BUILD)/seeds/layout \
	  $(FUZZ_BUILD)/run-layout $(FUZZ_SECONDS) $(FUZZ_SEED) -max_len=4096
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_walk_fuzzer $(FUZZ_BUILD)/seeds/walk \
	  $(FUZZ_BUILD)/run-walk $(FUZZ_SECONDS) $(FUZZ_SEED)
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_image_fuzzer $(FUZZ_BUILD)/seeds/image \
	  $(FUZZ_BUILD)/run-image $(FUZZ_SECONDS) $(FUZZ_SEED) -max_len=$(IMAGE_FUZZ_MAX_LEN)
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_colour_fuzzer $(FUZZ_BUILD)/seeds/colour \
	  $(FUZZ_BUILD)/run-colour $(FUZZ_SECONDS) $(FUZZ_SEED) -max_len=$(COLOUR_FUZZ_MAX_LEN)
	fuzz/run-fuzzer.sh $(FUZZ_BUILD)/fuzz/rezirod_reduce_fuzzer $(FUZZ_BUILD)/seeds/reduce \
	  $(FUZZ_BUILD)/run-reduce $(FUZZ_SECONDS) $(FUZZ_SEED) -max_len=$(REDUCE_FUZZ_MAX_LEN)

windows:
	tools/install-deps.sh windows
	cmake -S . -B $(WINBUILD)/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
	cmake --build $(WINBUILD)/win32 -j $(JOBS)
	cmake -S . -B $(WINBUILD)/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINBUILD)/win64 -j $(JOBS)

# The end-to-end suite is a program of this machine that runs the .exe.
test-windows: windows
	tools/install-deps.sh test wine
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target rezirod_e2e_tests rezirod_import_e2e_tests \
	  rezirod_png_check_tests
	tools/test-windows.sh $(BUILD) $(WINBUILD)

# The benchmarks, one after the other: the conversion of one texture against
# a 1 MiB memcpy, the tool against a write-only baseline (bench/e2e), then
# the importer against a read-and-write baseline (bench/import_driver.cpp),
# the importer on its threads against one (the same program, --threads),
# then its colour reductions against pngquant (bench/reduce_driver.cpp).
.PHONY: bench
bench:
	tools/install-deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZIROD_TESTS=ON -DREZIROD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/rezirod_bench
	BUILD=$(BUILD) bench/e2e
	$(BUILD)/bench/rezirod_import_bench $(BUILD)/rezirod $(BUILD)/rezirod-import $(BUILD)/import-work
	$(BUILD)/bench/rezirod_import_bench --threads $(BUILD)/rezirod $(BUILD)/rezirod-import \
	  $(BUILD)/import-threads-work
	$(BUILD)/bench/rezirod_reduce_bench $(BUILD)/rezirod $(BUILD)/rezirod-import $(BUILD)/reduce-work

clean:
	rm -rf $(BUILD) $(WINBUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WEBBUILD) demo
