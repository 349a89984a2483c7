# The newcomer's door: `make run` starts the program, `make test` runs the tests.
# Both install what is missing first (scripts/install-deps) and build into build/.

JOBS ?= $(shell nproc)
CTEST_JOBS ?= 4

.PHONY: deps configure build run test bench test-asan test-tsan screenshot score-picture sung-picture install fuzz-smoke package package-test reliability format-check format lint clean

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
	@build/bin/verse_bench
	@build/bin/stress_accuracy
	@build/bin/verse_window_bench
	@build/bin/cli_speed_bench
	@build/bin/notes_scaling_bench
	@build/bin/export_bench
	@build/bin/export_memory_bench
	@build/bin/score_bench
	@build/bin/sequencer_timing_bench
	@build/bin/sequencer_sections_bench
	@build/bin/saving_bench
	@build/bin/lock_handover_bench
	@scripts/with-pulseaudio build/bin/audio_timing_bench
	@build/bin/heard_timing_bench
	@scripts/with-jack build/bin/jack_midi_timing_bench
	@build/bin/launch_bench
	@build/bin/voice_bench
	@build/bin/score_light_bench
	@build/bin/score_follow_bench

test-asan: deps
	@cmake --preset debug-asan >/dev/null
	@cmake --build --preset debug-asan -j $(JOBS)
	@ctest --test-dir build-asan --output-on-failure -j $(CTEST_JOBS)

# The threaded tests, built with ThreadSanitizer in build-tsan/: the audio output's callback
# thread, the built-in synthesizer's loading and rendering, the JACK ports and their process
# callback, the real-time sequencer, the windows' runs and saves on the real services, the
# window's exports on their own thread (closed or waiting meanwhile), the export's block queue,
# the waits for a file's lock, the verse window's reading thread, the score engraved on
# several threads at once and the sung voice rendering ahead of the mix (in the window too).
# Reports inside third-party libraries are suppressed in tests/tsan.supp.
TSAN_TESTS := AudioThread|SpeakerTone|RealtimeSoundServices|HeardMusic|HeardLastNote|ToneGenerator
TSAN_TESTS := $(TSAN_TESTS)|SynthRenderer|SynthMidiOutput|MachineMidiOutput|RtMidiPortOutput
TSAN_TESTS := $(TSAN_TESTS)|JackPeers|JackFrames|JackStall|OutRealTime|OutWaitPriority|TimingPriority
TSAN_TESTS := $(TSAN_TESTS)|PlaybackWindowTest|CalculatorSound|ServerFaults|ExportAfterSettings|Monkey
TSAN_TESTS := $(TSAN_TESTS)|ParallelRender|ParallelLoudness|ParallelNoteLines|ExportAsHeard|TimedSynthSource
TSAN_TESTS := $(TSAN_TESTS)|BackgroundExport|BlockQueue|FileLock\.AWait|VerseWindowTest
TSAN_TESTS := $(TSAN_TESTS)|EngravingThreads|ScoreWindowTest|ScoreLightTest
TSAN_TESTS := $(TSAN_TESTS)|SungVoiceSource|SungPoem|SungVoiceTimeline|HeardSungMelody

# Two at a time: the tests that measure what the sink heard need an audio thread that keeps its
# deadlines, and at the detector's cost more parallel runs starve it.
TSAN_JOBS ?= 2

test-tsan: deps
	@cmake --preset debug-tsan >/dev/null
	@cmake --build --preset debug-tsan -j $(JOBS)
	@ctest --test-dir build-tsan --output-on-failure -j $(TSAN_JOBS) -R '$(TSAN_TESTS)'

screenshot: build
	@scripts/screenshot

# the README's picture of the sample poem's score, engraved by LilyPond from the MusicXML export
score-picture: build
	@scripts/score-picture

# the spectrogram of the sample poem sung by the high voice, drawn by FFmpeg from the export
sung-picture: build
	@scripts/sung-picture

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

# the long reliability runs: a monkey of 35,000 actions at both windows, a real-time 5,000-line
# run, every command of both programs under memory limits of 64 MiB to 1 GiB and 1 to 8 threads
reliability: build
	@scripts/reliability build

# every C++ file as .clang-format says (format: make them so)
format-check: deps
	@scripts/format-check

format: deps
	@scripts/format-check --fix

# clang-tidy, as .clang-tidy says, over every source file of src/ with the build's flags, JOBS
# at a time; fails on any warning. A file checked clean is checked again only when it or a
# header it includes changes.
lint: build
	@scripts/lint -j $(JOBS)

clean:
	@rm -rf build build-asan build-tsan
