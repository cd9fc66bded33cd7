#!/usr/bin/env bash
# Renders one guitar-like take with the Windows kerpow-cli.exe under Wine and with the Linux
# build's kerpow-cli, both channels, at 44.1, 48 and 96 kHz and at every instruction set level
# this machine runs, and compares the files: both channels identical at 48 kHz, the other rates
# within 1e-6 of the peak (the resampling filters' sums may round differently there). The engine's
# per-sample log2, 2^x and sine are its own code rather than the C runtime's, and FFTW is built
# with the same codelets on both, so the same code gives the same bits.
#   tools/windows/compare-cli.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# Sourced Wine set-up: wine-env.sh (a caller that has one running keeps it).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
linux_cli="$(cd "$2" && pwd)/cli/kerpow-cli"
windows_cli="$build/cli/kerpow-cli.exe"
[ -n "${WINEPREFIX:-}" ] || source "$here/wine-env.sh" "$build"

work="$build/compare-cli"
rm -rf "$work" && mkdir -p "$work"

levels=(x86-64)
flags="$(grep -m1 '^flags' /proc/cpuinfo)"
has() { for flag in "$@"; do grep -qw "$flag" <<< "$flags" || return 1; done; }
has avx2 fma bmi2 && levels+=(x86-64-v3)
has avx512f avx512bw avx512dq avx512vl && levels+=(x86-64-v4)

status=0
for rate in 44100 48000 96000; do
    python3 "$here/compare_wavs.py" make-input "$work/in-$rate.wav" "$rate"
    for level in "${levels[@]}"; do
        for mode in clean heavy; do
            case="$mode-$rate-$level"
            KERPOW_ISA=$level "$linux_cli" render "$work/in-$rate.wav" "$work/linux-$case.wav" --mode $mode > /dev/null
            KERPOW_ISA=$level wine "$windows_cli" render "$work/in-$rate.wav" "$work/windows-$case.wav" --mode $mode > /dev/null
            exact=$([ $rate -eq 48000 ] && echo exact || echo near)
            python3 "$here/compare_wavs.py" compare "$work/linux-$case.wav" "$work/windows-$case.wav" $exact "$case" || status=1
        done
    done
done
exit $status
