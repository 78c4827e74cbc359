# The two commands of a fresh machine: `make run` and `make check`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
PREFIX   ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all deps build run check test bench install clean

all: build

deps:
	@bash scripts/setup-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/varkel ]; then $(BUILD)/bin/varkel; else $(BUILD)/bin/zvdconv --help; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check: test

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; "$$b"; done

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
