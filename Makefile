# SPDX-License-Identifier: MIT
# The two commands: `make run` and `make test`. Both install what is missing first.
#
#   make run    the program and its window module only, in build/ (no tests, benchmarks, fuzzers)
#   make build  build/ with the tests (not the screenshot program), warnings as errors (what
#               `make test` runs)
#   make test   make build, ctest, the formatting check, the core tests under the sanitizers
#   make bench  the benchmarks, in build-bench/ (the only build that needs libbenchmark-dev)
#   make bench-window  the window against a headless batch and a minimal Qt window (Xvfb)
#   make bench-throughput  the throughput goals against their floors and peers (bench/RESULTS.md)
#   make bench-metadata  the cost of keeping tags and markers on a 60-minute file (bench/RESULTS.md)
#   make bench-formats  the speed and memory goals of the sample formats (bench/RESULTS.md)
#   make bench-undo  what keeping undo costs the edits, against undo off (bench/RESULTS.md)
#   make bench-loudness  the loudness measurement against loudgain and ffmpeg (bench/RESULTS.md)
#   make bench-analog  analog silence against digital silence on a 60-minute -N -C (bench/RESULTS.md)
#   make fuzz   the fuzz targets, with clang, in build-fuzz/
#   make package  the Debian package, in build-package/, checked by lintian
#
# Each build folder is configured once; after that its ninja files re-run CMake themselves when
# a CMakeLists.txt changes. The package check runs every time but never forces a configure.
BUILD ?= build
SAN_BUILD ?= build-san
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
ARGS ?=
JOBS ?= $(shell nproc)
SOURCES = $$(git ls-files '*.cpp' '*.h')

.PHONY: deps deps-test build run test test-san format-check bench bench-window bench-throughput \
  bench-metadata bench-formats bench-loudness bench-analog fuzz package format clean

deps:
	@scripts/install-deps

deps-test:
	@scripts/install-deps --test

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF

# Turns the tests and -Werror on in build/, once.
$(BUILD)/.test-config: | deps-test $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DQUORVEL_TESTS=ON -DQUORVEL_WERROR=ON
	@touch $@

build: $(BUILD)/.test-config | deps-test
	cmake --build $(BUILD) -j $(JOBS)

