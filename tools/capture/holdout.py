"""Material of another character than the main training DI: the held-out test part and the
varied extra training part.

Eight kinds of playing the main DI lacks or barely has: palm mutes tuned down to B1 and A1,
bends up to four semitones through a neck pickup, open chords through a bright bridge pickup,
steel-string chords, a jazz lead line, a clean arpeggio, a low muted riff and a single-note lead
through a darker, more resonant pickup. The test part plays each piece at the same five peak
levels, so that level is the only thing that changes between its sections, and ends with a
220 Hz sine at every level from -36 to -3 dBFS (distortion against the rig) and silence (DC).
The extra training part draws its pieces from another seed and cycles them through the whole
level grid. The two never share a piece.
"""

import numpy as np

import di
import gmriffs
import strings as S

SR = S.SR
TEST_LEVELS = (-30.0, -18.0, -12.0, -6.0, -3.0)
SINE_HZ = 220.0
SINE_LEVELS = tuple(float(v) for v in np.arange(-36.0, -2.9, 3.0))
SINE_SECONDS = 1.0
SILENCE_SECONDS = 2.0

NECK = S.Pickup(position=0.34, resonance_hz=2600.0, q=1.2)
BRIDGE = S.Pickup(position=0.1, resonance_hz=5200.0, q=0.9)
HUMBUCKER = S.Pickup(position=0.16, resonance_hz=2300.0, q=2.6)
DOWN_TUNED = (35, 40, 45, 50, 54, 59)   # B standard, MIDI notes low to high
DROP_A = (33, 40, 45, 50, 54, 59)


def low_palm_mutes(rng):
    g = di.Guitar(rng)
    tuning = DROP_A if rng.random() < 0.5 else DOWN_TUNED
    t = 0.0
    while t < 3.6:
        fret = int(rng.choice([0, 0, 0, 1, 3, 5]))
        dur = float(rng.choice([0.11, 0.14, 0.2]))
        vel = float(rng.uniform(0.5, 1.0))
        kw = {"t60": float(rng.uniform(0.1, 0.25)), "bright": 0.12, "release": 0.02}
        for k, iv in enumerate((0, 7) if tuning is DOWN_TUNED or fret else (0, 7, 12)):
            g.note(t + 0.003 * k, k, tuning[0] + fret + iv, dur, vel * (1 - 0.05 * k), **kw)
        t += dur
    return g.render()


def wide_bends(rng):
    g = di.Guitar(rng, NECK)
    t = 0.0
    while t < 3.5:
        string = int(rng.integers(2, 6))
        fret = int(rng.integers(7, 19))
        amount = float(rng.choice([2.0, 3.0, 4.0]))
        rise = float(rng.uniform(0.1, 0.35))
        hold = float(rng.uniform(0.2, 0.5))
        dur = 2 * rise + hold + 0.3
        g.note(t, string, S.OPEN_STRINGS[string] + fret, dur, float(rng.uniform(0.6, 1.0)),
               bend=(0.05, rise, amount, hold), vibrato=(5.0, 0.3, rise + 0.1))
        t += dur
    return g.render()


def open_chords(rng):
    g = di.Guitar(rng, BRIDGE)
    names = sorted(di.OPEN_CHORDS)
    t = 0.0
    while t < 3.5:
        shape = di.OPEN_CHORDS[names[int(rng.integers(len(names)))]]
        beat = float(rng.uniform(0.25, 0.4))
        for k in range(4):
            down = k % 2 == 0
            order = range(6) if down else range(5, 1, -1)
            vel = float(rng.uniform(0.6, 1.0) if down else rng.uniform(0.35, 0.7))
            for i, s in enumerate(order):
                if shape[s] is not None:
                    g.note(t + i * 0.012, s, S.OPEN_STRINGS[s] + shape[s], beat * 3, vel)
            t += beat
    return g.render()


def single_lead(rng):
    g = di.Guitar(rng, HUMBUCKER)
    t = 0.0
    scale = [0, 3, 5, 7, 10]
    root = int(rng.choice([52, 55, 57]))
    while t < 3.5:
        note = root + 12 * int(rng.integers(0, 2)) + scale[int(rng.integers(len(scale)))]
        dur = float(rng.choice([0.12, 0.2, 0.3, 0.6]))
        kw = {"vibrato": (6.0, 0.35, 0.15)} if dur > 0.5 else {}
        g.note(t, int(rng.integers(3, 6)), note, dur, float(rng.uniform(0.5, 1.0)), **kw)
        t += dur
    return g.render()


