"""The training DI: guitar phrases, GM riffs and test signals at a spread of levels.

A part (training or validation) is a list of sections, each rendered at its own peak level
so that the loudest playing of the file spans LEVEL_GRID. Every random choice comes from a
seeded generator, so the same seed always gives the same samples.
"""

import numpy as np
from scipy import signal

import gmriffs
import strings as S

SR = S.SR
LEVEL_GRID = np.arange(-36.0, -2.9, 3.0)  # section peak levels in dBFS: -36 .. -3

# Open-chord shapes, frets per string low E .. high e (None: not played).
OPEN_CHORDS = {
    "E": (0, 2, 2, 1, 0, 0), "Em": (0, 2, 2, 0, 0, 0), "A": (None, 0, 2, 2, 2, 0),
    "Am": (None, 0, 2, 2, 1, 0), "D": (None, None, 0, 2, 3, 2), "G": (3, 2, 0, 0, 0, 3),
    "C": (None, 3, 2, 0, 1, 0), "F": (1, 3, 3, 2, 1, 1), "B7": (None, 2, 1, 2, 0, 2),
}


class Guitar:
    """Collects note events and renders them; a new note on a string damps the previous one."""

    def __init__(self, rng, pickup=None):
        self.rng = rng
        self.events = []  # (start s, string, MIDI note, max length s, amplitude, pluck kwargs)
        self.pickup = pickup or S.Pickup()

    def note(self, start, string, note, length, velocity, **kw):
        self.events.append((start, string, note, length, velocity, kw))

    def render(self):
        if not self.events:
            return np.zeros(1)
        by_string = {}
        for ev in sorted(self.events, key=lambda e: e[0]):
            by_string.setdefault(ev[1], []).append(ev)
        end = max(e[0] + e[3] for e in self.events) + 0.5
        out = np.zeros(int(end * SR) + SR)
        for evs in by_string.values():
            for i, (start, _, note, length, vel, kw) in enumerate(evs):
                if i + 1 < len(evs):
                    length = min(length, evs[i + 1][0] - start)
                f = float(S.midi_hz(note))
                # Higher notes lose their partials faster per second; brighten their loop filter.
                kw = dict(kw)
                kw.setdefault("bright", float(np.clip(0.22 + 0.004 * (note - 40), 0.2, 0.45)))
                kw.setdefault("t60", float(np.clip(4.5 - 0.06 * (note - 40), 0.8, 4.5)))
                kw.setdefault("pick", float(self.rng.uniform(0.08, 0.3)))
                y = S.pluck(f, max(length, 0.02), self.rng, velocity=vel, **kw)
                y = self.pickup.apply(y, f) * (0.15 + 0.85 * vel ** 1.6)
                a = int(start * SR)
                out[a:a + len(y)] += y[:len(out) - a]
        return out


def _normalise(x):
    x = S.highpass_dc(x)
    nz = np.nonzero(np.abs(x) > 1e-6 * np.max(np.abs(x)))[0]
    x = x[:nz[-1] + 1] if len(nz) else x
    return x / np.max(np.abs(x))


def single_notes(rng):
    g = Guitar(rng)
    t = 0.0
    for _ in range(int(rng.integers(8, 16))):
        string = int(rng.integers(0, 6))
        fret = int(rng.integers(0, 20 if string < 5 else 24))
        dur = float(rng.choice([0.15, 0.25, 0.4, 0.6, 1.0]))
        vel = float(rng.uniform(0.25, 1.0))
        kw = {}
        if rng.random() < 0.2:
            kw["vibrato"] = (float(rng.uniform(4.5, 6.5)), float(rng.uniform(0.15, 0.4)), 0.1)
            dur += 0.6
        g.note(t, string, S.OPEN_STRINGS[string] + fret, dur, vel, **kw)
        t += dur * float(rng.uniform(0.8, 1.0))
    return g.render()


def bends(rng):
    g = Guitar(rng)
    t = 0.0
    for _ in range(int(rng.integers(3, 6))):
        string = int(rng.integers(2, 6))
        fret = int(rng.integers(5, 17))
        amount = float(rng.choice([1.0, 2.0, 2.0, 3.0]))
        rise = float(rng.uniform(0.08, 0.3))
        hold = float(rng.uniform(0.2, 0.6))
        dur = rise * 2 + hold + float(rng.uniform(0.2, 0.6))
        g.note(t, string, S.OPEN_STRINGS[string] + fret, dur, float(rng.uniform(0.5, 1.0)),
               bend=(float(rng.uniform(0.05, 0.2)), rise, amount, hold if rng.random() < 0.6 else None),
               vibrato=(5.5, 0.25, rise + 0.2) if rng.random() < 0.4 else None)
        t += dur
    return g.render()


def power_chords(rng, palm=False):
    g = Guitar(rng)
    t = 0.0
    for _ in range(int(rng.integers(4, 9))):
        string = int(rng.integers(0, 3))
        fret = int(rng.integers(0, 12))
        base = S.OPEN_STRINGS[string] + fret
        dur = float(rng.choice([0.12, 0.18, 0.25])) if palm else float(rng.choice([0.3, 0.5, 0.8, 1.2]))
        reps = int(rng.integers(2, 7)) if palm else 1
        for _ in range(reps):
            vel = float(rng.uniform(0.4, 1.0))
            kw = {"t60": float(rng.uniform(0.12, 0.3)), "bright": 0.12, "release": 0.02} if palm else {}
            for k, iv in enumerate((0, 7, 12)):
                if k == 2 and rng.random() < 0.4:
                    continue
                g.note(t + 0.004 * k, string + k, base + iv, dur, vel * (1 - 0.05 * k), **kw)
            t += dur
    return g.render()


