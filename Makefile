# The two commands of the README: `make demo` (the main job) and `make test`.
BUILD_DIR ?= build

.PHONY: all deps build test torture install demo bench screenshots clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

# The hosts' torture test at length, with a fresh seed each run (VELBROOK_TORTURE_SEED=N repeats one).
TORTURE_SECONDS ?= 5
torture: build
	@VELBROOK_TORTURE_SECONDS=$(TORTURE_SECONDS) \
	    $(BUILD_DIR)/tests/hosts/velbrook-host-tests_artefacts/RelWithDebInfo/velbrook-host-tests --gtest_filter='*Torture*'

install: build
	@tools/install-user.sh $(BUILD_DIR)

demo: install
	@tools/render-demo.sh $(BUILD_DIR) out/demo

bench: build
	@tools/run-benchmarks.sh $(BUILD_DIR)

# The real editor in its real web view on a virtual display, in each mode and theme.
screenshots: build
	@xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24" $(BUILD_DIR)/bin/velbrook-onscreen screenshots docs/images 2>/dev/null

clean:
	rm -rf $(BUILD_DIR) out
