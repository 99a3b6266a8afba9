# The two commands of the README: `make demo` (the main job) and `make test`.
BUILD_DIR ?= build

# What the plug-ins and the demo need: no test programs.
PLUGIN_TARGETS = Velbrook_VST3 Velbrook_LV2 Velbrook_Standalone VelbrookWebViewInBundles velbrook-render velbrook-analyse

.PHONY: all deps bench-deps configure build plugins test torture install demo bench screenshots format format-check clean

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

# The hosts' torture test at length, with a fresh seed each run (VELBROOK_TORTURE_SEED=N repeats one).
TORTURE_SECONDS ?= 5
torture: build
	@VELBROOK_TORTURE_SECONDS=$(TORTURE_SECONDS) \
	    $(BUILD_DIR)/tests/hosts/velbrook-host-tests_artefacts/RelWithDebInfo/velbrook-host-tests --gtest_filter='*Torture*'

install: plugins
	@tools/install-user.sh $(BUILD_DIR)

demo: install
	@tools/render-demo.sh $(BUILD_DIR) out/demo

bench: bench-deps build
	@tools/run-benchmarks.sh $(BUILD_DIR)

# The real editor in its real web view on a virtual display, in each mode and theme.
screenshots: build
	@xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24" $(BUILD_DIR)/bin/velbrook-onscreen screenshots docs/images 2>/dev/null

# The house style (.clang-format) in every C++ file: `make format` applies it, CI checks it.
CXX_SOURCES = git ls-files -z '*.cpp' '*.h'
format: deps
	@$(CXX_SOURCES) | xargs -0 clang-format-14 -i

format-check: deps
	@$(CXX_SOURCES) | xargs -0 clang-format-14 --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) out
