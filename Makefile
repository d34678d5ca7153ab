# Korvo: the two set-up commands are `make play` and `make test` (see README.md).
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_JOBS ?= $(JOBS)
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
# The Makefile's build: unity batches, and line tables with function names for debug
# information (backtraces keep file:line; a debugging session builds its own tree with -g).
CMAKE_ARGS ?= -DKORVO_UNITY=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

.PHONY: all build configure deps play test bench fuzz soak soak-flood install clean

all: build

deps:
	@scripts/install-deps

configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS); \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the game and its server: the tests and benchmarks wait for `make test` and `make bench`.
play: deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target korvo korvo-server
	@KORVO_BUILD=$(BUILD) scripts/play

# The suite on the real build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, $(ASAN_BUILD)), then each fuzz target briefly from that
# same sanitized build.
# A test that fails is run once more before the suite fails: a few end-to-end and loopback
# tests follow real packets and processes and can miss their windows on a loaded machine; a
# fault that fails twice still fails the suite, and ctest names every rerun test.
test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(CTEST_JOBS) --timeout 600 --repeat until-pass:2
	@JOBS=$(JOBS) CTEST_JOBS=$(CTEST_JOBS) KORVO_ASAN_BUILD=$(ASAN_BUILD) scripts/test-sanitized
	@KORVO_ASAN_BUILD=$(ASAN_BUILD) JOBS=$(JOBS) scripts/fuzz-short

# The benchmarks are not part of the default build (`make`, `make test`).
bench: deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@scripts/run-benchmarks $(BUILD)

# The three programs in $(PREFIX)/bin and the data in $(PREFIX)/share/korvo/data (DESTDIR
# is honoured for staging).
install: deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target korvo korvo-server korvo-matchmaker
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

fuzz: deps
	@KORVO_ASAN_BUILD=$(ASAN_BUILD) JOBS=$(JOBS) scripts/fuzz-long

# Whole matches in a row: korvo-server and headless bot clients through a lossy UDP relay
# (SOAK_MATCHES matches of SOAK_RULES with SOAK_BOTS bots; crashes, memory after each match,
# disconnects, desyncs).
SOAK_MATCHES ?= 20
SOAK_RULES   ?= match/tests/SoakZone
SOAK_BOTS    ?= 6
soak: deps build
	@KORVO_SOAK_MATCHES=$(SOAK_MATCHES) KORVO_SOAK_RULES=$(SOAK_RULES) KORVO_SOAK_BOTS=$(SOAK_BOTS) \
	  bash tests/e2e/soak_matches.sh $(BUILD)/bin $(CURDIR)/data

# The server's flood tests at length (SOAK_SECONDS each), a real client joining throughout.
SOAK_SECONDS ?= 300
soak-flood: deps build
	@for t in tests/e2e/server_flood_*.sh; do \
	  echo "== $$t ($(SOAK_SECONDS) s)"; \
	  KORVO_FLOOD_SECONDS=$(SOAK_SECONDS) KORVO_JOIN_EVERY=5 bash $$t $(BUILD)/bin $(CURDIR)/data || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