def _chord_notes(rng, beats, spread, velocity):
    """Strummed open chords as MIDI notes: (start beat, length beats, note, velocity)."""
    names = sorted(di.OPEN_CHORDS)
    notes, beat = [], 0.0
    while beat < beats:
        shape = di.OPEN_CHORDS[names[int(rng.integers(len(names)))]]
        vel = int(np.clip(rng.normal(velocity, 12), 30, 127))
        played = [S.OPEN_STRINGS[s] + f for s, f in enumerate(shape) if f is not None]
        for i, note in enumerate(played):
            notes.append((beat + i * spread, 1.9, note, max(1, vel - 2 * i)))
        beat += 2.0
    return notes


def steel_chords(rng):
    return gmriffs.render(_chord_notes(rng, 6, 0.03, 100), 25, 100)


def jazz_lead(rng):
    scale = gmriffs.SCALES["dorian"]
    root = int(rng.choice([50, 52, 55, 57]))
    notes, beat = [], 0.0
    while beat < 7.5:
        length = float(rng.choice([0.5, 0.5, 1.0, 0.25]))
        note = root + 12 * int(rng.integers(0, 2)) + scale[int(rng.integers(len(scale)))]
        notes.append((beat, length * 0.9, note, int(np.clip(rng.normal(85, 18), 35, 127))))
        beat += length
    return gmriffs.render(notes, 26, 120)


def clean_arpeggio(rng):
    notes = []
    for bar in range(3):
        shape = di.OPEN_CHORDS[sorted(di.OPEN_CHORDS)[int(rng.integers(len(di.OPEN_CHORDS)))]]
        played = [S.OPEN_STRINGS[s] + f for s, f in enumerate(shape) if f is not None]
        order = played + played[-2:0:-1]
        for k in range(8):
            notes.append((bar * 4 + k * 0.5, 1.5, order[k % len(order)], int(rng.integers(60, 110))))
    return gmriffs.render(notes, 27, 96)


def low_riff(rng):
    root = int(rng.choice([33, 35, 36, 38]))
    notes, beat = [], 0.0
    while beat < 7.5:
        vel = int(np.clip(rng.normal(100, 15), 50, 127))
        if rng.random() < 0.75:
            notes += [(beat, 0.2, root, vel), (beat, 0.2, root + 7, vel - 8)]
        else:
            note = root + int(rng.choice([3, 5, 6, 10, 12]))
            notes.append((beat, 0.45, note, vel))
        beat += 0.25 if rng.random() < 0.7 else 0.5
    return gmriffs.render(notes, 28, 110)


MATERIALS = {
    "low palm mutes": low_palm_mutes,
    "wide bends": wide_bends,
    "open chords": open_chords,
    "steel-string chords": steel_chords,
    "jazz lead": jazz_lead,
    "clean arpeggio": clean_arpeggio,
    "low muted riff": low_riff,
    "humbucker lead": single_lead,
}


def _pieces(rng, max_seconds=4.5):
    out = []
    for name, make in MATERIALS.items():
        x = di._normalise(make(rng))[:int(max_seconds * SR)]
        fade = np.minimum(1.0, (len(x) - np.arange(len(x))) / (0.02 * SR))
        out.append((name, x * fade / np.max(np.abs(x))))
    return out


def sine(level_dbfs, seconds=SINE_SECONDS, freq=SINE_HZ):
    t = np.arange(int(seconds * SR)) / SR
    fade = np.minimum(1.0, np.minimum(t, seconds - t) / 0.01)
    return np.sin(2 * np.pi * freq * t) * fade * 10.0 ** (level_dbfs / 20.0)


def _assemble(items, gap_s=0.3):
    parts, sections, pos = [], [], 0
    gap = np.zeros(int(gap_s * SR))
    for kind, x, level in items:
        sections.append({"kind": kind, "start": pos, "end": pos + len(x),
                         "peak_dbfs": None if level is None else round(level, 2)})
        parts += [x, gap]
        pos += len(x) + len(gap)
    return np.concatenate(parts).astype(np.float32), sections


def build_test(seed=4):
    """Every piece at every TEST_LEVELS peak, then the sine levels, then silence."""
    pieces = _pieces(np.random.default_rng(seed))
    items = []
    for level in TEST_LEVELS:
        items += [(name, x * 10.0 ** (level / 20.0), level) for name, x in pieces]
    items += [("sine %g Hz" % SINE_HZ, sine(level), level) for level in SINE_LEVELS]
    items.append(("silence", np.zeros(int(SILENCE_SECONDS * SR)), None))
    return _assemble(items)


def build_extra(seed=3, rounds=2):
    """rounds x every material, each piece at its own level from the grid."""
    rng = np.random.default_rng(seed)
    levels = list(rng.permutation(di.LEVEL_GRID))
    items = []
    for _ in range(rounds):
        for name, x in _pieces(rng):
            if not levels:
                levels = list(rng.permutation(di.LEVEL_GRID))
            level = float(levels.pop())
            items.append((name, x * 10.0 ** (level / 20.0), level))
    order = rng.permutation(len(items))
    return _assemble([items[i] for i in order])
