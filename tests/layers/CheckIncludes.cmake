# Reads every #include "..." of one layer's sources (cmake -P, run by the build whenever one of
# them changes) and fails on one that escapes the layering the include roots enforce: a relative
# path, which the compiler resolves beside the file rather than through the include roots, or a
# folder the layer does not stand on, which a source compiled outside the layer's own library
# (the standalone's entry point, in JUCE's standalone target) would otherwise reach unchecked.
#   cmake -DROOT=<source folder> -DLAYER=<folder> -DSEES=<a,b,...> -DFOLDERS=<a,b,...>
#         -DSTAMP=<file> -P CheckIncludes.cmake
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" sees "${SEES}")
string(REPLACE "," ";" folders "${FOLDERS}")
file(GLOB_RECURSE sources "${ROOT}/${LAYER}/*.h" "${ROOT}/${LAYER}/*.cpp" "${ROOT}/${LAYER}/*.inc")
set(faults "")
foreach(source IN LISTS sources)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "\"([^\"]*)\"" quoted "${line}")
        set(path "${CMAKE_MATCH_1}")
        if(path MATCHES "^\\.\\.?/")
            string(APPEND faults "${name}: includes \"${path}\" by a relative path; name it from its folder\n")
        elseif(path MATCHES "^([^/]+)/")
            set(folder "${CMAKE_MATCH_1}")
            if(folder IN_LIST folders AND NOT folder IN_LIST sees)
                string(APPEND faults "${name}: includes \"${path}\", but the ${LAYER} layer does not stand on ${folder}/\n")
            endif()
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "${faults}")
endif()
file(TOUCH "${STAMP}")
