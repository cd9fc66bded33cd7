#!/usr/bin/env bash
# Writes DIST_DIR/Kerpow-<version>-windows-x64.zip from a Windows build: the standalone program,
# the VST3 bundle, the licence and a short README saying where each goes.
#   tools/windows/make-dist.sh WINDOWS_BUILD_DIR DIST_DIR
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
dist="$(cd "$2" && pwd)"
artefacts="$build/processor/Kerpow_artefacts/${BUILD_TYPE:-Release}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="Kerpow-$version-windows-x64"

stage="$build/dist/$name"
rm -rf "$build/dist" && mkdir -p "$stage"
cp "$artefacts/Standalone/Kerpow.exe" "$stage/"
cp -r "$artefacts/VST3/Kerpow.vst3" "$stage/"
cp "$here/../../LICENSE" "$stage/LICENSE.txt"
# Windows line ends, so that every editor shows the README as it is meant.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$here/dist-README.txt" > "$stage/README.txt"

rm -f "$dist/$name.zip"
(cd "$build/dist" && cmake -E tar cf "$dist/$name.zip" --format=zip "$name")
echo "Wrote $dist/$name.zip"