# Starts the window; ARGS passes a batch command line, run in this folder (so give the files'
# paths: ARGS="-N -C $HOME/Music/*.wav").
run: $(BUILD)/build.ninja | deps
	cmake --build $(BUILD) -j $(JOBS) --target quorvel quorvel_gui
	@if [ -z "$(ARGS)" ] && [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: built $(BUILD)/quorvel, but there is no display (DISPLAY, WAYLAND_DISPLAY" \
	    "and QT_QPA_PLATFORM are unset), so no window can open."; \
	  echo 'Clean files without a window with ARGS, for example ARGS="--dry-run -N -C' \
	    '$$HOME/Music/*.wav" make run (what -N -C would do there; without --dry-run it does it).'; \
	  echo "Paths start in $(CURDIR); $(BUILD)/quorvel --help lists the options."; \
	else \
	  $(BUILD)/quorvel $(ARGS) || { status=$$?; echo "make run: quorvel ended with exit status $$status" \
	    "(see quorvel --help)"; exit $$status; }; \
	fi

# ctest, then the tests that were skipped and why (the test programs write them to
# QUORVEL_SKIP_LOG; ctest shows a program's output only when it fails).
define run-ctest
	@rm -f $(1)/skipped-tests.txt
	@cd $(1) && QUORVEL_SKIP_LOG=$(abspath $(1))/skipped-tests.txt ctest --output-on-failure \
	  -j $(JOBS) $(2); status=$$?; \
	if [ -s skipped-tests.txt ]; then \
	  echo "Skipped in $(1)/ ($$(wc -l < skipped-tests.txt)), and why:"; \
	  sort -u skipped-tests.txt | sed 's/^/  /'; \
	fi; exit $$status
endef

test: build
	$(call run-ctest,$(BUILD))
	@$(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory test-san

format-check: | deps-test
	clang-format --dry-run --Werror $(SOURCES)

# The core tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
$(SAN_BUILD)/build.ninja: | deps-test
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON \
	  -DQUORVEL_GUI=OFF -DQUORVEL_TESTS=ON -DQUORVEL_WERROR=ON

test-san: $(SAN_BUILD)/build.ninja | deps-test
	cmake --build $(SAN_BUILD) -j $(JOBS)
	$(call run-ctest,$(SAN_BUILD),-L core)

# Side-by-side timings against other tools; writes bench/RESULTS.md.
$(BENCH_BUILD)/build.ninja: | deps
	scripts/install-deps --extra libbenchmark-dev
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF \
	  -DQUORVEL_BENCH=ON

bench: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev sox normalize-audio time
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/compare $(BENCH_BUILD)

# The window against a headless batch and a minimal Qt window, under Xvfb; into bench/RESULTS.md.
bench-window: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev xvfb
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/window_compare $(BENCH_BUILD)

# The throughput goals, each against its floor or peer in alternating rounds: a 60-minute file
# (in BENCH_BUILD, on the disk), a batch of 1000 files (in /dev/shm), the window's start-up
# (Xvfb); into bench/RESULTS.md. ARGS passes options, e.g. ARGS="--big-dir /tmp --rounds 9".
bench-throughput: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev strace xvfb
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/throughput_compare $(BENCH_BUILD) $(ARGS)

# Analog silence (frame by frame and by RMS) against digital silence on a 60-minute -N -C; into
# bench/RESULTS.md. ARGS passes options, e.g. ARGS="--rounds 9".
bench-analog: $(BENCH_BUILD)/build.ninja | deps
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/analog_compare $(BENCH_BUILD) $(ARGS)

# Moving 1 MiB of tags after the audio of a 60-minute file against cutting it off; into
# bench/RESULTS.md. ARGS passes options, e.g. ARGS="--dir /tmp --rounds 9".
bench-metadata: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev time
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvel quorvel_wavgen
	bench/metadata_compare $(BENCH_BUILD) $(ARGS)

# 24-bit, float and 32-bit -N -C against the 16-bit pass and sox, and the trim of 5 GiB sparse
# RF64 files; into bench/RESULTS.md. ARGS passes options, e.g. ARGS="--dir /work/tmp --rounds 7".
bench-formats: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev sox time
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvel quorvel_wavgen
	bench/format_compare $(BENCH_BUILD) $(ARGS)

# -N -C and trims of long files and a batch of 1 000 short ones with undo on and off; into
# bench/RESULTS.md. ARGS passes options, e.g. ARGS="--rounds 3 --files 200".
bench-undo: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvel quorvel_wavgen
	bench/undo_compare $(BENCH_BUILD) $(ARGS)

# A 60-minute file measured and normalized by loudness against loudgain + sox gain and ffmpeg's
# ebur128 and two-pass loudnorm; into bench/RESULTS.md. ARGS passes options, e.g. ARGS="--rounds 5".
bench-loudness: $(BENCH_BUILD)/build.ninja | deps
	scripts/install-deps --extra libbenchmark-dev loudgain sox ffmpeg
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvel quorvel_loudness quorvel_wavgen
	bench/loudness_compare $(BENCH_BUILD) $(ARGS)

# Runs each fuzz target for FUZZ_SECONDS (default 60) with clang's libFuzzer.
FUZZ_SECONDS ?= 60
fuzz: deps
	scripts/install-deps --extra clang libclang-rt-14-dev
	fuzz/run $(FUZZ_SECONDS)

package: | deps
	scripts/install-deps --extra dpkg-dev lintian
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --no-cfg --fail-on error,warning $(PACKAGE_BUILD)/quorvel_*.deb

format:
	clang-format -i $(SOURCES)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) build-fuzz
