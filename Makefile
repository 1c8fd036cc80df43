# Two commands on a fresh Debian 12 machine: `make run` and `make test`.
# Everything else is a detail of those two.

JOBS      ?= $(shell nproc)
ARGS      ?=
FUZZ_SECONDS ?= 20
# Warnings are errors in every build made here (and so in CI).
CMAKE     := cmake -G Ninja -Wno-dev -DVELMORA_WERROR=ON

.PHONY: run test test-loaded build bench fuzz deps test-deps tsan clean

deps:
	@bash tools/install-deps

test-deps:
	@bash tools/install-deps --test

# Release build of the host, started with the user's own store and settings.
build/release/build.ninja: | deps
	$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF

# The README's other programs (velclient, the stand-in phone; velmora-demo
# and velkit-themes, the phone side's tools) are built beside the host.
run: deps build/release/build.ninja
	cmake --build build/release --target VelmoraHost velclient velmora-demo velkit-themes -j $(JOBS)
	./build/release/host/VelmoraHost $(ARGS)

# The test build: Debug with AddressSanitizer and UndefinedBehaviorSanitizer.
# The benchmarks are compiled there too and each runs once at its least
# length (a smoke run, no figures judged), so they keep working.
# Line tables are all a sanitizer's report needs; full debug information
# would take several more gigabytes of a CI machine's disk.
build/test/build.ninja: | test-deps
	$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=ON

build: test-deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

test: build
	python3 tools/check-layers --build build/test
	bash tools/test-desktop ctest --test-dir build/test --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz

# The suite beside one busy loop per core, as a shared CI machine or a
# 2-core one runs it: a verdict must not change. For developers before
# they land a change; CI never runs it.
test-loaded: build
	bash tools/with-cpu-hogs bash tools/test-desktop ctest --test-dir build/test --output-on-failure -j $(JOBS)

# Each fuzz target for a bounded time; crashes found earlier are replayed
# from fuzz/regressions first.
build/fuzz/build.ninja: | test-deps
	CC=clang CXX=clang++ $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON

fuzz: test-deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS)
	bash tools/run-fuzzers build/fuzz/fuzz $(FUZZ_SECONDS)

# The whole suite under ThreadSanitizer (`make tsan`), or the tests whose
# names match FILTER (`make tsan FILTER='*Concurrent*'`). Its suppressions
# name only libraries built without it; its tests get longer time-outs.
FILTER ?=
tsan: test-deps
	$(CMAKE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp second_deadlock_stack=1" bash tools/test-desktop ctest --test-dir build/tsan --output-on-failure -j $(JOBS) $(if $(FILTER),-R '$(subst *,.*,$(FILTER))')

# The revision `make bench` measures the current tree beside: main's head
# before the engine became a phone session of parts. `make bench BASE=<rev>`
# measures beside another; `make bench BASE=` measures the current tree alone.
BASE ?= 8d45ef9
# How often the figures of tools/bench-figures run on each side, in turns.
ROUNDS ?= 3
# A compiler cache, where there is one, makes the baseline's build cheap.
CCACHE := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Every benchmark runs to its end; one that fails is named at the end and
# the others still run. Then the figures a change is judged by run again,
# in turns with the baseline's (built into build/bench-base), and one table
# shows them before and after; a figure of this tree that breaks the bound it
# must keep in every run is named at the end too.
bench: test-deps
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON $(CCACHE)
	cmake --build build/bench -j $(JOBS)
	@beside=; \
	if [ -n "$(BASE)" ]; then \
	  bash tools/build-bench-base "$(BASE)" build/bench-base $(JOBS); built=$$?; \
	  if [ $$built -ne 3 ]; then beside="--beside build/bench-base/src/build/bench/bench"; fi; \
	fi; \
	bash tools/run-benchmarks --rounds $(ROUNDS) $$beside build/bench/bench

clean:
	rm -rf build