def strums(rng):
    g = Guitar(rng)
    t = 0.0
    names = sorted(OPEN_CHORDS)
    for _ in range(int(rng.integers(2, 5))):
        shape = OPEN_CHORDS[names[int(rng.integers(len(names)))]]
        beat = float(rng.uniform(0.22, 0.4))
        for k in range(int(rng.choice([4, 8]))):
            down = k % 2 == 0 or rng.random() < 0.3
            speed = float(rng.uniform(0.004, 0.018))
            vel = float(rng.uniform(0.55, 1.0) if down else rng.uniform(0.3, 0.7))
            order = range(6) if down else range(5, 1, -1)
            for i, s in enumerate(order):
                if shape[s] is None:
                    continue
                g.note(t + i * speed, s, S.OPEN_STRINGS[s] + shape[s], beat * 2.5, vel * float(rng.uniform(0.85, 1.0)))
            t += beat
        t += beat
    return g.render()


def arpeggios(rng):
    g = Guitar(rng)
    t = 0.0
    names = sorted(OPEN_CHORDS)
    for _ in range(int(rng.integers(2, 4))):
        shape = OPEN_CHORDS[names[int(rng.integers(len(names)))]]
        played = [s for s in range(6) if shape[s] is not None]
        step = float(rng.uniform(0.12, 0.25))
        for k in range(8):
            s = played[k % len(played)] if k < len(played) else played[-1 - (k % len(played))]
            g.note(t, s, S.OPEN_STRINGS[s] + shape[s], 2.5, float(rng.uniform(0.35, 0.9)))
            t += step
    return g.render()


PHRASES = {
    "single notes": single_notes,
    "bends": bends,
    "power chords": power_chords,
    "palm mutes": lambda rng: power_chords(rng, palm=True),
    "strums": strums,
    "arpeggios": arpeggios,
}


def sweep(seconds=4.0, f0=20.0, f1=20000.0):
    t = np.arange(int(seconds * SR)) / SR
    k = np.log(f1 / f0)
    x = np.sin(2 * np.pi * f0 * seconds / k * (np.exp(t / seconds * k) - 1.0))
    fade = np.minimum(1.0, np.minimum(t, seconds - t) / 0.01)
    return x * fade


def noise_bursts(rng, count=6):
    """White and pink bursts (100..300 ms) at several relative levels, with gaps."""
    parts = []
    for i in range(count):
        n = int(rng.uniform(0.1, 0.3) * SR)
        x = rng.standard_normal(n)
        if i % 2:
            b, a = [0.049922035, -0.095993537, 0.050612699, -0.004408786], [1, -2.494956002, 2.017265875, -0.522189400]
            x = signal.lfilter(b, a, x)
        x *= np.hanning(n) ** 0.1 * 10.0 ** (-float(rng.uniform(0, 30)) / 20.0)
        parts += [x, np.zeros(int(0.1 * SR))]
    return np.concatenate(parts)


class LevelCycle:
    """Hands out section levels so that each kind of material cycles through the whole grid."""

    def __init__(self, rng, shared=None):
        self.rng = rng
        self.queues = {}
        self.shared = shared

    def next(self, kind):
        if self.shared is not None:
            kind = "shared"
        q = self.queues.get(kind)
        if not q:
            q = list(self.rng.permutation(LEVEL_GRID if self.shared is None else self.shared))
            self.queues[kind] = q
        return float(q.pop())


def build_part(seed, phrase_rounds, riff_count, sweep_levels, noise_levels, silence_s,
               phrase_names=None, level_set=None):
    """Returns (signal, sections): sections are dicts with kind, start, end (samples), level.
    phrase_names limits the phrase kinds; level_set, if given, is shuffled and shared by all
    phrases and riffs (for a short part, so that its few sections still span the range)."""
    rng = np.random.default_rng(seed)
    levels = LevelCycle(rng, level_set)
    items = []
    for _ in range(phrase_rounds):
        for name in phrase_names or PHRASES:
            items.append((name, _normalise(PHRASES[name](rng)), levels.next(name)))
    programs = sorted(gmriffs.PROGRAMS)
    for i in range(riff_count):
        notes, bpm = gmriffs.riff(rng)
        prog = programs[i % len(programs)]
        items.append(("GM riff program %d" % prog, _normalise(gmriffs.render(notes, prog, bpm)),
                      levels.next("riff")))
    order = rng.permutation(len(items))
    items = [items[i] for i in order]
    # Test signals go to fixed places so that the file starts and ends with playing.
    for lv in sweep_levels:
        items.insert(int(rng.integers(1, len(items))), ("sine sweep", sweep(), float(lv)))
    for lv in noise_levels:
        items.insert(int(rng.integers(1, len(items))), ("noise bursts", _normalise(noise_bursts(rng)), float(lv)))
    items.insert(len(items) // 2, ("silence", np.zeros(int(silence_s * SR)), None))

    parts, sections, pos = [], [], 0
    for kind, x, lv in items:
        if lv is not None:
            x = x * 10.0 ** (lv / 20.0)
        gap = np.zeros(int(rng.uniform(0.15, 0.4) * SR))
        sections.append({"kind": kind, "start": pos, "end": pos + len(x),
                         "peak_dbfs": None if lv is None else round(lv, 2)})
        parts += [x, gap]
        pos += len(x) + len(gap)
    return np.concatenate(parts).astype(np.float32), sections
