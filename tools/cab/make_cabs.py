#!/usr/bin/python3
"""Rebuild resources/heavy_cab.wav, resources/clean_cab.wav and docs/cabinets.png.

Usage (from anywhere):
    /usr/bin/python3 tools/cab/make_cabs.py          # write the three files, print the measurements
    /usr/bin/python3 tools/cab/make_cabs.py --check  # write nothing; fail if the committed files differ

Deterministic: the same numpy, scipy and matplotlib give the same bytes.
"""

import argparse
import hashlib
import io
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cabmodel  # noqa: E402
import floatwav  # noqa: E402
import measure  # noqa: E402

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TABLE_HZ = (100, 500, 1000, 2000, 4000, 8000)
COLOURS = {"heavy_cab": "#c62828", "clean_cab": "#1565c0"}
LABELS = {"heavy_cab": "Heavy", "clean_cab": "Clean"}


def band_db(ir, lo, hi):
    """Mean level in dB (plug-in normalisation) over lo..hi Hz, 1/6-octave smoothed points."""
    freqs, level = measure.response_db(ir, cabmodel.SAMPLE_RATE)
    centres = np.geomspace(lo, hi, 12)
    return float(np.mean(measure.smoothed_db(freqs, level, centres)))


def sanity_problems(irs):
    """What makes these responses fail to sound like the intended guitar cabinets (empty when fine)."""
    problems = []
    for name, ir in irs.items():
        peak_at = int(np.argmax(np.abs(ir)))
        if peak_at > 8 or ir[peak_at] <= 0.0:
            problems.append(f"{name}: peak {ir[peak_at]:+.3f} at sample {peak_at}, want +1 within 8 samples")
        if np.sum(ir[4800:] ** 2) > 1e-5 * np.sum(ir ** 2):
            problems.append(f"{name}: more than -50 dB of the energy after 100 ms")
        if band_db(ir, 8000, 20000) > -18.0:
            problems.append(f"{name}: too much above 8 kHz")
        if band_db(ir, 35, 60) > band_db(ir, 100, 200) - 6.0:
            problems.append(f"{name}: no bass roll-off below 80 Hz")
    heavy, clean = irs["heavy_cab"], irs["clean_cab"]
    if band_db(heavy, 2000, 5000) < band_db(clean, 2000, 5000) + 3.0:
        problems.append("heavy is not clearly brighter than clean in the upper mids")
    if band_db(clean, 80, 300) < band_db(heavy, 80, 300) + 1.0:
        problems.append("clean is not warmer than heavy in the low mids")
    return problems


def render_all():
    irs, blobs = {}, {}
    for cab in cabmodel.CABINETS:
        blob = floatwav.encode(cabmodel.render(cab))
        blobs[cab.name] = blob
        irs[cab.name] = floatwav.verify(blob).astype(np.float64)   # measure what the file holds
    return irs, blobs


