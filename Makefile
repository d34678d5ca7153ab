# Korvo: the two set-up commands are `make play` and `make test` (see README.md).
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_JOBS ?= $(JOBS)

.PHONY: all build configure deps play test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: deps build
	@scripts/play

test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(CTEST_JOBS) --timeout 600
	@scripts/fuzz-short $(BUILD)

bench: deps build
	@scripts/run-benchmarks $(BUILD)

fuzz: deps
	@scripts/fuzz-long

clean:
	rm -rf $(BUILD) build-fuzz
