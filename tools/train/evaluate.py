"""Measures the shipped amp models against their captures on the held-out audio and plots them.

    /usr/bin/python3 tools/train/evaluate.py [--channel heavy|clean] [--from-checkpoint] [--no-figure]

For each channel: the plain error-to-signal ratio (no pre-emphasis) over the whole validation
part, the pre-emphasised one, and the ESR per played section grouped by the DI's section peak
level into low (-36 to -30 dBFS), middle (-27 to -15 dBFS) and high (-12 to -3 dBFS) bands.
Writes tools/train/work/evaluation.json, prints a table, and draws docs/amp-models.png: target
and model over a few milliseconds of a held-out riff, and their spectra over the whole riff.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402  (before torch: picks the BLAS)

import numpy as np  # noqa: E402
import torch  # noqa: E402

BANDS = (("low", -36.0, -30.0), ("middle", -27.0, -15.0), ("high", -12.0, -3.0))
PLAYED_EXCLUDED = ("silence", "noise bursts", "sine sweep")
FIGURE = os.path.join(common.ROOT, "docs", "amp-models.png")
WAVE_MS = 6.0


def band_of(level):
    for name, lo, hi in BANDS:
        if lo - 1.5 <= level <= hi + 1.5:
            return name
    return None


def load(channel, from_checkpoint):
    if from_checkpoint:
        weights, state = common.best_weights(channel)
        return common.model_from_weights(weights, torch.float32), "checkpoint step %d" % state["best"]["step"]
    path = os.path.join(common.RESOURCES, "%s_amp.json" % channel)
    with open(path) as f:
        return common.kw.load_model(json.load(f), torch.float32), os.path.relpath(path, common.ROOT)


def rms_db(x):
    return round(float(10 * np.log10(max(np.mean(np.square(x)), 1e-30))), 1)


def evaluate(channel, data, model):
    y = common.run_model(model, data.di_val)
    t = data.val.astype(np.float64)
    emph = lambda s: s[1:] - common.PRE_EMPHASIS * s[:-1]  # noqa: E731
    result = {"val_esr": common.esr_np(y, t), "val_esr_pre_emphasised": common.esr_np(emph(y), emph(t)),
              "val_seconds": round(len(t) / common.SAMPLE_RATE, 2), "sections": [], "bands": {}}
    sums = {}
    for s in data.val_sections():
        a, b = s["start"], s["end"]
        err, sig = float(np.sum((t[a:b] - y[a:b]) ** 2)), float(np.sum(t[a:b] ** 2))
        # Silence has no signal to divide by: report what the model puts out there instead.
        quiet = s["peak_dbfs"] is None
        entry = {"kind": s["kind"], "di_peak_dbfs": s["peak_dbfs"], "esr": None if quiet else err / sig,
                 "target_rms_dbfs": rms_db(t[a:b]), "model_rms_dbfs": rms_db(y[a:b])}
        result["sections"].append(entry)
        if s["peak_dbfs"] is not None and s["kind"] not in PLAYED_EXCLUDED:
            band = band_of(s["peak_dbfs"])
            if band:
                e, g, levels = sums.get(band, (0.0, 0.0, []))
                sums[band] = (e + err, g + sig, levels + [s["peak_dbfs"]])
    for name, _, _ in BANDS:
        if name in sums:
            e, g, levels = sums[name]
            result["bands"][name] = {"esr": e / g, "di_peaks_dbfs": sorted(levels)}
    return result, y


def riff_section(data):
    riffs = [s for s in data.val_sections() if "riff" in s["kind"] and s["peak_dbfs"] is not None]
    if not riffs:
        return 0, len(data.val)
    s = max(riffs, key=lambda s: s["peak_dbfs"])
    return s["start"], s["end"]


def figure(runs, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from scipy.signal import welch

    fig, axes = plt.subplots(len(runs), 2, figsize=(12, 4.2 * len(runs)), squeeze=False)
    for row, (channel, data, y) in enumerate(runs):
        t = data.val.astype(np.float64)
        a, b = riff_section(data)
        kind = next((s["kind"] for s in data.val_sections() if s["start"] == a), "validation part")
        # A few ms around the riff's loudest moment.
        n = int(WAVE_MS * common.SAMPLE_RATE / 1000)
        energy = np.convolve(t[a:b] ** 2, np.ones(n), mode="valid")
        s0 = a + int(np.argmax(energy))
        ms = np.arange(n) * 1000.0 / common.SAMPLE_RATE
        ax = axes[row][0]
        ax.plot(ms, t[s0:s0 + n], color="black", lw=1.6, label="capture target")
        ax.plot(ms, y[s0:s0 + n], color="#e0301e", lw=1.0, ls="--", label="model")
        ax.set_title("%s: %s, %.1f s into the held-out part" % (channel.capitalize(), kind, s0 / common.SAMPLE_RATE))
        ax.set_xlabel("ms")
        ax.set_ylabel("amplitude")
        ax.grid(alpha=0.3)
        ax.legend(loc="upper right")
        ax = axes[row][1]
        f, pt = welch(t[a:b], common.SAMPLE_RATE, nperseg=4096)
        _, py = welch(y[a:b], common.SAMPLE_RATE, nperseg=4096)
        _, pe = welch(t[a:b] - y[a:b], common.SAMPLE_RATE, nperseg=4096)
        keep = f >= 20
        for p, style, label in ((pt, dict(color="black", lw=1.6), "capture target"),
                                (py, dict(color="#e0301e", lw=1.0, ls="--"), "model"),
                                (pe, dict(color="#3060c0", lw=0.8), "difference")):
            ax.semilogx(f[keep], 10 * np.log10(p[keep] + 1e-20), label=label, **style)
        ax.set_xlim(20, 20000)
        ax.set_title("%s: spectrum of the whole riff (Welch, 4096)" % channel.capitalize())
        ax.set_xlabel("Hz")
        ax.set_ylabel("dB / Hz")
        ax.grid(alpha=0.3, which="both")
        ax.legend(loc="lower left")
    fig.tight_layout()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fig.savefig(path, dpi=90, metadata={"Software": None})
    print("wrote %s" % os.path.relpath(path, common.ROOT))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--channel", choices=common.CHANNELS, action="append")
    ap.add_argument("--from-checkpoint", action="store_true", help="the best checkpointed weights, not resources/")
    ap.add_argument("--data", default=common.CAPTURES)
    ap.add_argument("--checkpoint-dir", default=common.CHECKPOINTS)
    ap.add_argument("--no-figure", action="store_true")
    ap.add_argument("--figure", default=FIGURE)
    args = ap.parse_args(argv)
    torch.set_num_threads(1)
    common.CHECKPOINTS = args.checkpoint_dir

    results, runs = {}, []
    for channel in args.channel or common.CHANNELS:
        data = common.Captures(channel, args.data)
        model, source = load(channel, args.from_checkpoint)
        result, y = evaluate(channel, data, model)
        result["model"] = source
        results[channel] = result
        runs.append((channel, data, y))
        print("%s (%s): validation ESR %.5f plain, %.5f pre-emphasised, %.1f s held out" % (
            channel, source, result["val_esr"], result["val_esr_pre_emphasised"], result["val_seconds"]))
        for name, band in result["bands"].items():
            print("  %-6s band (DI peaks %s dBFS): ESR %.5f" % (
                name, ", ".join("%g" % v for v in band["di_peaks_dbfs"]), band["esr"]))
        for s in result["sections"]:
            level = "-" if s["di_peak_dbfs"] is None else "%g" % s["di_peak_dbfs"]
            print("    %-22s %6s dBFS  ESR %-8s  target RMS %6.1f dBFS, model RMS %6.1f dBFS" % (
                s["kind"], level, "-" if s["esr"] is None else "%.5f" % s["esr"], s["target_rms_dbfs"],
                s["model_rms_dbfs"]))
    os.makedirs(common.WORK, exist_ok=True)
    with open(os.path.join(common.WORK, "evaluation.json"), "w") as f:
        json.dump(results, f, indent=1)
    if not args.no_figure:
        figure(runs, args.figure)


if __name__ == "__main__":
    main()
