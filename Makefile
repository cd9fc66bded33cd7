# make run             builds and launches the standalone app
# make test            builds everything and runs every test
# make test-sanitized  builds the tests again under AddressSanitizer and
#                      UndefinedBehaviorSanitizer (own folder) and runs them
# make windows         cross-builds kerpow-cli.exe, Kerpow.exe and Kerpow.vst3 for Windows x64
#                      into build-windows/
# make test-windows    runs the Windows test programs under Wine and compares kerpow-cli's
#                      output on Windows with the Linux build's
# make windows-dist    writes dist/Kerpow-<version>-windows-x64.zip
# make format          lays the C++ sources out in the house style (.clang-format)
# All install missing Debian packages (and the tests' locales) first; the Windows targets also
# build the static Windows libraries once, into build-windows/deps.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
ARTEFACTS := $(BUILD_DIR)/processor/Kerpow_artefacts/$(BUILD_TYPE)
STANDALONE := $(ARTEFACTS)/Standalone/Kerpow
VST3_DIR ?= $(HOME)/.vst3
LV2_DIR ?= $(HOME)/.lv2

WINDOWS_DIR ?= build-windows
WINDOWS_DEPS ?= $(WINDOWS_DIR)/deps
DIST_DIR ?= dist

.PHONY: all setup tools-setup configure build test test-sanitized run install-plugins clean \
	windows-setup windows-configure windows test-windows windows-dist format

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

# The cross build names the build machine's JUCE and Eigen CMake packages itself: its search
# looks only in the Windows folders. JUCE's helper programs run on the build machine.
package_dir = $(dir $(shell dpkg -L $(1) 2>/dev/null | grep -m1 '/$(2)$$'))

windows-setup: setup
	@tools/setup/install-deps.sh tools/setup/packages-windows.txt
	@tools/setup/windows-deps.sh $(WINDOWS_DEPS)

windows-configure: windows-setup
	@cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DKERPOW_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS)) \
		-DJUCE_DIR=$(call package_dir,juce-modules-source,JUCEConfig.cmake) \
		-DEigen3_DIR=$(call package_dir,libeigen3-dev,Eigen3Config.cmake) \
		$(CMAKE_ARGS) > $(WINDOWS_DIR).configure.log 2>&1 \
		|| { cat $(WINDOWS_DIR).configure.log; exit 1; }

windows: windows-configure
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

test-windows: windows build
	xvfb-run -a -s "-screen 0 1920x1200x24" tools/windows/run-tests.sh $(WINDOWS_DIR) $(BUILD_DIR)

windows-dist: windows
	tools/windows/make-dist.sh $(WINDOWS_DIR) $(DIST_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log $(SANITIZE_DIR) $(SANITIZE_DIR).configure.log \
		$(WINDOWS_DIR) $(WINDOWS_DIR).configure.log $(DIST_DIR)

# Lays every C++ source out in the house style (.clang-format); clang-format comes with the
# tools' packages (make tools-setup).
format:
	git ls-files '*.cpp' '*.h' '*.inc' | xargs clang-format -i --style=file
