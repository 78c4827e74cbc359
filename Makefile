# The two commands of a fresh machine: `make run` and `make check`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
PREFIX   ?= /usr/local
CMAKE_FLAGS ?=
# Warnings fail the builds of make check; a user's build with a newer
# compiler only prints them.
WERROR ?= OFF

.PHONY: all deps build run check test sanitize sanitize-build bench fuzz fuzz-build fuzz-smoke install clean

# Under a parallel make (make check runs its builds side by side) the
# compilers take their share of make's job pool; alone, JOBS of their own.
BUILD_JOBS = $(if $(findstring jobserver,$(MAKEFLAGS)),,-j $(JOBS))

all: build

deps:
	@bash scripts/setup-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	@cmake -S . -B $(BUILD) -DVARKEL_WERROR=$(WERROR) > /dev/null
	+cmake --build $(BUILD) $(BUILD_JOBS)

# varkel starts in the demo folder of the build tree, among the voice files
# the build made there (without espeak-ng, in an empty one).
run: build
	@mkdir -p $(BUILD)/demo && cd $(BUILD)/demo && exec $(abspath $(BUILD))/bin/varkel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The sanitizer build runs the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# Reports go to files as well as failing the program, so that one from a
# program in tmux or one whose output a test reads is not lost; the test run
# clears the folder first and fails at its end when a report is in it.
ASAN_BUILD ?= build-asan
SAN_REPORTS = $(CURDIR)/$(ASAN_BUILD)/sanitizer-reports
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:log_path=$(SAN_REPORTS)/asan \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(SAN_REPORTS)/ubsan \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0

# make check: the plain, the sanitizer and the fuzz build side by side in
# one pool of JOBS compiler jobs, then their test runs side by side: the
# tests, the tests under the sanitizers and a short run of every fuzz target
# (FUZZ_SMOKE_SECONDS each). Each one's output comes in one piece.
check: deps
	$(MAKE) -j$(JOBS) -Otarget --no-print-directory WERROR=ON build sanitize-build fuzz-build
	$(MAKE) -j3 -Otarget --no-print-directory WERROR=ON test sanitize fuzz-smoke

sanitize: sanitize-build
	cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

sanitize-build: deps
	cmake -S . -B $(ASAN_BUILD) -DVARKEL_SANITIZE=ON -DVARKEL_BENCHMARKS=OFF -DVARKEL_WERROR=$(WERROR) $(CMAKE_FLAGS)
	+cmake --build $(ASAN_BUILD) $(BUILD_JOBS)

# Fuzz targets in a clang build of their own; each runs FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
FUZZ_SAN = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

fuzz: fuzz-build
	bash fuzz/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVARKEL_FUZZ=ON -DVARKEL_BENCHMARKS=OFF -DVARKEL_WERROR=$(WERROR) \
	  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link $(FUZZ_SAN)" \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $(FUZZ_SAN)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" $(CMAKE_FLAGS)
	+cmake --build $(FUZZ_BUILD) $(BUILD_JOBS) --target fuzz_all

FUZZ_SMOKE_SECONDS ?= 5
fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS) FUZZ_PARALLEL=3 WERROR=$(WERROR)

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; "$$b"; done

# Stripped programs: the line tables of the build are for debugging here,
# not for an installed suite. INSTALL_STRIP= installs them as built.
INSTALL_STRIP ?= --strip
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) $(INSTALL_STRIP)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
