# Windows x64 build with MinGW-w64 (cross-built: see cmake/MinGW-w64.cmake). Every binary
# needs nothing but Windows' own DLLs, so the C and C++ runtimes, the threads library and the
# image and compression libraries are all linked in statically.

add_link_options(-static)
add_compile_definitions(_USE_MATH_DEFINES)
# The Windows x64 ABI keeps the stack 16-byte aligned, and GCC can spill 32- and 64-byte
# vectors to it with aligned moves; the assembler turns every aligned vector move into an
# unaligned one, which costs nothing on aligned data.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# Debian's JUCE leaves out its own copies of zlib, libpng and libjpeg on every platform; the
# static Windows builds of them come from the MinGW-w64 zlib package and the prefix that
# tools/setup/windows-deps.sh fills. Static archives only, never a DLL's import library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_library(KERPOW_PNG_LIBRARY NAMES png16 png REQUIRED)
find_library(KERPOW_JPEG_LIBRARY NAMES jpeg REQUIRED)
find_library(KERPOW_ZLIB_LIBRARY NAMES z REQUIRED)
find_path(KERPOW_IMAGE_INCLUDE_DIR NAMES png.h jpeglib.h REQUIRED)
target_include_directories(juce_graphics INTERFACE ${KERPOW_IMAGE_INCLUDE_DIR})
target_link_libraries(juce_graphics INTERFACE ${KERPOW_PNG_LIBRARY} ${KERPOW_JPEG_LIBRARY} ${KERPOW_ZLIB_LIBRARY})

# The program icon, made once from resources/icon.png with JUCE's own helper. (Naming it as the
# plug-in's icon instead would add a post-build step that only runs on Windows.)
set(KERPOW_WINDOWS_ICON "${CMAKE_BINARY_DIR}/Kerpow.ico")
if(NOT EXISTS "${KERPOW_WINDOWS_ICON}" OR "${PROJECT_SOURCE_DIR}/resources/icon.png" IS_NEWER_THAN "${KERPOW_WINDOWS_ICON}")
    get_target_property(_kerpow_juceaide juce::juceaide IMPORTED_LOCATION)
    execute_process(COMMAND "${_kerpow_juceaide}" winicon "${KERPOW_WINDOWS_ICON}" "${PROJECT_SOURCE_DIR}/resources/icon.png"
        RESULT_VARIABLE _kerpow_icon_failed OUTPUT_VARIABLE _kerpow_icon_output ERROR_VARIABLE _kerpow_icon_output)
    if(_kerpow_icon_failed)
        message(FATAL_ERROR "Could not make the Windows icon:\n${_kerpow_icon_output}")
    endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/icon.png")

# kerpow_add_windows_icon(target)
# The program icon alone, for a program whose version information JUCE writes.
function(kerpow_add_windows_icon target)
    set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_icon.rc")
    file(WRITE "${rc_file}" "1 ICON \"${KERPOW_WINDOWS_ICON}\"\n")
    target_sources(${target} PRIVATE "${rc_file}")
endfunction()

# kerpow_add_windows_resources(target file-name description)
# Version information and the program icon for a Windows binary JUCE gives none to (the
# command-line tool, the VST3 module).
function(kerpow_add_windows_resources target file_name description)
    set(KERPOW_RC_ICON "${KERPOW_WINDOWS_ICON}")
    set(KERPOW_RC_NAME "${file_name}")
    set(KERPOW_RC_DESCRIPTION "${description}")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(KERPOW_RC_FILETYPE VFT_APP)
    else()
        set(KERPOW_RC_FILETYPE VFT_DLL)
    endif()
    set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/WindowsResources.rc.in "${rc_file}" @ONLY)
    target_sources(${target} PRIVATE "${rc_file}")
endfunction()
