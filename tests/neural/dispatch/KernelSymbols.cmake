# Fails unless each kernel object defines exactly one external symbol, its level's table.
# Any other external or weak symbol (an inline function, a template instance) could be merged
# by the linker with another level's copy and run on a processor that lacks its instructions.
#   cmake -DNM=<nm> -DOBJECT=<LevelKernels.cpp.o> -DNAMESPACE=<level_...> -P KernelSymbols.cmake
execute_process(COMMAND "${NM}" -g --defined-only -C "${OBJECT}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] " "" names "${symbols}")
if(NOT names STREQUAL "neural::dispatch::${NAMESPACE}::table")
    message(FATAL_ERROR "${OBJECT} must define only neural::dispatch::${NAMESPACE}::table, but defines:\n${symbols}")
endif()
message(STATUS "${OBJECT}: ${names}")
