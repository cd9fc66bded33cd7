# make run   builds and launches the standalone app
# make test  builds everything and runs every test
# Both install missing Debian packages first and share one build folder.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
STANDALONE := $(BUILD_DIR)/processor/Kerpow_artefacts/$(BUILD_TYPE)/Standalone/Kerpow

.PHONY: all setup configure build test run bench clean

all: build

setup:
	@tools/setup/install-deps.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) > $(BUILD_DIR).configure.log 2>&1 \
		|| { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) --target Kerpow_Standalone -j $(JOBS)
	$(STANDALONE)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
