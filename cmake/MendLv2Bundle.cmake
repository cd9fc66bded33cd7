# Mends the description JUCE's LV2 helper writes into the bundle, after it has written it:
#  - the manifest lists one preset per programme, named after it; ours has a single unnamed
#    programme that is the plug-in's normal state, which hosts would show as a nameless preset
#    doing nothing, so no preset is listed;
#  - every parameter gets its ID as lv2:symbol, the name console hosts take ("set drive 7");
#  - parameters named in UNITS get their unit ("volume=db");
#  - the version: JUCE writes the product's last two numbers as LV2's minor and micro version,
#    so 1.0.0 reads as 0.0, which LV2 reserves for experimental plug-ins that hosts should hide.
#    A release takes even numbers with a minor above 0: major.minor.patch becomes LV2 minor
#    2 (minor + 1) and micro 2 patch, which keeps every later release above every earlier one.
# usage: cmake -DBUNDLE=<Kerpow.lv2 folder> -DVERSION=1.0.0 -DUNITS="id=unit;..." -P MendLv2Bundle.cmake
# Running it twice changes nothing more.

cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "no LV2 bundle at ${BUNDLE}")
endif()

# The manifest: drop every block (blocks are separated by blank lines) that describes a preset.
file(READ "${BUNDLE}/manifest.ttl" manifest)
while(TRUE)
    string(FIND "${manifest}" "\ta pset:Preset ;" at)
    if(at EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${manifest}" 0 ${at} before)
    string(FIND "${before}" "\n\n" start REVERSE)
    math(EXPR start "${start} + 2")
    string(SUBSTRING "${manifest}" 0 ${start} head)
    string(SUBSTRING "${manifest}" ${at} -1 rest)
    string(FIND "${rest}" "\n\n" end)
    if(end EQUAL -1)
        set(tail "")
    else()
        math(EXPR end "${end} + 2")
        string(SUBSTRING "${rest}" ${end} -1 tail)
    endif()
    set(manifest "${head}${tail}")
endwhile()
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

# The plug-in description: a symbol for every parameter, and the units asked for.
file(READ "${BUNDLE}/dsp.ttl" dsp)
# (Matched without the ";" that ends the line: CMake would take it for a list separator.)
string(REGEX MATCHALL "\nplug:[A-Za-z0-9_]+\n\ta lv2:Parameter" parameters "${dsp}")
foreach(match IN LISTS parameters)
    set(header "${match} ;\n")
    string(REGEX REPLACE "\nplug:([A-Za-z0-9_]+)\n.*" "\\1" id "${match}")
    set(extra "\tlv2:symbol \"${id}\" ;\n")
    foreach(pair IN LISTS UNITS)
        if(pair MATCHES "^${id}=(.+)$")
            string(APPEND extra "\tunits:unit units:${CMAKE_MATCH_1} ;\n")
        endif()
    endforeach()
    string(FIND "${dsp}" "${header}${extra}" done)
    if(done EQUAL -1)
        string(REPLACE "${header}" "${header}${extra}" dsp "${dsp}")
    endif()
endforeach()

if(NOT VERSION MATCHES "^[0-9]+\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "VERSION must be major.minor.patch, not '${VERSION}'")
endif()
math(EXPR lv2Minor "2 * (${CMAKE_MATCH_1} + 1)")
math(EXPR lv2Micro "2 * ${CMAKE_MATCH_2}")
string(REGEX REPLACE "\tlv2:minorVersion [0-9]+ " "\tlv2:minorVersion ${lv2Minor} " dsp "${dsp}")
string(REGEX REPLACE "\tlv2:microVersion [0-9]+ " "\tlv2:microVersion ${lv2Micro} " dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")
