# The two commands of the README: `make demo` (the main job) and `make test`.
BUILD_DIR ?= build
HOST_TESTS = tests/hosts/velbrook-host-tests_artefacts/RelWithDebInfo/velbrook-host-tests

# What the plug-ins and the demo need: no test programs.
PLUGIN_TARGETS = Velbrook_VST3 Velbrook_LV2 Velbrook_Standalone VelbrookWebViewInBundles velbrook-render velbrook-analyse

.PHONY: all deps bench-deps configure build plugins test validate torture sanitize tsan fuzz fuzz-smoke install demo bench bench-editor screenshots format format-check clean

all: build

deps:
	@tools/install-deps.sh

# The side-by-side benchmark's host library and the plug-in it is measured against.
bench-deps:
	@tools/install-deps.sh --bench

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD_DIR)

plugins: configure
	@cmake --build $(BUILD_DIR) --target $(PLUGIN_TARGETS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

# The built VST3 and LV2 through pluginval at strictness 10, when ../shared/tools/pluginval is here.
PLUGINVAL ?= ../shared/tools/pluginval/pluginval
validate: plugins
	@tools/validate-plugins.sh $(BUILD_DIR) $(PLUGINVAL)

# Runs a command on a virtual display of its own, for the tests and tools that open windows.
ON_VIRTUAL_DISPLAY = xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24"

# The hosts' torture test at length, with a fresh seed each run (VELBROOK_TORTURE_SEED=N repeats one).
TORTURE_SECONDS ?= 5
torture: build
	@VELBROOK_TORTURE_SECONDS=$(TORTURE_SECONDS) $(BUILD_DIR)/$(HOST_TESTS) --gtest_filter='*Torture*'

# The unit tests and the hosts' tests with AddressSanitizer and UndefinedBehaviourSanitizer, in a
# build folder of their own. Run it before every change to the engine, the state or the bridge. The
# idle-cost check is left out: it measures CPU time, which the sanitizers multiply.
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELBROOK_SANITIZE=address,undefined > /dev/null
	@cmake --build build-asan --target velbrook-tests velbrook-host-tests VelbrookWebViewInBundles
	@$(SANITIZER_OPTIONS) $(ON_VIRTUAL_DISPLAY) build-asan/tests/velbrook-tests
	@$(SANITIZER_OPTIONS) $(ON_VIRTUAL_DISPLAY) build-asan/$(HOST_TESTS) --gtest_filter=-ClosedEditor.*

# The tests where threads meet (the audio thread beside the message thread, the state replaced
# while audio runs, two instances at once, the helper's connection and the embedding of its window,
# the editor opened by a host while audio runs) with ThreadSanitizer.
THREADED_TESTS = WebBridge.*:PageView.*:ParameterRelays.*:Editor.*:NativeFunctions.*:Processor.Destroyed*
TSAN_RUN = TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/threads.supp:halt_on_error=1:history_size=7
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELBROOK_SANITIZE=thread > /dev/null
	@cmake --build build-tsan --target velbrook-tests velbrook-host-tests VelbrookWebViewInBundles
	@$(TSAN_RUN) $(ON_VIRTUAL_DISPLAY) build-tsan/tests/velbrook-tests --gtest_filter='$(THREADED_TESTS)'
	@$(TSAN_RUN) build-tsan/$(HOST_TESTS) --gtest_filter='*TortureFormat.*'
	@$(TSAN_RUN) $(ON_VIRTUAL_DISPLAY) build-tsan/$(HOST_TESTS) --gtest_filter='*HostedEditor*'

# libFuzzer on every reader of outside input, in a clang build of its own with the address and
# undefined-behaviour sanitizers: FUZZ_SECONDS per target; what the runs find stays in FUZZ_DIR.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= $(HOME)/.cache/velbrook-fuzz
FUZZ_SEED ?=
FUZZ_RUNS ?=
FUZZ_SMOKE_RUNS ?= 300
FUZZ_TARGETS ?= state-blob preset-document favourites settings native-functions editor-lines helper-lines
# -O1 with line tables only: the framework compiles in half the time, and reports still name lines;
# NDEBUG as in the plug-in that ships.
FUZZ_FLAGS = -O1 -gline-tables-only -DNDEBUG -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
    -fno-omit-frame-pointer
fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
	    -DVELBROOK_FUZZ=ON -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" > /dev/null
	@cmake --build $(FUZZ_BUILD_DIR) --target velbrook-fuzz-targets
	@FUZZ_SEED=$(FUZZ_SEED) FUZZ_RUNS=$(FUZZ_RUNS) \
	    tools/run-fuzzers.sh $(FUZZ_BUILD_DIR)/fuzz $(FUZZ_SECONDS) $(FUZZ_DIR) $(FUZZ_TARGETS)

# CI's short pass: each target from the repository's corpus alone, with a fixed seed and a fixed
# number of inputs (so a finding repeats anywhere), at most FUZZ_SECONDS each.
fuzz-smoke:
	@rm -rf $(FUZZ_BUILD_DIR)/smoke
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30 FUZZ_SEED=1 FUZZ_RUNS=$(FUZZ_SMOKE_RUNS) \
	    FUZZ_DIR=$(CURDIR)/$(FUZZ_BUILD_DIR)/smoke

install: plugins
	@tools/install-user.sh $(BUILD_DIR)

demo: install
	@tools/render-demo.sh $(BUILD_DIR) out/demo

bench: bench-deps build
	@tools/run-benchmarks.sh $(BUILD_DIR)

# What the open editor costs the user beside its peers' editors, in jalv with JACK's dummy backend on
# a virtual display, the demo looping into each; then the first paint and reopening. About 17 minutes.
BENCH_EDITOR_OPTIONS ?=
bench-editor: bench-deps build
	@tools/bench-editor.py $(BUILD_DIR) $(BENCH_EDITOR_OPTIONS)

# The real editor in its real web view on a virtual display, in each mode and theme.
screenshots: build
	@$(ON_VIRTUAL_DISPLAY) $(BUILD_DIR)/bin/velbrook-onscreen screenshots docs/images 2>/dev/null

# The house style (.clang-format) in every C++ file: `make format` applies it, CI checks it.
CXX_SOURCES = git ls-files -z '*.cpp' '*.h'
format: deps
	@$(CXX_SOURCES) | xargs -0 clang-format-14 -i

format-check: deps
	@$(CXX_SOURCES) | xargs -0 clang-format-14 --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan out
