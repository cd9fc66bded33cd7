#!/usr/bin/python3
"""Draws the embedded model's cost per sample against the block size, one line per level, and
beside each the level's multiply-accumulate limit from the same run (a dashed line: the cost the
model's multiply-accumulates would have at the core's peak).

Usage: plot_block_sizes.py OUT.png LABEL=RESULTS.json [LABEL=RESULTS.json ...]

Each RESULTS.json is the output of
    KERPOW_ISA=<level> kerpow_neural_bench --benchmark_filter=embeddedShape \\
        --benchmark_repetitions=N --benchmark_format=json
and the best repetition of each block size is drawn (the machine's other load only ever
slows a run down); the limit is the one the benchmark measured in that run.
"""

import json
import sys

import matplotlib
import numpy as np

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

REAL_TIME_BUDGET_NS = 1e9 / 48000.0


def best_per_block(path):
    """The best cost per block size and the limit's cost per sample (ns)."""
    with open(path) as f:
        results = json.load(f)
    best = {}
    limit = None
    for run in results["benchmarks"]:
        if run.get("run_type") != "iteration" or not run["name"].startswith("embeddedShape/"):
            continue
        block = int(run["name"].split("/")[1])
        cost = run["ns_per_sample"]
        best[block] = min(cost, best.get(block, cost))
        limit = run["limit_ps_per_MAC"] * run["MACs_per_sample"] * 1e-3
    return sorted(best.items()), limit


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    out = argv[1]
    fig, ax = plt.subplots(figsize=(7.5, 4.5), dpi=120)
    for spec in argv[2:]:
        label, path = spec.split("=", 1)
        points, limit = best_per_block(path)
        blocks = [b for b, _ in points]
        costs = [c for _, c in points]
        line = ax.plot(blocks, costs, marker="o", label=label)[0]
        ax.axhline(limit, color=line.get_color(), linestyle="--", linewidth=1,
                   label=f"{label}: limit ({limit:.0f} ns)")
    ax.set_xscale("log", base=2)
    ax.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
    ax.set_yscale("log")
    ax.set_xlabel("block size (samples per call)")
    ax.set_ylabel("ns per sample (best run)")
    ax.set_title("Embedded WaveNet shape (13,320 MACs per sample), one core")
    def to_real_time(ns):
        return REAL_TIME_BUDGET_NS / np.maximum(ns, 1e-9)

    secondary = ax.secondary_yaxis("right", functions=(to_real_time, to_real_time))
    secondary.set_ylabel("x real time at 48 kHz")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main(sys.argv)