def plot(irs, path_or_file):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FixedLocator, NullFormatter, NullLocator

    plt.rcParams.update({"font.size": 10, "axes.titlesize": 11})
    fig = plt.figure(figsize=(11, 8), dpi=110)
    grid = fig.add_gridspec(2, 2, height_ratios=[1.45, 1.0], hspace=0.3, wspace=0.14,
                            left=0.075, right=0.985, top=0.955, bottom=0.07)

    ax = fig.add_subplot(grid[0, :])
    ax.axvspan(200, 4000, color="#eeeeee", zorder=0)
    ax.text(890, 13.5, "level-matching band (200 Hz to 4 kHz, mean = 0 dB)", ha="center", va="top",
            fontsize=8.5, color="#666666")
    for cab in cabmodel.CABINETS:
        ir = irs[cab.name]
        freqs, level = measure.response_db(ir, cabmodel.SAMPLE_RATE)
        centres = np.geomspace(20, 20000, 600)
        ax.semilogx(centres, measure.smoothed_db(freqs, level, centres, octave_fraction=24),
                    color=COLOURS[cab.name], lw=1.8, label=f"{LABELS[cab.name]}: {cab.description}")
        ax.semilogx(centres, target_db(cab, centres), color=COLOURS[cab.name], lw=0.9, ls="--", alpha=0.7)
    ax.plot([], [], color="#555555", lw=0.9, ls="--", label="model target (direct sound only, before reflections)")
    ticks = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
    ax.xaxis.set_major_locator(FixedLocator(ticks))
    ax.xaxis.set_minor_locator(NullLocator())
    ax.set_xticklabels(["20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"])
    ax.yaxis.set_minor_formatter(NullFormatter())
    ax.set_xlim(20, 20000)
    ax.set_ylim(-70, 15)
    ax.set_yticks(range(-70, 16, 10))
    ax.grid(True, which="major", color="#cccccc", lw=0.6)
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("level (dB, 1/24-octave smoothed)")
    ax.set_title("Cabinet impulse responses: magnitude as the plug-in plays them")
    ax.legend(loc="lower left", fontsize=8.5, framealpha=0.95)

    t_ms = np.arange(int(0.020 * cabmodel.SAMPLE_RATE)) * 1e3 / cabmodel.SAMPLE_RATE
    for col, cab in enumerate(cabmodel.CABINETS):
        w = fig.add_subplot(grid[1, col])
        w.axhline(0, color="#999999", lw=0.6)
        w.plot(t_ms, irs[cab.name][:len(t_ms)], color=COLOURS[cab.name], lw=0.9)
        w.set_xlim(0, 20)
        w.set_ylim(-0.8, 1.05)
        w.grid(True, color="#dddddd", lw=0.5)
        w.set_xlabel("time (ms)")
        if col == 0:
            w.set_ylabel("amplitude (file peak = 1)")
        w.set_title(f"{LABELS[cab.name]} ({cab.name}.wav): first 20 ms")
        # The attack is over in a millisecond or two: show it magnified.
        zoom = w.inset_axes([0.42, 0.3, 0.55, 0.62])
        zoom.axhline(0, color="#999999", lw=0.5)
        zoom.plot(t_ms, irs[cab.name][:len(t_ms)], color=COLOURS[cab.name], lw=1.0, marker=".", ms=2.5)
        zoom.set_xlim(0, 2.0)
        zoom.set_ylim(-0.6, 1.05)
        zoom.tick_params(labelsize=7.5)
        zoom.grid(True, color="#e5e5e5", lw=0.4)
        zoom.set_title("first 2 ms", fontsize=8, pad=2)

    fig.savefig(path_or_file, format="png", metadata={"Software": None})
    plt.close(fig)


def target_db(cab, freqs):
    """The model's direct-sound curve, levelled like the plug-in does (200 Hz..4 kHz mean = 0 dB)."""
    band = np.geomspace(200, 4000, measure.BAND_POINTS)
    offset = np.mean(20 * np.log10(np.abs(cabmodel.direct_response(cab, band))))
    return 20 * np.log10(np.abs(cabmodel.direct_response(cab, freqs))) - offset


def report(irs, blobs):
    print("file              bytes  sha256                                                            peak")
    for name, blob in blobs.items():
        data = irs[name]
        at = int(np.argmax(np.abs(data)))
        print(f"{name + '.wav':16s} {len(blob):6d}  {hashlib.sha256(blob).hexdigest()}  {data[at]:.3f} @ {at}")
    print("\nlevel in dB after the plug-in's 200 Hz..4 kHz normalisation (1/6-octave band / single FFT bin)")
    print("          " + "".join(f"{f:>14d}" for f in TABLE_HZ))
    for name, ir in irs.items():
        freqs, level = measure.response_db(ir, cabmodel.SAMPLE_RATE)
        band = measure.smoothed_db(freqs, level, TABLE_HZ)
        point = measure.point_db(freqs, level, TABLE_HZ)
        print(f"{LABELS[name]:10s}" + "".join(f"{b:8.1f} /{p:5.1f}" for b, p in zip(band, point)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed files, write nothing")
    args = parser.parse_args()

    irs, blobs = render_all()
    problems = sanity_problems(irs)
    report(irs, blobs)
    if problems:
        print("\n".join(["", "sanity check failed:"] + problems), file=sys.stderr)
        return 1

    png = io.BytesIO()
    plot(irs, png)
    outputs = {os.path.join("resources", name + ".wav"): blob for name, blob in blobs.items()}
    outputs[os.path.join("docs", "cabinets.png")] = png.getvalue()

    status = 0
    for rel, content in outputs.items():
        path = os.path.join(REPO, rel)
        if args.check:
            same = os.path.exists(path) and open(path, "rb").read() == content
            print(f"{rel}: {'identical' if same else 'DIFFERS'}")
            status |= 0 if same else 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(content)
            print(f"wrote {rel}")
    return status


if __name__ == "__main__":
    sys.exit(main())
