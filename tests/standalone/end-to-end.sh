#!/usr/bin/env bash
# The standalone as a new user meets it, under a virtual display (Xvfb) on a JACK server with the
# dummy driver, a file played into its input and its output recorded by kerpow_jack_loop:
#   1. first run: no settings file and no JACK server; the server starts later. The app must find
#      it as a JACK client (not through ALSA's `jack` PCM), start muted (silence out), and after a
#      click on the mouth play the amp's sound, its window keeping its size. The server then stops
#      and starts again: the app must come back to it and play.
#   2. ALSA's `jack` PCM device chosen in saved settings, input 1 alone, muted: the click unmutes
#      and the amp's sound comes out (this click used to crash the app).
#   3. The same device with both inputs and the input already unmuted at start (this used to
#      crash within half a second).
#
#   end-to-end.sh STANDALONE JACK_LOOP FILE.wav
#
# Everything runs with a HOME, ALSA default device, display and JACK server name of its own, and
# everything started is stopped on exit, failure included. Exit 77 (a skip) only when no virtual
# display or JACK server can start at all; a server that worked once and does not start again is
# a failure.
set -euo pipefail

app=${1:?usage: end-to-end.sh STANDALONE JACK_LOOP FILE.wav}
loop=${2:?}
sound=${3:?}
skip=77

work=$(mktemp -d)
# Only jobs not yet waited for: their process IDs cannot have passed to another process.
cleanup() {
    local pid
    for pid in $(jobs -p); do
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.log; do
        [ -e "$log" ] || continue
        echo "--- $(basename "$log")" >&2
        grep -v '^ALSA lib' "$log" | tail -n 15 >&2 || true
    done
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
within() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

for tool in Xvfb jackd jack_lsp xdotool; do
    command -v "$tool" > /dev/null || fail "$tool is not installed (make setup installs it)"
done

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
# One server name per build: JACK keeps a machine-wide table of eight server names, and a server
# that dies uncleanly leaves its name there until a server of the same name starts again.
export JACK_DEFAULT_SERVER="kerpow-e2e-$(printf '%s' "$app" | cksum | cut -d ' ' -f 1)"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME/.config"
settings="$HOME/.config/Kerpow.settings"
# An ALSA default device that never opens, as on a machine without a sound card: on a desktop the
# real one would open before the JACK server exists, and the first run would never look for JACK.
# The rest of ALSA's configuration, the `jack` PCM with it, stays as the system has it.
cat > "$HOME/.asoundrc" << 'ASOUNDRC'
pcm.!default {
    type hw
    card "kerpow_no_such_card"
    hint.description "No device"
}
ASOUNDRC

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
within 10 test -s "$work/display" || { echo "no virtual display could start: skipped"; exit $skip; }
export DISPLAY=":$(cat "$work/display")"

# Starts the server; only its first start may find that no server can run here at all.
jack_started=0
start_jack() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 -C 2 -P 2 >> "$work/jackd.log" 2>&1 &
    jack_pid=$!
    if ! within 10 jack_lsp; then
        [ "$jack_started" = 1 ] && fail "the JACK server did not start again"
        echo "no JACK server could start: skipped"
        exit $skip
    fi
    jack_started=1
}

stop_jack() {
    kill "$jack_pid"
    wait "$jack_pid" 2> /dev/null || true
}

start_app() {
    "$app" > "$work/$1.log" 2>&1 &
    app_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Kerpow$' | head -n 1) \
        || fail "$1: no window"
}

# Waits for ports of the app matching the pattern.
wait_for_ports() {
    within 15 sh -c "jack_lsp | grep -Eq '$1'" || fail "$2: the app never showed ports matching $1"
}

# A click on the mouth, where its caption says what stops the sound (the art is 1536 x 1024; the
# window adds a 26-pixel title bar and a 4-pixel border).
size() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "${WIDTH}x${HEIGHT}"
}

click_mouth() {
    local width height
    eval "$(xdotool getwindowgeometry --shell "$window")"
    width=$((WIDTH - 8))
    height=$((HEIGHT - 34))
    xdotool mousemove --window "$window" $((4 + width * 1243 / 1536)) $((30 + height * 693 / 1024)) click 1
    sleep 0.5
}

expect() {
    "$loop" "$sound" "$1" "$2" 2 "$3" || fail "$4: expected $3"
}

# The app must still run; it is then stopped, and the server given time to drop its clients.
still_running() {
    kill -0 "$app_pid" 2> /dev/null || fail "$1: the app died"
    kill "$app_pid"
    wait "$app_pid" 2> /dev/null || true
    within 10 sh -c "! jack_lsp | grep -q '^Kerpow'" || fail "$1: the server kept the app's ports"
}

jack_in='^Kerpow:in_'
jack_out='^Kerpow:out_'
pcm_in='^Kerpow\.C\.[0-9.]+:in_'
pcm_out='^Kerpow\.P\.[0-9.]+:out_'

# 1. First run, the server after the app.
start_app first-run
sleep 2
start_jack
wait_for_ports "$jack_in" "first run"
jack_lsp | grep -Eq "$pcm_in" && fail "first run: opened ALSA's jack PCM, not the JACK device"
expect "$jack_in" "$jack_out" silence "first run, muted"
before=$(size)
click_mouth
expect "$jack_in" "$jack_out" sound "first run, after the click"
[ "$(size)" = "$before" ] || fail "first run: the window went from $before to $(size)"
stop_jack
sleep 2
start_jack
wait_for_ports "$jack_in" "server restarted"
expect "$jack_in" "$jack_out" sound "server restarted"
still_running "first run"

saved_pcm() {
    cat > "$settings" << SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="JACK Audio Connection Kit"
                 audioInputDeviceName="JACK Audio Connection Kit" audioDeviceRate="48000.0"
                 audioDeviceBufferSize="512" audioDeviceInChans="$1" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="$2"/>
</PROPERTIES>
SETTINGS
}

# 2. ALSA's jack PCM, input 1 alone, muted; the click unmutes.
saved_pcm 1 1
start_app pcm-click
wait_for_ports "$pcm_in" "jack PCM"
expect "$pcm_in" "$pcm_out" silence "jack PCM, muted"
click_mouth
expect "$pcm_in" "$pcm_out" sound "jack PCM, after the click"
still_running "jack PCM, click"

# 3. ALSA's jack PCM, both inputs, unmuted from the start.
saved_pcm 11 0
start_app pcm-unmuted
wait_for_ports "$pcm_in" "jack PCM"
expect "$pcm_in" "$pcm_out" sound "jack PCM, unmuted at start"
still_running "jack PCM, unmuted at start"

echo "end-to-end: all paths played the amp's sound"
