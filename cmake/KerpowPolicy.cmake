# Build policy for the whole project, kept in one place: build type, instruction
# set level, warnings and the JUCE definitions Debian's JUCE needs.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG" CACHE STRING "" FORCE)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Instruction set level. The models spend nearly all their time in small float
# matrix products, which AVX2 and FMA roughly double in speed, so the default is
# x86-64-v3 whenever the building machine can run it. "auto" asks the compiler
# what this machine supports, so a default build never produces a binary that
# crashes where it was built; pass -DKERPOW_ISA=x86-64 (or x86-64-v2) to build
# for older processors.
set(KERPOW_ISA "auto" CACHE STRING "x86-64 level: auto, x86-64, x86-64-v2, x86-64-v3")
set_property(CACHE KERPOW_ISA PROPERTY STRINGS auto x86-64 x86-64-v2 x86-64-v3)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set(_kerpow_isa "${KERPOW_ISA}")
    if(_kerpow_isa STREQUAL "auto")
        try_run(_kerpow_v3_runs _kerpow_v3_compiles
            "${CMAKE_BINARY_DIR}/isa-probe"
            "${CMAKE_CURRENT_LIST_DIR}/isa_probe.cpp"
            RUN_OUTPUT_VARIABLE _kerpow_probe_out)
        if(_kerpow_v3_compiles AND "${_kerpow_v3_runs}" STREQUAL "0")
            set(_kerpow_isa "x86-64-v3")
        else()
            set(_kerpow_isa "x86-64")
        endif()
    endif()
    # Applied to every target, JUCE and Eigen included: mixing levels between
    # translation units would break Eigen's alignment assumptions.
    add_compile_options(-march=${_kerpow_isa})
    set(KERPOW_ISA_LEVEL "${_kerpow_isa}")
else()
    set(KERPOW_ISA_LEVEL "${CMAKE_SYSTEM_PROCESSOR}")
endif()
message(STATUS "Kerpow instruction set level: ${KERPOW_ISA_LEVEL}")

# Fuzzing build: clang with libFuzzer coverage and the address and undefined
# behaviour sanitizers on every target, so the code under test is instrumented
# too. Configure a separate folder for it (see tests/README.md).
option(KERPOW_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(KERPOW_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KERPOW_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -g)
    add_link_options(-fsanitize=address,undefined)
endif()

# Sanitized test build: AddressSanitizer and UndefinedBehaviorSanitizer (float-to-integer
# overflow included, which gcc leaves out of "undefined") on every target, stopping at the first
# report. CI configures a second folder with it and builds only the test suites and the fuzz
# corpus replays (target kerpow_tests): JUCE links plug-in bundles with --no-undefined, which the
# sanitizer runtimes do not satisfy, and no test needs the bundles there. -O1 keeps the build
# quick and the stack traces readable.
option(KERPOW_SANITIZE "Build the tests with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KERPOW_SANITIZE)
    add_compile_options(-O1 -g1 -fno-omit-frame-pointer
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Warnings for the project's own code only; third-party headers are included as
# system headers by their imported targets.
function(kerpow_apply_policy target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_compile_definitions(${target} PRIVATE KERPOW_ISA_LEVEL="${KERPOW_ISA_LEVEL}")
endfunction()

# Debian's JUCE is built without these optional dependencies.
set(KERPOW_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
