# Cross-compiling for Windows x64 with Debian's MinGW-w64 (the POSIX threads variant: std::thread
# and std::mutex need it). KERPOW_WINDOWS_DEPS names the prefix with the static libraries built
# from Debian's source packages (tools/setup/windows-deps.sh); it is searched before the
# toolchain's own folder, and nothing of the build machine's is used for the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kerpow_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kerpow_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kerpow_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kerpow_triple}-windres)
set(CMAKE_AR ${_kerpow_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_kerpow_triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(KERPOW_WINDOWS_DEPS "" CACHE PATH "Prefix of the static Windows libraries")
# CMake reads this file again for each of its compiler checks, in the same process: they get the
# prefix too, or their reading would point pkg-config's environment below at nothing.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KERPOW_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH ${KERPOW_WINDOWS_DEPS} /usr/${_kerpow_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds the prefix's libraries (libsndfile's sndfile.pc) and none of the machine's.
if(KERPOW_WINDOWS_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${KERPOW_WINDOWS_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()
