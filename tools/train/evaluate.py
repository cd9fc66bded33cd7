"""Measures the amp models against their capture rigs on held-out audio and plots them.

    /usr/bin/python3 tools/train/evaluate.py [--channel heavy|clean] [--from-checkpoint]
        [--resources DIR] [--out NAME] [--before NAME] [--no-figure]

The measure is the test part of the captures (tools/capture/holdout.py): eight pieces of another
character than the training DI, each at peak levels -30, -18, -12, -6 and -3 dBFS, a 220 Hz sine
from -36 to -3 dBFS and silence; nothing of it is trained on or used to stop training.
For each channel and level, pooled over the pieces and per piece: the plain and the
pre-emphasised (1 - 0.95 z^-1) error-to-signal ratio, the RMS level difference, the 1/3-octave
difference (Welch spectra of model and rig) with the 31-125 Hz band on its own; per sine level the
THD and the 2nd/3rd harmonics of model and rig and the fundamental's level difference; and the DC
the model alone puts out on silence after a reset. The validation part's plain ESR is printed
beside them.

Writes tools/train/work/<NAME>.json (default evaluation), prints the tables (with the figures of
--before NAME beside them when given, markdown ready for the trainer's README) and draws
docs/amp-models.png (waveform and spectrum of the loudest low riff) and docs/amp-models-levels.png
(ESR, 1/3-octave difference and THD against level, before and after).
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402  (before torch: picks the BLAS)

import numpy as np  # noqa: E402
import torch  # noqa: E402
from scipy.signal import welch  # noqa: E402

SR = common.SAMPLE_RATE
FIGURE = os.path.join(common.ROOT, "docs", "amp-models.png")
LEVEL_FIGURE = os.path.join(common.ROOT, "docs", "amp-models-levels.png")
THIRD_OCTAVES = [1000.0 * 2.0 ** (k / 3.0) for k in range(-15, 14)]  # 31.5 Hz .. 16 kHz
LOW_BAND = (31.5, 125.0)
WELCH = 16384  # 2.9 Hz bins: the 31.5 Hz third-octave band holds a few of them
GOALS = {"heavy": {-30: 0.01, -18: 0.01, -12: 0.01, -6: 0.01, -3: 0.015},
         "clean": {-30: 0.003, -18: 0.003, -12: 0.003, -6: 0.006, -3: 0.006}}
WAVE_MS = 6.0


def emph(s):
    return s[1:] - common.PRE_EMPHASIS * s[:-1]


def db(power):
    return float(10 * np.log10(max(power, 1e-30)))


def load(channel, from_checkpoint, resources):
    if from_checkpoint:
        weights, state = common.best_weights(channel)
        return common.model_from_weights(weights, torch.float32), "checkpoint step %d" % state["best"]["step"]
    path = os.path.join(resources, "%s_amp.json" % channel)
    with open(path) as f:
        return common.kw.load_model(json.load(f), torch.float32), os.path.relpath(path, common.ROOT)


def psd(x):
    f, p = welch(x, SR, nperseg=min(WELCH, len(x)), detrend=False)
    return f, p * len(x)  # weighted by length, so sums over sections pool them


def third_octaves(f, p):
    out = []
    for centre in THIRD_OCTAVES:
        lo, hi = centre * 2 ** (-1 / 6), centre * 2 ** (1 / 6)
        out.append(float(np.sum(p[(f >= lo) & (f < hi)])))
    return np.array(out)


def band(f, p, lo, hi):
    return float(np.sum(p[(f >= lo * 2 ** (-1 / 6)) & (f < hi * 2 ** (1 / 6))]))


class Pool:
    """Error, signal and spectra summed over sections."""

    def __init__(self):
        self.err = self.sig = self.err_e = self.sig_e = self.pow_y = 0.0
        self.n = 0
        self.pt = self.py = None

    def add(self, y, t):
        self.err += float(np.sum((t - y) ** 2))
        self.sig += float(np.sum(t ** 2))
        self.err_e += float(np.sum((emph(t) - emph(y)) ** 2))
        self.sig_e += float(np.sum(emph(t) ** 2))
        self.pow_y += float(np.sum(y ** 2))
        self.n += len(t)
        f, pt = psd(t)
        _, py = psd(y)
        if self.pt is None or len(pt) != len(self.pt):
            if self.pt is not None:  # a section shorter than the Welch length: resample its spectrum
                pt, py = np.interp(self.f, f, pt), np.interp(self.f, f, py)
            else:
                self.f, self.pt, self.py = f, np.zeros_like(pt), np.zeros_like(py)
        self.pt += pt
        self.py += py

    def result(self):
        bt, by = third_octaves(self.f, self.pt), third_octaves(self.f, self.py)
        return {"esr": self.err / self.sig, "esr_pre_emphasised": self.err_e / self.sig_e,
                "level_db": db(self.pow_y / self.n) - db(self.sig / self.n),
                "low_band_db": db(band(self.f, self.py, *LOW_BAND)) - db(band(self.f, self.pt, *LOW_BAND)),
                "third_octave_db": [db(a) - db(b) if b > 0 else None for a, b in zip(by, bt)]}


def tone(y, freq, k):
    """Amplitude of the k-th harmonic of freq over y (freq on a bin), Hann window, main lobe."""
    w = np.hanning(len(y))
    spec = np.fft.rfft(y * w)
    b = int(round(k * freq * len(y) / SR))
    if b + 1 >= len(spec):
        return 0.0
    return float(np.sqrt(np.sum(np.abs(spec[b - 1:b + 2]) ** 2) / 1.5) * 2.0 / np.sum(w))


def sine_measures(y, freq):
    amps = [tone(y, freq, k) for k in range(1, 41)]
    fund = max(amps[0], 1e-30)
    return {"fundamental_dbfs": 20 * np.log10(fund), "thd_percent": 100 * np.sqrt(np.sum(np.square(amps[1:]))) / fund,
            "h2_dbc": 20 * np.log10(max(amps[1], 1e-30) / fund), "h3_dbc": 20 * np.log10(max(amps[2], 1e-30) / fund)}


def dc_on_silence(model):
    y = common.run_model(model, np.zeros(SR // 2, np.float32))
    return float(np.mean(y[-SR // 4:]))


def evaluate(channel, data, model):
    y_test = common.run_model(model, data.di_test)
    y_val = common.run_model(model, data.di_val)
    t = data.test.astype(np.float64)
    result = {"val_esr": common.esr_np(y_val, data.val), "levels": {}, "materials": {}, "sines": {}}
    levels, pieces = {}, {}
    for s in data.test_sections():
        a, b, level = s["start"], s["end"], s["peak_dbfs"]
        if s["kind"].startswith("sine"):
            # The middle half second: past the fade-in and the rig's settling, on exact bins.
            m = a + (b - a) // 2
            n = SR // 2
            ys, ts = y_test[m - n // 2:m + n // 2], t[m - n // 2:m + n // 2]
            model_m, rig_m = sine_measures(ys, 220.0), sine_measures(ts, 220.0)
            result["sines"]["%g" % level] = {"model": model_m, "rig": rig_m,
                                             "fundamental_db": model_m["fundamental_dbfs"] - rig_m["fundamental_dbfs"]}
        elif level is not None:
            levels.setdefault(level, Pool()).add(y_test[a:b], t[a:b])
            pieces.setdefault(s["kind"], {}).setdefault(level, Pool()).add(y_test[a:b], t[a:b])
    for level, pool in sorted(levels.items()):
        result["levels"]["%g" % level] = pool.result()
    for kind, by_level in pieces.items():
        result["materials"][kind] = {"%g" % lv: p.result() for lv, p in sorted(by_level.items())}
    dc = dc_on_silence(model)
    result["dc_on_silence"] = dc
    result["dc_on_silence_dbfs"] = 20 * np.log10(max(abs(dc), 1e-30))
    return result, y_test


def verdicts(channel, r):
    """Which goals a result meets (printed beside the table)."""
    out = []
    for level, limit in GOALS[channel].items():
        e = r["levels"]["%g" % level]["esr"]
        out.append(("ESR at %d dBFS <= %g" % (level, limit), e <= limit))
    out.append(("RMS at -3 dBFS within 0.3 dB", abs(r["levels"]["-3"]["level_db"]) <= 0.3))
    out.append(("31-125 Hz within 1 dB at every level", all(abs(v["low_band_db"]) <= 1.0 for v in r["levels"].values())))
    out.append(("DC on silence under -90 dBFS", r["dc_on_silence_dbfs"] < -90.0))
    return out


def table(channel, r, before=None):
    """Markdown: rows of measures, columns of levels; 'before -> after' when before is given."""
    lv = list(r["levels"])
    rows = [("ESR", lambda x: x["esr"], "%.4f"), ("ESR pre-emphasised", lambda x: x["esr_pre_emphasised"], "%.4f"),
            ("RMS level (dB)", lambda x: x["level_db"], "%+.2f"), ("31-125 Hz (dB)", lambda x: x["low_band_db"], "%+.2f")]
    lines = ["| %s | %s |" % (channel.capitalize(), " | ".join("%s dBFS" % v for v in lv)), "|---" * (len(lv) + 1) + "|"]
    for name, get, fmt in rows:
        cells = []
        for v in lv:
            now = fmt % get(r["levels"][v])
            cells.append(now if before is None else "%s → %s" % (fmt % get(before["levels"][v]), now))
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    return "\n".join(lines)


def sine_table(channel, r, before=None):
    lv = list(r["sines"])
    lines = ["| %s, 220 Hz | %s |" % (channel.capitalize(), " | ".join(lv)), "|---" * (len(lv) + 1) + "|"]
    for name, get, fmt in (("THD rig (%)", lambda x: x["rig"]["thd_percent"], "%.2g"),
                           ("THD model (%)", lambda x: x["model"]["thd_percent"], "%.2g"),
                           ("H3 rig / model (dBc)", lambda x: (x["rig"]["h3_dbc"], x["model"]["h3_dbc"]), "%.0f/%.0f"),
                           ("fundamental (dB)", lambda x: x["fundamental_db"], "%+.2f")):
        cells = []
        for v in lv:
            now = fmt % get(r["sines"][v])
            cells.append(now if before is None or name.startswith("THD rig") else
                         "%s → %s" % (fmt % get(before["sines"][v]), now))
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    return "\n".join(lines)


def material_table(channel, r):
    kinds = list(r["materials"])
    lv = list(r["levels"])
    lines = ["| %s: ESR | %s |" % (channel.capitalize(), " | ".join(lv)), "|---" * (len(lv) + 1) + "|"]
    for k in kinds:
        lines.append("| %s | %s |" % (k, " | ".join(
            "%.4f (%+.1f dB)" % (r["materials"][k][v]["esr"], r["materials"][k][v]["level_db"]) for v in lv)))
    return "\n".join(lines)


def report(channel, r, before):
    print("\n## %s (%s): validation ESR %.5f, DC on silence %.3g (%.1f dBFS)%s" % (
        channel, r["model"], r["val_esr"], r["dc_on_silence"], r["dc_on_silence_dbfs"],
        "" if before is None else ", before %.3g (%.1f dBFS)" % (before["dc_on_silence"], before["dc_on_silence_dbfs"])))
    print(table(channel, r, before))
    print()
    print(sine_table(channel, r, before))
    print()
    print(material_table(channel, r))
    print()
    for goal, met in verdicts(channel, r):
        print("  [%s] %s" % ("x" if met else " ", goal))


def figure(runs, path):
    """The loudest low muted riff: a few ms of rig and model, and the spectrum of the whole piece."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(runs), 2, figsize=(12, 4.2 * len(runs)), squeeze=False)
    for row, (channel, data, y) in enumerate(runs):
        t = data.test.astype(np.float64)
        s = max((s for s in data.test_sections() if s["kind"] == "low muted riff"), key=lambda s: s["peak_dbfs"])
        a, b = s["start"], s["end"]
        n = int(WAVE_MS * SR / 1000)
        energy = np.convolve(t[a:b] ** 2, np.ones(n), mode="valid")
        s0 = a + int(np.argmax(energy))
        ms = np.arange(n) * 1000.0 / SR
        ax = axes[row][0]
        ax.plot(ms, t[s0:s0 + n], color="black", lw=1.6, label="capture rig")
        ax.plot(ms, y[s0:s0 + n], color="#e0301e", lw=1.0, ls="--", label="model")
        ax.set_title("%s: low muted riff at %g dBFS peak (held out)" % (channel.capitalize(), s["peak_dbfs"]))
        ax.set_xlabel("ms")
        ax.set_ylabel("amplitude")
        ax.grid(alpha=0.3)
        ax.legend(loc="upper right")
        ax = axes[row][1]
        f, pt = welch(t[a:b], SR, nperseg=4096)
        _, py = welch(y[a:b], SR, nperseg=4096)
        _, pe = welch(t[a:b] - y[a:b], SR, nperseg=4096)
        keep = f >= 20
        for p, style, label in ((pt, dict(color="black", lw=1.6), "capture rig"),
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
    save(fig, path)


def level_figure(results, before, path):
    """Per channel: ESR against level, the 1/3-octave difference per level, THD against level."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    channels = list(results)
    fig, axes = plt.subplots(len(channels), 3, figsize=(15, 4.2 * len(channels)), squeeze=False)
    colours = plt.cm.viridis(np.linspace(0, 0.9, 5))
    for row, channel in enumerate(channels):
        r, b = results[channel], (before or {}).get(channel)
        lv = [float(v) for v in r["levels"]]
        ax = axes[row][0]
        if b:
            ax.semilogy(lv, [b["levels"]["%g" % v]["esr"] for v in lv], "o--", color="grey", label="before")
        ax.semilogy(lv, [r["levels"]["%g" % v]["esr"] for v in lv], "o-", color="#e0301e", label="after")
        ax.step(sorted(GOALS[channel]), [GOALS[channel][k] for k in sorted(GOALS[channel])], where="mid",
                color="black", lw=0.8, label="goal")
        ax.set_title("%s: ESR by peak level (held-out test part)" % channel.capitalize())
        ax.set_xlabel("DI peak dBFS")
        ax.grid(alpha=0.3, which="both")
        ax.legend()
        ax = axes[row][1]
        for colour, v in zip(colours, lv):
            d = r["levels"]["%g" % v]["third_octave_db"]
            ax.semilogx(THIRD_OCTAVES, [np.nan if x is None else x for x in d], "-", color=colour, label="%g dBFS" % v)
            if b:
                d = b["levels"]["%g" % v]["third_octave_db"]
                ax.semilogx(THIRD_OCTAVES, [np.nan if x is None else x for x in d], ":", color=colour, lw=0.8)
        ax.axhspan(-1, 1, color="grey", alpha=0.15)
        ax.set_ylim(-6, 6)
        ax.set_title("%s: model - rig per 1/3 octave (dotted: before)" % channel.capitalize())
        ax.set_xlabel("Hz")
        ax.set_ylabel("dB")
        ax.grid(alpha=0.3, which="both")
        ax.legend(fontsize=8)
        ax = axes[row][2]
        sv = [float(v) for v in r["sines"]]
        ax.semilogy(sv, [r["sines"]["%g" % v]["rig"]["thd_percent"] for v in sv], "s-", color="black", label="rig")
        if b:
            ax.semilogy(sv, [b["sines"]["%g" % v]["model"]["thd_percent"] for v in sv], "o--", color="grey", label="before")
        ax.semilogy(sv, [r["sines"]["%g" % v]["model"]["thd_percent"] for v in sv], "o-", color="#e0301e", label="after")
        ax.set_title("%s: THD of a 220 Hz sine" % channel.capitalize())
        ax.set_xlabel("sine peak dBFS")
        ax.set_ylabel("%")
        ax.grid(alpha=0.3, which="both")
        ax.legend()
    fig.tight_layout()
    save(fig, path)


def save(fig, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fig.savefig(path, dpi=80, metadata={"Software": None})
    print("wrote %s" % os.path.relpath(path, common.ROOT))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--channel", choices=common.CHANNELS, action="append")
    ap.add_argument("--from-checkpoint", action="store_true", help="the best checkpointed weights, not resources/")
    ap.add_argument("--resources", default=common.RESOURCES, help="folder holding <channel>_amp.json")
    ap.add_argument("--data", default=common.CAPTURES)
    ap.add_argument("--checkpoint-dir", default=common.CHECKPOINTS)
    ap.add_argument("--out", default="evaluation", help="results go to tools/train/work/<OUT>.json")
    ap.add_argument("--before", default=None, help="an earlier --out to compare with")
    ap.add_argument("--no-figure", action="store_true")
    args = ap.parse_args(argv)
    torch.set_num_threads(1)
    common.CHECKPOINTS = args.checkpoint_dir

    before = None
    if args.before:
        with open(os.path.join(common.WORK, "%s.json" % args.before)) as f:
            before = json.load(f)
    results, runs = {}, []
    for channel in args.channel or common.CHANNELS:
        data = common.Captures(channel, args.data, test=True)
        model, source = load(channel, args.from_checkpoint, args.resources)
        result, y = evaluate(channel, data, model)
        result["model"] = source
        results[channel] = result
        runs.append((channel, data, y))
        report(channel, result, before and before.get(channel))
    os.makedirs(common.WORK, exist_ok=True)
    with open(os.path.join(common.WORK, "%s.json" % args.out), "w") as f:
        json.dump(results, f, indent=1)
    if not args.no_figure:
        figure(runs, FIGURE)
        level_figure(results, before, LEVEL_FIGURE)


if __name__ == "__main__":
    main()
