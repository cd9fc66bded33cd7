#!/usr/bin/env bash
# Lists the DLLs each shipped Windows binary imports and fails on any that is not part of
# Windows itself: the C++ runtime, libgcc, winpthread and zlib must be linked in statically.
#   tools/windows/check-dlls.sh WINDOWS_BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
artefacts="$build/processor/Kerpow_artefacts/${BUILD_TYPE:-Release}"
binaries=("$build/cli/kerpow-cli.exe" "$artefacts/Standalone/Kerpow.exe"
          "$artefacts/VST3/Kerpow.vst3/Contents/x86_64-win/Kerpow.vst3")

# Windows' own DLLs (compared without case, as Windows names them).
system_dlls="advapi32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 opengl32 rpcrt4 shell32
shlwapi user32 version wininet winmm ws2_32 wsock32 dxgi"

status=0
for binary in "${binaries[@]}"; do
    dlls="$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)"
    others=""
    for dll in $dlls; do
        name="$(tr 'A-Z' 'a-z' <<< "${dll%.*}")"
        grep -qw "$name" <<< "$system_dlls" || others+=" $dll"
    done
    echo "$(basename "$binary"): $(tr '\n' ' ' <<< "$dlls")"
    if [ -n "$others" ]; then
        echo "  FAILED, not part of Windows:$others"
        status=1
    fi
done
exit $status
