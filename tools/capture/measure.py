"""Measurements that pick the amp settings: distortion and gain against level,
small-signal frequency response, tightness, fizz and the latency of a chain.

Every measurement renders test signals through a chain of LV2 stages with the
in-process host, so the figures belong to exactly the settings that render the
captures. Run directly to print the tables for the chains in amps.json:

    /usr/bin/python3 tools/capture/measure.py [heavy|clean ...]
"""

import json
import os
import sys

import numpy as np

import lv2host

SR = 48000
HERE = os.path.dirname(os.path.abspath(__file__))


def db(x):
    return 20.0 * np.log10(np.maximum(np.abs(x), 1e-20))


def load_amps():
    with open(os.path.join(HERE, "amps.json")) as f:
        return json.load(f)


def chain_of(amp):
    """(uri, controls) stages of one amp entry in amps.json, with its input gain folded in front."""
    return [(s["uri"], s.get("controls", {})) for s in amp["stages"]]


class Rig:
    """A chain plus a fixed linear gain in front (how hard the DI hits the first stage)."""

    def __init__(self, chain, input_gain_db=0.0, output_gain_db=0.0):
        self.chain = chain
        self.gin = 10.0 ** (input_gain_db / 20.0)
        self.gout = 10.0 ** (output_gain_db / 20.0)

    def __call__(self, x):
        return lv2host.render_isolated(self.chain, np.asarray(x, np.float64) * self.gin, SR) * self.gout


def _tone_amplitude(y, freq, n):
    """Amplitude of one sinusoid over the last n samples (freq on an FFT bin of n), Hann-windowed."""
    seg = y[-n:].astype(np.float64)
    w = np.hanning(n)
    spec = np.fft.rfft(seg * w)
    k = int(round(freq * n / SR))
    # Sum the main lobe (3 bins) in power so leakage from small misalignment is kept.
    p = np.sum(np.abs(spec[max(k - 1, 0):k + 2]) ** 2)
    return np.sqrt(p / 1.5) * 2.0 / np.sum(w)


