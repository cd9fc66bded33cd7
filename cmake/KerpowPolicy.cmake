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
# matrix products, which AVX2/FMA and AVX-512 speed up about two and three times.
# "portable" (the default) builds everything, JUCE included, for the baseline
# x86-64 and the model's hot kernels (neural/dispatch) once per level: x86-64,
# x86-64-v3 and x86-64-v4. The library picks the highest level the processor and
# its OS can run when it loads, so one binary runs, and runs well, everywhere.
# Naming a level builds everything for it and no kernel above it: a binary for
# one kind of machine, or a build that measures one level. At run time the
# environment variable KERPOW_ISA lowers the kernels' level ("x86-64",
# "x86-64-v3"), for comparing levels with one binary.
set(KERPOW_ISA "portable" CACHE STRING "x86-64 level: portable, x86-64, x86-64-v2, x86-64-v3, x86-64-v4")
set_property(CACHE KERPOW_ISA PROPERTY STRINGS portable x86-64 x86-64-v2 x86-64-v3 x86-64-v4)

set(_kerpow_kernel_levels x86-64 x86-64-v3 x86-64-v4)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set(_kerpow_isa "${KERPOW_ISA}")
    # "auto" was the former default (the building machine's level); a folder
    # configured with it gets the portable build.
    if(_kerpow_isa STREQUAL "auto")
        set(_kerpow_isa "portable")
    endif()
    if(_kerpow_isa STREQUAL "portable")
        set(_kerpow_march "x86-64")
    elseif(_kerpow_isa MATCHES "^x86-64(-v[234])?$")
        set(_kerpow_march "${_kerpow_isa}")
        list(FIND _kerpow_kernel_levels "${_kerpow_isa}" _kerpow_cap)
        if(_kerpow_cap LESS 0) # x86-64-v2: only the baseline kernels lie at or below it
            set(_kerpow_cap 0)
        endif()
        math(EXPR _kerpow_count "${_kerpow_cap} + 1")
        list(SUBLIST _kerpow_kernel_levels 0 ${_kerpow_count} _kerpow_kernel_levels)
    else()
        message(FATAL_ERROR "KERPOW_ISA must be portable, x86-64, x86-64-v2, x86-64-v3 or x86-64-v4, not ${KERPOW_ISA}")
    endif()
    # Every file outside the kernels is built for one level, the same for all:
    # Eigen's types and inline functions must look the same in every file.
    add_compile_options(-march=${_kerpow_march})
    set(KERPOW_ISA_LEVEL "${_kerpow_isa}")
    set(KERPOW_KERNEL_MARCH ON)
else()
    set(_kerpow_kernel_levels x86-64)
    set(KERPOW_ISA_LEVEL "${CMAKE_SYSTEM_PROCESSOR}")
    set(KERPOW_KERNEL_MARCH OFF)
endif()
# The levels neural/CMakeLists.txt builds the kernels for, lowest first.
set(KERPOW_KERNEL_LEVELS ${_kerpow_kernel_levels})

# Eigen aligns its heap blocks to 64 bytes (one cache line: an AVX-512 load of a
# 16-float weight column then never straddles two lines) and its fixed-size
# objects to 16, whatever the level of a file; every file sees the same values,
# so a block allocated in one file is freed correctly in any other. The kernels
# include no Eigen header and assume no alignment at all.
add_compile_definitions(EIGEN_MAX_ALIGN_BYTES=64 EIGEN_MAX_STATIC_ALIGN_BYTES=16)
message(STATUS "Kerpow instruction set level: ${KERPOW_ISA_LEVEL}, model kernels for ${KERPOW_KERNEL_LEVELS}")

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

# The instruction set level's name, for the programs that report it.
function(kerpow_apply_build_level target)
    target_compile_definitions(${target} PRIVATE KERPOW_ISA_LEVEL="${KERPOW_ISA_LEVEL}")
endfunction()

# The project's own code builds with JUCE's recommended warnings (taken from JUCE's flags target
# as options, so that the model engine, which never depends on JUCE, does not link a JUCE target).
# JUCE's modules, compiled in the plug-in's shared code, keep their own defaults.
function(kerpow_apply_policy target)
    get_target_property(warnings juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${warnings})
    kerpow_apply_build_level(${target})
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
