#!/usr/bin/env bash
# Builds the static Windows x64 libraries the cross build needs and no Debian package ships for
# MinGW (libpng, libjpeg-turbo, libsndfile, libsamplerate, single-precision FFTW, GoogleTest),
# from Debian's own source packages, into the prefix given as the first argument. A prefix that
# is complete is left as it is.
# Debian's sources are fetched with a private apt set-up made from the machine's own list of
# archives, so the system's apt configuration is never changed.
set -euo pipefail

prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
toolchain="$here/../../cmake/MinGW-w64.cmake"
stamp="$prefix/.complete-4"
[ -f "$stamp" ] && exit 0

work="$prefix/.work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# Two private source lists: every archive of the machine's, and the same less the security
# archive, whose copy of a point release's source can be missing.
make_sources() { # $1: output file, $2: "all" or "main"
    : > "$1"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v keep="$2" 'BEGIN { RS = ""; ORS = "\n\n" }
            /Types:[^\n]*deb/ && (keep == "all" || $0 !~ /security/) {
                sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file" >> "$1"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb ' /etc/apt/sources.list | { if [ "$2" = main ]; then grep -v security; else cat; fi; } \
            | sed 's/^deb /deb-src /' > "$1.list" || true
    fi
}
fetch_source() { # $1: source package; unpacks into $work/src/<package>
    local kind
    for kind in all main; do
        make_sources "$work/apt/$kind.sources" "$kind"
        local options=(-o "Dir::Etc::SourceList=$work/apt/$kind.sources.list"
            -o "Dir::Etc::SourceParts=$work/apt/$kind.parts" -o "Dir::State::Lists=$work/apt/lists"
            -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root")
        mkdir -p "$work/apt/$kind.parts"
        cp "$work/apt/$kind.sources" "$work/apt/$kind.parts/kerpow.sources"
        [ -f "$work/apt/$kind.sources.list" ] || : > "$work/apt/$kind.sources.list"
        rm -rf "$work/src/$1" && mkdir -p "$work/src/$1"
        if apt-get "${options[@]}" -q update > "$work/apt/update.log" 2>&1 &&
            (cd "$work/src/$1" && apt-get "${options[@]}" -q source "$1" > ../"$1.log" 2>&1); then
            return 0
        fi
    done
    echo "Could not fetch the Debian source package $1:" >&2
    cat "$work/src/$1.log" >&2
    return 1
}
source_dir() { find "$work/src/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1; }

cmake_build() { # $1: source folder, then CMake options
    local src="$1"; shift
    cmake -S "$src" -B "$src/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKERPOW_WINDOWS_DEPS="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$src.configure.log" 2>&1 || { cat "$src.configure.log"; exit 1; }
    cmake --build "$src/build-windows" -j "${JOBS:-2}" > "$src.build.log" 2>&1 || { tail -50 "$src.build.log"; exit 1; }
    cmake --install "$src/build-windows" > /dev/null
}

zlib=(-DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a)

echo "Building the static Windows libraries into $prefix (once)"
fetch_source libpng1.6
cmake_build "$(source_dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${zlib[@]}"

fetch_source libjpeg-turbo
jpeg_src="$(source_dir libjpeg-turbo)"
cmake_build "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# JUCE's JPEG reader includes the library's internal header, and includes jpeglib.h inside a
# namespace of its own, where it needs the "boolean" type that jconfig.h leaves out once
# Windows' rpcndr.h has defined it (the same type) outside.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
sed -i 's|^#ifndef __RPCNDR_H__.*|#if defined(__cplusplus) \|\| !defined(__RPCNDR_H__)|' "$prefix/include/jconfig.h"
grep -q '^#if defined(__cplusplus)' "$prefix/include/jconfig.h" ||
    { echo "jconfig.h of libjpeg-turbo has changed: its boolean type needs a look" >&2; exit 1; }

fetch_source libsndfile
cmake_build "$(source_dir libsndfile)" -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
    -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULE=ON -DENABLE_STATIC_RUNTIME=ON

fetch_source libsamplerate
cmake_build "$(source_dir libsamplerate)" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON

# Single precision only (libfftw3f.a and fftw3f.pc), with the SSE and AVX codelets Debian's own
# libfftw3f has: FFTW then picks the same transforms on both systems, and the cabinets sound the
# same to the bit. MinGW's GCC does not keep the stack aligned to 32 bytes on Windows x64, so the
# assembler turns aligned vector moves into unaligned ones (-muse-unaligned-vector-move). Windows
# has no memalign: FFTW's own aligned allocator (WITH_OUR_MALLOC, its configure's --with-our-malloc).
fetch_source fftw3
cmake_build "$(source_dir fftw3)" -DENABLE_FLOAT=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
    -DENABLE_SSE=ON -DENABLE_SSE2=ON -DENABLE_AVX=ON -DENABLE_THREADS=OFF -DENABLE_OPENMP=OFF \
    "-DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC -Wa,-muse-unaligned-vector-move"

# GoogleTest from the source the googletest package installs.
cp -r /usr/src/googletest "$work/src/googletest"
cmake_build "$work/src/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# The header-only JSON library with its CMake package beside it, so that its target names
# this copy rather than the build machine's include folder.
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

rm -rf "$work"
touch "$stamp"
