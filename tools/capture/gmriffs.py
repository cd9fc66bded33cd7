"""Guitar riffs from the General MIDI soundfont: a tiny Standard MIDI File writer, a
seeded riff generator and rendering through fluidsynth (reverb and chorus off)."""

import os
import struct
import subprocess
import tempfile
import warnings

import numpy as np
from scipy.io import wavfile

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"  # from the fluid-soundfont-gm package
# 0-based GM programs: electric guitar (jazz), (clean), (muted). The overdriven and distortion
# programs are left out: their samples are already distorted, which a DI never is.
PROGRAMS = {26: "Electric Guitar (jazz)", 27: "Electric Guitar (clean)", 28: "Electric Guitar (muted)"}
PPQ = 480


def _varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)


def write_smf(path, notes, program, bpm):
    """Format-0 SMF. notes: (start beat, length beats, MIDI note, velocity 1..127)."""
    events = []  # (tick, order, bytes): note-offs sort before note-ons at the same tick
    for start, length, note, vel in notes:
        on = int(round(start * PPQ))
        off = max(on + 1, int(round((start + length) * PPQ)))
        events.append((on, 1, bytes([0x90, note, vel])))
        events.append((off, 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    tempo = int(round(60e6 / bpm))
    body = b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big")
    body += b"\x00" + bytes([0xC0, program])
    body += b"\x00" + bytes([0xB0, 10, 64])  # pan centre
    body += b"\x00" + bytes([0xB0, 7, 127])  # channel volume full
    body += b"\x00" + bytes([0xB0, 91, 0]) + b"\x00" + bytes([0xB0, 93, 0])  # no reverb/chorus send
    last = 0
    for tick, _, data in events:
        body += _varlen(tick - last) + data
        last = tick
    body += _varlen(PPQ) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


SCALES = {"minor_pent": [0, 3, 5, 7, 10], "blues": [0, 3, 5, 6, 7, 10], "dorian": [0, 2, 3, 5, 7, 9, 10],
          "major": [0, 2, 4, 5, 7, 9, 11], "mixolydian": [0, 2, 4, 5, 7, 9, 10]}


def riff(rng, bars=2):
    """One riff as (notes, bpm): a seeded mix of single-note lines, double stops and chord stabs."""
    bpm = float(rng.choice([84, 96, 108, 120, 132, 144, 160]))
    root = int(rng.choice([40, 43, 45, 47, 50, 52, 55]))
    scale = SCALES[rng.choice(sorted(SCALES))]
    octave_span = int(rng.choice([1, 2, 2, 3]))
    pitches = [root + 12 * o + s for o in range(octave_span) for s in scale] + [root + 12 * octave_span]
    notes = []
    beat = 0.0
    style = rng.choice(["line", "line", "chug", "stabs", "arp"])
    step = float(rng.choice([0.25, 0.5])) if style != "stabs" else 0.5
    while beat < bars * 4 - 1e-9:
        vel = int(np.clip(rng.normal(90, 22), 30, 127))
        if style == "chug" and rng.random() < 0.7:
            length = step * 0.5
            notes += [(beat, length, root, vel), (beat, length, root + 7, max(1, vel - 10))]
        elif style == "stabs" and rng.random() < 0.5:
            length = step * float(rng.choice([0.5, 1.0, 2.0]))
            base = int(rng.choice(pitches[:len(scale)]))
            for k, iv in enumerate((0, 7, 12, 16 if rng.random() < 0.5 else 15)):
                notes.append((beat + 0.01 * k, length, base + iv, max(1, vel - 6 * k)))
        elif style == "arp":
            length = step * 2.0
            notes.append((beat, length, int(rng.choice(pitches)), vel))
        elif rng.random() < 0.85:
            length = step * float(rng.choice([1.0, 1.0, 2.0, 0.5]))
            notes.append((beat, length, int(rng.choice(pitches)), vel))
        beat += step
    return notes, bpm


def render(notes, program, bpm, seconds_pad=1.0):
    """Renders one riff with fluidsynth at 48 kHz and returns it as a mono float64 array."""
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "riff.mid")
        wav = os.path.join(tmp, "riff.wav")
        write_smf(mid, notes, program, bpm)
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000",
                        "-o", "synth.cpu-cores=1", "-T", "wav", "-O", "float", "-F", wav, SOUNDFONT, mid],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", wavfile.WavFileWarning)  # fluidsynth's LIST chunk
            sr, x = wavfile.read(wav)
    if sr != 48000:
        raise RuntimeError("fluidsynth rendered at %d Hz" % sr)
    x = np.asarray(x, dtype=np.float64)
    if x.ndim == 2:
        x = x.mean(axis=1)
    end = int((max(s + l for s, l, _, _ in notes) * 60.0 / bpm + seconds_pad) * 48000)
    return x[:end]