def thd_sweep(rig, freq=220.0, levels=range(-40, 1, 4), seconds=0.6, harmonics=15):
    """Per input peak level (dBFS): THD (%), fundamental gain (dB), output peak and RMS (dBFS),
    and the level of the 2nd/3rd harmonics relative to the fundamental (dB)."""
    n = SR // 2  # 0.5 s: 220 Hz and every harmonic sit on bins (2 Hz resolution)
    seg_len = int(seconds * SR) + n
    t = np.arange(seg_len) / SR
    fade = np.minimum(1.0, t / 0.01)
    gap = np.zeros(SR // 10)
    parts, spans = [], []
    pos = 0
    for lv in levels:
        s = 10.0 ** (lv / 20.0) * np.sin(2 * np.pi * freq * t) * fade
        parts += [s, gap]
        spans.append((pos, pos + seg_len))
        pos += seg_len + len(gap)
    y = rig(np.concatenate(parts))
    rows = []
    for lv, (a, b) in zip(levels, spans):
        seg = y[a:b]
        fund = _tone_amplitude(seg, freq, n)
        hs = [_tone_amplitude(seg, freq * h, n) for h in range(2, harmonics + 1) if freq * h < SR / 2 - 100]
        steady = seg[-n:]
        rows.append({
            "in_dbfs": float(lv),
            "thd_pct": float(100.0 * np.sqrt(np.sum(np.square(hs))) / max(fund, 1e-20)),
            "gain_db": float(db(fund) - lv),
            "out_peak_dbfs": float(db(np.max(np.abs(steady)))),
            "out_rms_dbfs": float(db(np.sqrt(np.mean(steady ** 2)))),
            "h2_db": float(db(hs[0]) - db(fund)),
            "h3_db": float(db(hs[1]) - db(fund)),
        })
    return rows


RESPONSE_FREQS = [40, 60, 80, 100, 150, 200, 300, 500, 700, 1000, 1500, 2000, 3000, 4000, 5000,
                  6000, 8000, 10000, 12000, 16000]


def response(rig, level_dbfs=-60.0, freqs=RESPONSE_FREQS):
    """Stepped-sine gain (dB) at each frequency for a small input."""
    n = SR // 10  # 10 Hz bins
    seg_len = n + SR // 5
    t = np.arange(seg_len) / SR
    fade = np.minimum(1.0, t / 0.005)
    amp = 10.0 ** (level_dbfs / 20.0)
    y = rig(np.concatenate([amp * np.sin(2 * np.pi * f * t) * fade for f in freqs]))
    return {int(f): float(db(_tone_amplitude(y[i * seg_len:(i + 1) * seg_len], f, n)) - level_dbfs)
            for i, f in enumerate(freqs)}


def onset_level(rig, freq, thd_pct=10.0, levels=range(-60, 1, 3)):
    """Input peak level (dBFS) at which a sine of freq first reaches thd_pct distortion
    (linear interpolation in dB between sweep points); None if it never does."""
    rows = thd_sweep(rig, freq=freq, levels=levels, seconds=0.1, harmonics=8)
    prev = None
    for r in rows:
        if r["thd_pct"] >= thd_pct:
            if prev is None:
                return r["in_dbfs"]
            a, b = np.log(prev["thd_pct"] + 1e-9), np.log(r["thd_pct"])
            return prev["in_dbfs"] + (np.log(thd_pct) - a) / (b - a) * (r["in_dbfs"] - prev["in_dbfs"])
        prev = r
    return None


def tightness(rig):
    """How much more level (dB) an 80 Hz sine needs than a 660 Hz sine to reach 10 % THD. A tight
    amp filters the low end before its distortion, so low notes saturate later: positive is tight,
    zero or negative means the bass drives the clipping (flub)."""
    lo, mid = onset_level(rig, 80.0), onset_level(rig, 660.0)
    return None if lo is None or mid is None else float(lo - mid)


def power_chord(seconds=1.5, f0=82.41, level_dbfs=-12.0):
    """A static E5 power chord made of decaying harmonic tones; a test stimulus, not a DI part."""
    t = np.arange(int(seconds * SR)) / SR
    x = np.zeros_like(t)
    for ratio in (1.0, 1.5, 2.0):
        for h in range(1, 20):
            f = f0 * ratio * h
            if f > 8000:
                break
            x += np.sin(2 * np.pi * f * t + h) / h ** 1.2 * np.exp(-t * (1.0 + 0.3 * h))
    return x * 10.0 ** (level_dbfs / 20.0) / np.max(np.abs(x))


def fizz(rig, level_dbfs=-12.0):
    """Share of the output power above 6 kHz (dB re total) for a power chord; lower is smoother."""
    y = rig(power_chord(level_dbfs=level_dbfs))[SR // 10:]
    spec = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
    f = np.fft.rfftfreq(len(y), 1.0 / SR)
    return float(10 * np.log10(np.sum(spec[f > 6000]) / np.sum(spec) + 1e-20))


def impulse_response(rig, level_dbfs=-40.0, length=4096):
    """Impulse response of the chain estimated from a small white-noise burst by spectral
    division (at a small level the chain is close to linear)."""
    rng = np.random.default_rng(7)
    n = SR
    x = np.zeros(n + SR // 2)
    x[:n] = rng.standard_normal(n) * 10.0 ** (level_dbfs / 20.0) / 4.0
    y = rig(x)
    m = 1 << 17
    X, Y = np.fft.rfft(x, m), np.fft.rfft(y, m)
    return np.fft.irfft(Y * np.conj(X) / (np.abs(X) ** 2 + 1e-12 * np.max(np.abs(X) ** 2)), m)[:length]


def latency(rig, level_dbfs=-40.0):
    """Peak and 10 % onset lag (samples) of the chain's small-signal impulse response."""
    h = impulse_response(rig, level_dbfs)
    peak = int(np.argmax(np.abs(h)))
    return {"peak": peak, "onset": int(np.argmax(np.abs(h) > 0.1 * np.abs(h[peak])))}


def report(name, amp):
    """Markdown tables of one amp entry: THD, gain and compression against level, response,
    tightness, fizz and latency."""
    rig = Rig(chain_of(amp), amp.get("input_gain_db", 0.0))
    out = ["### %s" % name, "", amp["description"], "",
           "THD and level of a 220 Hz sine against its input peak (input gain %+.1f dB included):" % amp.get("input_gain_db", 0.0), "",
           "| input dBFS | THD % | H2 dBc | H3 dBc | gain dB | output peak dBFS | output RMS dBFS |",
           "|---:|---:|---:|---:|---:|---:|---:|"]
    rows = thd_sweep(rig)
    for r in rows:
        out.append("| %.0f | %.2f | %.1f | %.1f | %.1f | %.1f | %.1f |" % (
            r["in_dbfs"], r["thd_pct"], r["h2_db"], r["h3_db"], r["gain_db"], r["out_peak_dbfs"], r["out_rms_dbfs"]))
    span_in = rows[-1]["in_dbfs"] - rows[0]["in_dbfs"]
    span_out = rows[-1]["out_rms_dbfs"] - rows[0]["out_rms_dbfs"]
    out += ["", "Compression: %.0f dB more input gives %.1f dB more output RMS (%.1f:1 overall)." % (
        span_in, span_out, span_in / max(span_out, 1e-3)), ""]
    resp = response(rig)
    ref = resp[1000]
    out += ["Small-signal response (-60 dBFS stepped sines), dB re 1 kHz; gain at 1 kHz %.1f dB:" % ref, "",
            "| " + " | ".join("%g" % f for f in resp) + " |", "|" + "---:|" * len(resp),
            "| " + " | ".join("%+.1f" % (g - ref) for g in resp.values()) + " |", ""]
    lo, mid = onset_level(rig, 80.0), onset_level(rig, 660.0)
    fmt = lambda v: "never (up to 0 dBFS)" if v is None else "%.1f dBFS" % v
    out += ["Tightness: 10 %% THD is reached at %s for 80 Hz and %s for 660 Hz." % (fmt(lo), fmt(mid)), ""]
    out += ["Fizz: power above 6 kHz for an E5 power chord peaking at -12 dBFS: %.1f dB re total." % fizz(rig), ""]
    lat = latency(rig)
    out += ["Small-signal impulse response: peak at %d samples, 10 %% onset at %d samples." % (lat["peak"], lat["onset"]), ""]
    return "\n".join(out)


if __name__ == "__main__":
    amps = load_amps()
    for key in sys.argv[1:] or sorted(amps["amps"]):
        print(report(key, amps["amps"][key]))
