#!/bin/sh
# What the standalone editor costs: the message thread's CPU time, idle and while playing.
#
#   bench/editor/editor_cpu.sh build/processor/Kerpow_artefacts/Release/Standalone/Kerpow [SECONDS]
#
# Runs the standalone pinned to core 0 under Xvfb with jackd2's dummy driver (48 kHz, 256 frames),
# waits for it to settle, then reads the message thread's user + system time from /proc over
# SECONDS (default 30), first idle, then with jack_metro's 330 Hz beeps (300 per minute) on both
# inputs; the whole process (audio thread included) is printed beside it. It runs with a HOME of
# its own whose settings unmute the input (a new standalone starts muted, against feedback), so
# your own settings are neither read nor changed. Needs Xvfb, jackd2 and its example clients
# (Debian packages xvfb, jackd2, x11-utils; `make tools-setup` installs them); a JACK server or X
# display :97 already running is used as is.
set -eu

app=${1:?usage: editor_cpu.sh STANDALONE [SECONDS]}
seconds=${2:-30}
display=:97
started=""
home=$(mktemp -d)

cleanup() {
    for pid in $started; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT INT TERM

if ! xdpyinfo -display $display > /dev/null 2>&1 && [ ! -e /tmp/.X11-unix/X97 ]; then
    Xvfb $display -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
    started="$started $!"
fi
if ! jack_lsp > /dev/null 2>&1; then
    jackd --no-realtime -d dummy -r 48000 -p 256 > /dev/null 2>&1 &
    started="$started $!"
fi
sleep 3

mkdir -p "$home/.config"
cat > "$home/.config/Kerpow.settings" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS
HOME=$home DISPLAY=$display taskset -c 0 "$app" > /dev/null 2>&1 &
pid=$!
started="$started $pid"
sleep 10

ticks() { awk '{ print $14 + $15 }' "$1"; }
hz=$(getconf CLK_TCK)

measure() {
    thread0=$(ticks /proc/$pid/task/$pid/stat)
    whole0=$(ticks /proc/$pid/stat)
    sleep "$seconds"
    thread1=$(ticks /proc/$pid/task/$pid/stat)
    whole1=$(ticks /proc/$pid/stat)
    awk -v name="$1" -v t="$((thread1 - thread0))" -v w="$((whole1 - whole0))" -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%-8s message thread %5.1f %% of a core, whole process %5.1f %%\n", name, 100 * t / hz / s, 100 * w / hz / s }'
}

measure idle

jack_metro -n kerpow_metro -b 300 -f 330 > /dev/null 2>&1 &
started="$started $!"
sleep 1
metro=$(jack_lsp | grep '^kerpow_metro:' | head -n 1)
for port in $(jack_lsp | grep '^Kerpow:in_'); do
    jack_connect "$metro" "$port"
done
sleep 2
measure playing
