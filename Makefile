# make run   installs what is missing, builds the dev preset, and plays the built-in scene
# make test  installs what is missing, builds the dev preset, and runs every test
# make asan  the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# make check both of them, as CI runs them
# make fuzz  runs every fuzzer (FUZZ_TARGETS) for FUZZ_SECONDS each (default 60)
# make package  builds the release preset and the Debian package build/release/quenlow_*.deb

FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= document image effect wave xmesh executable desktop_entry scene_source
JOBS ?= $(shell nproc)
# Lets the compiler cache (when installed) serve every clone and work tree beside this one.
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps dev release asan-build run test asan check fuzz bench package format clean

deps:
	@bash scripts/install-deps.sh

dev: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

asan-build: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# With a display, the player plays the built-in scene on the desktop (add ARGS=--window
# for an ordinary window). Without one, the scene is rendered offscreen to out/preview:
# ten seconds around the change from the first slide (three minutes long) to the second,
# as frames and contact-sheet.png.
# It plays the dev build, which is optimised (a wallpaper runs all day) and is the one
# `make test` builds, so a new checkout builds once for both.
ARGS ?=
run: dev
	@if [ -n "$$DISPLAY" ]; then ./build/dev/src/shell/quenlow $(ARGS); \
	else mkdir -p out && \
	  ./build/dev/src/shell/quenlow --render out/preview --start 175 --seconds 10 --fps 10 --size 960x540 && \
	  echo "no display: preview written to out/preview (see contact-sheet.png)"; fi

test: dev
	@ctest --preset dev -j $(JOBS)

asan: asan-build
	@ctest --preset asan -j $(JOBS)

check: test asan

# FUZZ_RUNS stops each fuzzer after that many inputs as well (-1: only the time counts);
# every fuzzer prints its executions and coverage at the end.
FUZZ_RUNS ?= -1
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@for target in $(FUZZ_TARGETS); do \
		echo "== $$target fuzzer, $(FUZZ_SECONDS) s"; \
		mkdir -p build/fuzz/new-corpus/$$target && \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer-suppressions.txt \
		./build/fuzz/fuzz/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) \
			-malloc_limit_mb=256 -rss_limit_mb=2048 -runs=$(FUZZ_RUNS) -print_final_stats=1 \
			-artifact_prefix=fuzz/corpus/$$target/crash- \
			build/fuzz/new-corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

bench: release
	@for b in build/release/bench/*/*_bench build/release/bench/*/*/*_bench; do echo "== $$b"; $$b; done

# The programs of the release preset (only what gets installed is built), stripped, with the
# data files; dependencies come from dpkg-shlibdeps.
# Install with: sudo apt-get install ./build/release/quenlow_*.deb
package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target quenlow_installed
	@cd build/release && cpack -G DEB
	@ls build/release/quenlow_*.deb

# clang-format 15 or later: .clang-format sets InsertBraces, which 14 (Debian 12's default)
# refuses as an unknown key.
CLANG_FORMAT ?= clang-format-15

format:
	@find src tests tools bench fuzz -name '*.h' -o -name '*.cpp' | xargs $(CLANG_FORMAT) -i

clean:
	@rm -rf build
