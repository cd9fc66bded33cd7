"""Builds the amp-model training data: the synthetic DI and its Heavy and Clean captures.

    /usr/bin/python3 tools/capture/make_captures.py [--out DIR]

Writes di_<part>.wav, heavy_<part>.wav, clean_<part>.wav for the parts train, val, extra (more
training) and test (held out from everything; tools/train/evaluate.py) (32-bit float, mono,
48 kHz, equal lengths per part) and manifest.json into tools/capture/work/ (or DIR).
Every step is seeded or fixed, so a rebuild on the same Debian packages gives the same files.
"""

import argparse
import hashlib
import json
import os
import sys
import time

import numpy as np
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import di  # noqa: E402
import holdout  # noqa: E402
import measure  # noqa: E402

SR = 48000
NOMINAL_DBFS = -12.0         # loudest playing as the input learner delivers it
TARGET_PEAK_DBFS = -6.0      # where a capture's nominal-level peaks are put
NONCAUSAL_LIMIT_DB = -35.0   # share of the impulse response allowed ahead of the input after alignment
LEAD_IN_S = 0.5              # silence before the first section, so every part starts at rest

PARTS = {
    # Training: four rounds of every phrase kind, nine GM riffs, three sweeps, noise and silence.
    "train": dict(seed=1, phrase_rounds=4, riff_count=9, sweep_levels=(-30.0, -18.0, -6.0),
                  noise_levels=(-33.0, -21.0, -9.0), silence_s=2.0),
    # Validation: other seeds, so its riffs and phrases are never seen in training.
    "val": dict(seed=2, phrase_rounds=1, riff_count=3, sweep_levels=(), noise_levels=(-15.0,), silence_s=0.5,
                phrase_names=("single notes", "power chords", "palm mutes", "strums"),
                level_set=(-36.0, -30.0, -24.0, -18.0, -12.0, -6.0, -3.0)),
    # Extra training: lower tunings, wide bends, other pickups, steel chords, jazz and clean lines.
    "extra": dict(builder=holdout.build_extra),
    # The test part: the same kinds from another seed, never trained on nor used to stop training.
    "test": dict(builder=holdout.build_test),
}


def write_wav(path, x):
    wavfile.write(path, SR, np.asarray(x, dtype=np.float32))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def alignment_delay(rig):
    """Samples to remove from a capture so that at most NONCAUSAL_LIMIT_DB of the chain's
    small-signal impulse response lies ahead of its input (the model is causal)."""
    h = measure.impulse_response(rig)
    early = np.concatenate([[0.0], np.cumsum(h ** 2)]) / np.sum(h ** 2)
    limit = 10.0 ** (NONCAUSAL_LIMIT_DB / 10.0)
    delay = int(np.nonzero(early <= limit)[0].max())
    return {"samples": delay, "ir_peak": int(np.argmax(np.abs(h))),
            "energy_ahead_db": float(10 * np.log10(max(early[delay], 1e-30))),
            "energy_ahead_if_one_more_db": float(10 * np.log10(max(early[delay + 1], 1e-30)))}


def residual_lag(x, y, span=64):
    """Lag (samples) of the largest cross-correlation between input and aligned target."""
    m = 1 << int(np.ceil(np.log2(len(x) + span)))
    c = np.fft.irfft(np.fft.rfft(y, m) * np.conj(np.fft.rfft(x, m)), m)
    lags = np.concatenate([np.arange(0, span + 1), np.arange(-span, 0)])
    vals = np.concatenate([c[:span + 1], c[-span:]])
    return int(lags[np.argmax(np.abs(vals))])


