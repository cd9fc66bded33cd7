#!/usr/bin/env bash
# Runs the Windows build's test programs under Wine, then checks the DLLs the shipped binaries
# import (check-dlls.sh) and compares kerpow-cli's output on Windows with the Linux build's
# (compare-cli.sh).
#   tools/windows/run-tests.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# Every program listed in WINDOWS_BUILD_DIR/windows-tests.txt runs directly in one Wine prefix
# (WINDOWS_BUILD_DIR/wine), served by one wineserver kept up for the whole run: a Wine start
# per test would take many times longer than the tests. Ends with the totals of all programs.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
source "$here/wine-env.sh" "$build"

list="$build/windows-tests.txt"
if [ ! -s "$list" ]; then
    echo "No test programs listed in $list: build the Windows tests first (make windows)" >&2
    exit 1
fi

programs=0
passed=0
failed=0
skipped=0
failures=()
log="$build/windows-tests.log"
: > "$log"

while read -r program arguments; do
    [ -n "$program" ] || continue
    name="$(basename "$program" .exe)"
    programs=$((programs + 1))
    # Not the list: a program that reads its input would swallow the rest of it.
    output="$(wine "$program" $arguments 2>&1 < /dev/null)"
    status=$?
    printf '%s\n' "$output" >> "$log"
    # GoogleTest's summary lines; a program without them (a corpus replay) is one test.
    ran="$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' <<< "$output" | tail -n1)"
    bad="$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' <<< "$output" | tail -n1)"
    skip="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:.*/\1/p' <<< "$output" | tail -n1)"
    if [ -z "$ran" ]; then
        ran=1
        # A GoogleTest program that stopped before its summary has failed, whatever its exit code.
        if [ $status -ne 0 ] || grep -q '^\[ RUN      \]' <<< "$output"; then
            bad=1
        fi
    fi
    bad=${bad:-0}
    skip=${skip:-0}
    # A program that crashed after its tests, or before printing them, has failed too.
    if [ $status -ne 0 ] && [ "$bad" -eq 0 ]; then
        bad=1
    fi
    passed=$((passed + ran - bad - skip))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
    if [ $status -ne 0 ]; then
        failures+=("$name")
        printf '%s\n' "$output" | grep -E '^\[  FAILED  \]|Failure|error' | head -n 40
    fi
    echo "$name: $ran ran, $bad failed, $skip skipped (exit $status)"
done < "$list"

listed="$(grep -c . "$list")"
if [ "$programs" -ne "$listed" ]; then
    echo "Only $programs of the $listed listed test programs ran" >&2
    failed=$((failed + 1))
    failures+=("test-list")
fi

# Each of these checks counts as one test.
check() { # $1: name, then the command
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
    fi
}
check check-dlls "$here/check-dlls.sh" "$build"
check compare-cli "$here/compare-cli.sh" "$build" "$linux_build"

[ ${#failures[@]} -eq 0 ] || echo "Failed under Wine: ${failures[*]} (full output in $log)"
echo "windows: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
