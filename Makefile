# make run             builds and launches the standalone app
# make test            builds everything and runs every test
# make test-sanitized  builds the tests again under AddressSanitizer and
#                      UndefinedBehaviorSanitizer (own folder) and runs them
# All install missing Debian packages (and the tests' locales) first.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
ARTEFACTS := $(BUILD_DIR)/processor/Kerpow_artefacts/$(BUILD_TYPE)
STANDALONE := $(ARTEFACTS)/Standalone/Kerpow
VST3_DIR ?= $(HOME)/.vst3
LV2_DIR ?= $(HOME)/.lv2

.PHONY: all setup tools-setup configure build test test-sanitized run install-plugins clean

all: build

setup:
	@tools/setup/install-deps.sh
	@tools/setup/install-locales.sh

# The asset tools' extra packages (training, capture, artwork); not needed to build or test.
tools-setup: setup
	@tools/setup/install-deps.sh tools/setup/packages-tools.txt

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) > $(BUILD_DIR).configure.log 2>&1 \
		|| { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Leaks are not checked: JUCE keeps some singletons until exit on purpose. The options apply
# to the build too, which runs each test executable to list its tests.
SANITIZER_OPTIONS := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

test-sanitized: setup
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERPOW_SANITIZE=ON $(CMAKE_ARGS) > $(SANITIZE_DIR).configure.log 2>&1 \
		|| { cat $(SANITIZE_DIR).configure.log; exit 1; }
	$(SANITIZER_OPTIONS) cmake --build $(SANITIZE_DIR) --target kerpow_tests -j $(JOBS)
	$(SANITIZER_OPTIONS) ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) --target Kerpow_Standalone -j $(JOBS)
	$(STANDALONE)

# Copies the plug-ins into the user's standard plug-in folders.
install-plugins: configure
	cmake --build $(BUILD_DIR) --target Kerpow_VST3 Kerpow_LV2 -j $(JOBS)
	mkdir -p $(VST3_DIR) $(LV2_DIR)
	rm -rf $(VST3_DIR)/Kerpow.vst3 $(LV2_DIR)/Kerpow.lv2
	cp -r $(ARTEFACTS)/VST3/Kerpow.vst3 $(VST3_DIR)/
	cp -r $(ARTEFACTS)/LV2/Kerpow.lv2 $(LV2_DIR)/
	@echo "Installed Kerpow.vst3 into $(VST3_DIR) and Kerpow.lv2 into $(LV2_DIR)"

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log $(SANITIZE_DIR) $(SANITIZE_DIR).configure.log