def peak_db(x):
    return float(20 * np.log10(max(np.max(np.abs(x)), 1e-20)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(HERE, "work"))
    ap.add_argument("--only", nargs="+", choices=sorted(PARTS), default=None,
                    help="rebuild these parts only, with the alignment and gains of the existing manifest")
    args = ap.parse_args()
    previous = None
    if args.only:
        with open(os.path.join(args.out, "manifest.json")) as f:
            previous = json.load(f)
    os.makedirs(args.out, exist_ok=True)
    t0 = time.time()
    amps = measure.load_amps()["amps"]

    parts = {}
    for name, recipe in PARTS.items():
        if args.only and name not in args.only:
            continue
        x, sections = recipe["builder"]() if "builder" in recipe else di.build_part(**recipe)
        lead = int(LEAD_IN_S * SR)
        x = np.concatenate([np.zeros(lead, np.float32), x])
        for s in sections:
            s["start"] += lead
            s["end"] += lead
        parts[name] = (x, sections)
        print("DI %s: %.1f s, %d sections" % (name, len(x) / SR, len(sections)), flush=True)

    manifest = {"sample_rate": SR, "format": "RIFF/WAVE IEEE float 32-bit, mono",
                "nominal_input_dbfs": NOMINAL_DBFS, "target_peak_dbfs": TARGET_PEAK_DBFS,
                "level_grid_dbfs": [float(v) for v in di.LEVEL_GRID], "files": {}, "amps": {}}
    if previous is not None:
        manifest = previous
    for name, (x, sections) in parts.items():
        path = os.path.join(args.out, "di_%s.wav" % name)
        write_wav(path, x)
        manifest["files"]["di_%s.wav" % name] = {"samples": len(x), "seconds": round(len(x) / SR, 3),
                                                  "peak_dbfs": round(peak_db(x), 2), "sections": sections}

    for amp_name, amp in amps.items():
        chain = measure.chain_of(amp)
        rig = measure.Rig(chain, amp.get("input_gain_db", 0.0))
        delay = alignment_delay(rig) if previous is None else previous["amps"][amp_name]["latency"]
        d = delay["samples"]
        aligned = {}
        for name, (x, sections) in parts.items():
            y = rig(np.concatenate([x, np.zeros(d, np.float32)]))
            aligned[name] = y[d:d + len(x)]
        if previous is None:
            # One gain for every part: nominal-level training sections peak at TARGET_PEAK_DBFS.
            x, sections = parts["train"]
            nominal = [s for s in sections if s["peak_dbfs"] is not None and abs(s["peak_dbfs"] - NOMINAL_DBFS) < 0.5
                       and s["kind"] not in ("sine sweep", "noise bursts")]
            nominal_peak = max(peak_db(aligned["train"][s["start"]:s["end"]]) for s in nominal)
            gain_db = TARGET_PEAK_DBFS - nominal_peak
            info = {"description": amp["description"], "input_gain_db": amp.get("input_gain_db", 0.0),
                    "stages": amp["stages"], "latency": delay, "output_gain_db": round(gain_db, 3),
                    "nominal_sections": len(nominal), "parts": {}}
        else:
            info = previous["amps"][amp_name]
            gain_db = info["output_gain_db"]
        for name, y in aligned.items():
            y = (y * 10.0 ** (gain_db / 20.0)).astype(np.float32)
            x, sections = parts[name]
            assert len(y) == len(x)
            fname = "%s_%s.wav" % (amp_name, name)
            write_wav(os.path.join(args.out, fname), y)
            per_level = {}
            for s in sections:
                if s["peak_dbfs"] is None or s["kind"] in ("sine sweep", "noise bursts"):
                    continue
                key = "%g" % s["peak_dbfs"]
                per_level[key] = max(per_level.get(key, -200.0), round(peak_db(y[s["start"]:s["end"]]), 2))
            info["parts"][name] = {"file": fname, "peak_dbfs": round(peak_db(y), 2),
                                   "residual_lag": residual_lag(x.astype(np.float64), y.astype(np.float64)),
                                   "output_peak_by_input_peak_dbfs": dict(sorted(per_level.items(), key=lambda kv: float(kv[0])))}
            manifest["files"][fname] = {"samples": len(y), "seconds": round(len(y) / SR, 3),
                                        "peak_dbfs": round(peak_db(y), 2)}
        manifest["amps"][amp_name] = info
        print("%s: latency %d samples (IR peak %d), output gain %+.2f dB, peaks %s" % (
            amp_name, d, delay["ir_peak"], gain_db, ", ".join("%s %.1f dBFS" % (n, info["parts"][n]["peak_dbfs"])
                                                              for n in aligned)), flush=True)

    for fname in manifest["files"]:
        manifest["files"][fname]["sha256"] = sha256(os.path.join(args.out, fname))
    manifest["build_seconds"] = round(time.time() - t0, 1)
    with open(os.path.join(args.out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    print("wrote %s in %.0f s" % (args.out, time.time() - t0))


if __name__ == "__main__":
    main()
