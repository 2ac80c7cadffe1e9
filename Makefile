# The README's commands. Each installs what is missing first (scripts/install-deps).
#   make run    build and start the application
#   make test   build everything and run every test, then print each stage's wall time
#   make build  build everything, tests included, without running them
#   make bench  build and run the benchmarks
#   make lint   check the C++ layout and run clang-tidy, then the page's linters
#   make format lay out all C++ files as .clang-format says
#   make install   build and install the application under PREFIX (default /usr/local), staged
#                  under DESTDIR when given
#   make package   build the Debian package build/brindlemar_<version>_amd64.deb
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
FUZZ_SECONDS ?= 30

.PHONY: all deps build configure-release build-release configure-asan build-asan configure-tidy build-fuzz test test-cpp test-fuzz test-web test-web-unit \
  test-fuzz-and-web-unit \
  lint lint-cpp lint-format lint-tidy lint-web format run bench clean install package

all: build

deps:
	@scripts/install-deps

# Line tables only (-g1): enough for every backtrace and sanitizer report with files and lines,
# and a quarter less compile time than full debug information. `make DEBUG_INFO=-g build` in
# fresh trees gives debuggers the variables too.
DEBUG_INFO ?= -g1
# The release tree also takes the distribution's hardening flags (cmake/hardening.cmake).
configure-release: deps
	@[ -f build/build.ninja ] || cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEMAR_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $(DEBUG_INFO) -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 $(DEBUG_INFO) -DNDEBUG"

build-release: configure-release
	@cmake --build build -j $(JOBS)

# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer serves both the C++ tests
# and the fuzzer. A tree configured by an older Makefile (g++, no fuzzer) is configured afresh.
ASAN_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMAR_SANITIZE=ON -DBRINDLEMAR_FUZZ=ON -DBRINDLEMAR_WINDOW=OFF \
  -DBRINDLEMAR_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=$(DEBUG_INFO) -DCMAKE_C_FLAGS_DEBUG=$(DEBUG_INFO)
configure-asan: deps
	@grep -qs '^BRINDLEMAR_FUZZ:BOOL=ON' build-asan/CMakeCache.txt || rm -rf build-asan
	@[ -f build-asan/build.ninja ] || CC=clang-16 CXX=clang++-16 cmake -S . -B build-asan $(CMAKE_GEN) $(ASAN_FLAGS)

build-asan: configure-asan
	@cmake --build build-asan -j $(JOBS)

# clang-tidy's tree: configured, never built. It reads one compile command per source file, which
# the unity builds of the other two trees no longer have (their files are compiled in batches), so
# this tree is configured file by file: the sanitizer tree's clang flags, with the window program
# added so the GTK layer and the program entries are read with clang's own commands too.
TIDY_FLAGS = $(filter-out -DBRINDLEMAR_WINDOW=OFF,$(ASAN_FLAGS)) -DBRINDLEMAR_WINDOW=ON -DCMAKE_UNITY_BUILD:BOOL=OFF
configure-tidy: deps
	@grep -qs '^CMAKE_UNITY_BUILD:BOOL=OFF' build-tidy/CMakeCache.txt || rm -rf build-tidy
	@[ -f build-tidy/build.ninja ] || CC=clang-16 CXX=clang++-16 cmake -S . -B build-tidy $(CMAKE_GEN) $(TIDY_FLAGS) >/dev/null
	@# The tree is never built, so nothing else re-reads its source globs: a file added since it
	@# was configured would have no compile command.
	@ninja -C build-tidy build.ninja >/dev/null

# The fuzzer lives in the sanitizer tree.
build-fuzz: build-asan

build: build-release build-asan

# A fresh tree has no record of how long each test takes, so ctest would start the longest ones
# wherever they stand in the list and end on them alone; the record below starts them first.
# ctest keeps its own record from then on.
CTEST_COSTS = build-asan/Testing/Temporary/CTestCostData.txt
# One test more than cores: a few tests spend most of their time waiting (on another program's
# write lock, for the busy timeout to run out), and a core should not sit idle behind them.
test-cpp: build-asan build-release
	@[ -f $(CTEST_COSTS) ] || { mkdir -p $(dir $(CTEST_COSTS)) && cp tests/ctest-cost-data.txt $(CTEST_COSTS); }
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $$(( $(JOBS) + 1 ))

test-fuzz: build-fuzz
	@scripts/run-fuzz $(FUZZ_SECONDS)

test-web: build-release
	@[ ! -x scripts/run-web-tests ] || scripts/run-web-tests

# The page's pure functions and hooks, without a window.
test-web-unit: deps
	@npm --prefix web run --silent test

# ESLint and Prettier's check over the page's sources; any finding fails.
.PHONY: lint-web
lint-web: deps
	@npm --prefix web run --silent lint

# The C++ files the formatter lays out and checks.
CPP_FILES = find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0
CLANG_FORMAT = clang-format-16

format: deps
	@$(CPP_FILES) | xargs -0 $(CLANG_FORMAT) -i

lint-format: deps
	@$(CPP_FILES) | xargs -0 -P $(JOBS) -n 16 $(CLANG_FORMAT) --dry-run -Werror

# clang-tidy reads the compile commands of its own configured tree (see configure-tidy). Its own
# clang 22 copies of the tree's precompiled headers are built by scripts/run-clang-tidy: a clang 16
# one would be of no use to it, and the tree is never built.
lint-tidy: configure-tidy
	@scripts/run-clang-tidy build-tidy $(JOBS)

lint-cpp: lint-format lint-tidy

# The three linters side by side: the page's (one process each) and the layout check fill the
# cores clang-tidy leaves idle while its header is built and as its last files finish.
lint: deps
	@$(MAKE) --no-print-directory -j 3 --output-sync=target JOBS=$(JOBS) lint-format lint-tidy lint-web

# The fuzzer runs on one core for a set time, so the page's unit tests take the others meanwhile.
test-fuzz-and-web-unit:
	@$(MAKE) --no-print-directory -j 2 --output-sync=target JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) test-fuzz test-web-unit

# Every stage in turn; the wall time of each is printed at the end, also when one fails.
TEST_STAGES = install:deps lint:lint release-build:build-release sanitizer-build:build-asan cpp-tests:test-cpp \
  fuzzing-and-page-unit-tests:test-fuzz-and-web-unit window-tests:test-web
test:
	@scripts/run-stages "$(MAKE) --no-print-directory JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS)" $(TEST_STAGES)

run: build-release
	@[ -x build/brindlemar ] && exec build/brindlemar || exec build/brindlemar-host --data-dir "$${XDG_DATA_HOME:-$$HOME/.local/share}/org.brindlemar.Brindlemar"

# The start-up case needs a display: a virtual one when there is none. The page's cases
# (bench/page) drive the window through WebKitWebDriver, each program on a display of its own.
bench: build-release
	@status=0; \
	if [ -z "$${DISPLAY:-}" ]; then xvfb-run -a build/brindlemar-bench || status=1; else build/brindlemar-bench || status=1; fi; \
	node bench/page/page_bench.mjs || status=1; \
	exit $$status

# The install rules of the release tree (cmake/desktop.cmake); PREFIX and DESTDIR as GNU programs
# take them.
PREFIX ?= /usr/local
install: build-release
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

package: build-release
	@cd build && cpack --config CPackConfig.cmake

clean:
	rm -rf build build-asan build-tidy build-fuzz
