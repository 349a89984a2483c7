# The newcomer's door: `make run` starts the program, `make test` runs the tests.
# Both install what is missing first (scripts/install-deps) and build into build/.

JOBS ?= $(shell nproc)
CTEST_JOBS ?= 4

.PHONY: deps configure build run test bench test-asan screenshot install fuzz-smoke package package-test reliability format-check format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	@if [ -x build/bin/ruvo ]; then build/bin/ruvo; else build/bin/ruvo-cli --help; fi

test: build
	@ctest --test-dir build --output-on-failure -j $(CTEST_JOBS)

bench: build
	@build/bin/conversion_bench
	@build/bin/export_bench
	@build/bin/export_memory_bench
	@build/bin/sequencer_timing_bench
	@build/bin/sequencer_sections_bench
	@scripts/with-pulseaudio build/bin/audio_timing_bench

test-asan: deps
	@cmake --preset debug-asan >/dev/null
	@cmake --build --preset debug-asan -j $(JOBS)
	@ctest --test-dir build-asan --output-on-failure -j $(CTEST_JOBS)

screenshot: build
	@scripts/screenshot

install: build
	@cmake --install build

# libFuzzer targets built with clang and the sanitizers in build-fuzz/, 30 s each
fuzz-smoke: deps
	@scripts/fuzz 30

package: build
	@cmake --build --preset default --target package

# slow: makes a clean Debian 12 root with debootstrap and installs the package in it
package-test: deps
	@scripts/package-test

# the long reliability runs: a 60 s monkey at both windows, a real-time 5,000-line run
reliability: build
	@scripts/reliability build

# every C++ file as .clang-format says (format: make them so)
format-check: deps
	@scripts/format-check

format: deps
	@scripts/format-check --fix

clean:
	@rm -rf build build-asan
