#!/usr/bin/env bash
# Checks the built LV2 bundle with LV2's reference library (lilv's lv2info): the plug-in is found
# under our URI with its name, two audio inputs, two audio outputs and the four parameters.
# usage: check-lv2-bundle.sh BUNDLE_DIR URI
set -euo pipefail
bundle="$1"
uri="$2"

info="$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")"
fail() { echo "LV2 bundle check failed: $*"; echo "$info"; exit 1; }

grep -q "Name:[[:space:]]*Kerpow$" <<<"$info" || fail "name is not Kerpow"

audio_in=$(grep -A1 "lv2core#AudioPort" <<<"$info" | grep -c "lv2core#InputPort" || true)
audio_out=$(grep -A1 "lv2core#AudioPort" <<<"$info" | grep -c "lv2core#OutputPort" || true)
[ "$audio_in" -eq 2 ] || fail "expected 2 audio inputs, found $audio_in"
[ "$audio_out" -eq 2 ] || fail "expected 2 audio outputs, found $audio_out"

for name in Preset Drive Tone Output; do
    grep -q "rdfs:label \"$name\"" "$bundle/dsp.ttl" || fail "parameter $name missing from dsp.ttl"
done
echo "LV2 bundle OK: $uri"
