# The code's layers, lowest first: neural and audio (no JUCE), engine, processor, editor,
# standalone, and the command line beside the standalone. Each folder is a library of its own,
# and each library's include root holds its own folder only (a link to the sources). A file sees
# another folder's headers only through the libraries its library links, so an include against
# the layering (the engine reaching for the editor, say) fails to build.

# Gives `target` the include root of `folder` as a public usage requirement.
function(kerpow_layer_include_root target folder)
    set(root "${PROJECT_BINARY_DIR}/kerpow-layers/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${root}")
endfunction()

# A layer that uses JUCE: an object library whose objects go into the plug-in's shared code
# (target Kerpow), where JUCE's modules are compiled once. It compiles against JUCE's headers
# with exactly the definitions the shared code has (kerpow_juce_headers, processor/), so JUCE's
# classes look the same in every file, and with the project's warnings.
#   kerpow_add_juce_layer(target folder SOURCES files... DEPENDS layers...)
# DEPENDS are the layers its headers build on (public). They are linked before JUCE's headers,
# whose include folders come from the shared code, which links every layer: linked the other way
# round, CMake counts the layers' include roots as already seen there and leaves them out.
function(kerpow_add_juce_layer target folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${target} OBJECT ${ARG_SOURCES})
    kerpow_layer_include_root(${target} ${folder})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    target_link_libraries(${target} PRIVATE kerpow_juce_headers)
    # The embedded assets' header (BinaryData.h) is written by the build, for the shared code:
    # a layer compiled apart from it waits for it too.
    add_dependencies(${target} KerpowAssets)
    kerpow_apply_policy(${target})
endfunction()
