"""Plucked-string guitar DI synthesis (extended Karplus-Strong).

Each note is a digital waveguide: a delay line one period long with a
fractional-delay read (linear interpolation, so pitch can glide for bends and
vibrato), a two-tap loop low-pass whose weight sets the brightness, and a loop
gain that sets the T60 decay. The excitation is a one-period noise burst,
low-passed more for softer picking and comb-filtered at the pick position.
The output is taken at a pickup position (second comb) and through a
magnetic-pickup resonance, with no body: the sound of a guitar's DI output.

The feedback lag is at least one period, so the loop runs vectorised over
blocks a little shorter than the shortest period in the block.
"""

import numpy as np
from scipy import signal

SR = 48000
OPEN_STRINGS = (40, 45, 50, 55, 59, 64)  # MIDI notes of E2 A2 D3 G3 B3 E4


def midi_hz(note):
    return 440.0 * 2.0 ** ((np.asarray(note, dtype=np.float64) - 69.0) / 12.0)


def pluck(freq, seconds, rng, velocity=0.8, pick=0.18, bright=0.3, t60=3.0,
          release=0.04, bend=None, vibrato=None):
    """One plucked note.

    freq: fundamental in Hz; seconds: time until the note is damped; velocity 0..1 sets the
    excitation brightness (amplitude is applied by the caller); pick: pick position as a
    fraction of the string from the bridge; bright: 0 (dark) .. 0.5 (bright) loop filter weight
    toward the current sample; t60: decay time in s at the fundamental; release: damping time
    in s at the end; bend: optional (start s, rise s, semitones, hold s) pitch bend; vibrato:
    optional (rate Hz, depth semitones, start s).
    """
    n = int(seconds * SR)
    tail = int(release * SR * 3)
    total = n + tail
    t = np.arange(total) / SR
    semis = np.zeros(total)
    if bend is not None:
        b0, rise, amount, hold = bend
        ramp = np.clip((t - b0) / rise, 0.0, 1.0)
        ramp = 0.5 - 0.5 * np.cos(np.pi * ramp)
        back = np.clip((t - b0 - rise - hold) / rise, 0.0, 1.0) if hold is not None else 0.0
        back = 0.5 - 0.5 * np.cos(np.pi * back) if hold is not None else 0.0
        semis += amount * (ramp - back)
    if vibrato is not None:
        rate, depth, v0 = vibrato
        env = np.clip((t - v0) / 0.3, 0.0, 1.0)
        semis += depth * env * np.sin(2 * np.pi * rate * np.maximum(t - v0, 0.0))
    f = freq * 2.0 ** (semis / 12.0)
    # Two-tap loop filter (1-s, s) delays by s samples; the interpolated read makes up the rest.
    s = 0.5 - bright
    delay = SR / f - s

    period = int(round(SR / freq))
    exc = rng.standard_normal(period)
    # Softer picking excites fewer high partials: one-pole low-pass with a velocity-set corner.
    corner = 600.0 + 9000.0 * velocity ** 2
    a = np.exp(-2 * np.pi * corner / SR)
    exc = signal.lfilter([1 - a], [1, -a], exc)
    exc -= np.mean(exc)
    k = max(1, int(round(pick * period)))
    exc = exc - np.concatenate([np.zeros(k), exc[:-k]])

    # Per-period loop gain giving t60 at the fundamental; the loop filter adds its own HF decay.
    g = 10.0 ** (-3.0 / (t60 * freq))
    gains = np.full(total, g)
    if n < total:
        # Damping at note end: the loop gain drops so the string dies within the release time.
        gr = 10.0 ** (-3.0 / (max(release, 1e-3) * freq))
        gains[n:] = gr

    pad = int(np.ceil(delay.max())) + 4
    y = np.zeros(pad + total)
    drive = np.zeros(total)
    drive[:period] = exc
    pos = 0
    while pos < total:
        blk = max(1, min(int(delay[pos:pos + 4096].min()) - 2, total - pos))
        idx = np.arange(pos, pos + blk)
        read = idx + pad - delay[idx]
        i0 = np.floor(read).astype(np.int64)
        fr = read - i0
        cur = (1 - fr) * y[i0] + fr * y[i0 + 1]
        prev = (1 - fr) * y[i0 - 1] + fr * y[i0]
        y[idx + pad] = drive[idx] + gains[idx] * ((1 - s) * cur + s * prev)
        pos += blk
    return y[pad:]


class Pickup:
    """Magnetic pickup: position comb (per string length) and a resonant low-pass (coil + cable)."""

    def __init__(self, position=0.22, resonance_hz=3800.0, q=1.6):
        self.position = position
        w0 = 2 * np.pi * resonance_hz / SR
        alpha = np.sin(w0) / (2 * q)
        b = np.array([(1 - np.cos(w0)) / 2, 1 - np.cos(w0), (1 - np.cos(w0)) / 2])
        a = np.array([1 + alpha, -2 * np.cos(w0), 1 - alpha])
        self.b, self.a = b / a[0], a / a[0]

    def apply(self, y, freq):
        period = SR / freq
        k = max(1, int(round(self.position * period)))
        y = y - np.concatenate([np.zeros(k), y[:-k]]) * 0.9
        return signal.lfilter(self.b, self.a, y)


def highpass_dc(x):
    """Removes DC and sub-audio drift the way a pickup/input coupling would (20 Hz, 2nd order)."""
    b, a = signal.butter(2, 20.0 / (SR / 2), "high")
    return signal.lfilter(b, a, x)
