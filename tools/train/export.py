"""Exports a channel's best validated model from its checkpoint to the embedded model file.

    /usr/bin/python3 tools/train/export.py --channel heavy|clean

Writes resources/<channel>_amp.json and the engine check: the stored clip
tests/neural/fixtures/<channel>_amp_check.io.json (held-out input, the float64 output of this
very file's weights after reset, tolerance 1e-4 of the output's peak) with a copy of the model
file beside it as <channel>_amp_check.json, where the engine's fixture test finds it.
The output is deterministic: same checkpoint and captures, same bytes.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402  (before torch: picks the BLAS)

import numpy as np  # noqa: E402
import torch  # noqa: E402

CHECK_LENGTH = 4800          # 100 ms of the stored clip
CHECK_TOLERANCE = 1e-4


def float32_text(value):
    """Shortest decimal that the engine (double parse, then cast to float) reads back exactly."""
    v = np.float32(value)
    if not np.isfinite(v):
        raise ValueError("weight is not finite")
    text = str(v)
    if np.float32(float(text)) != v:
        text = repr(float(v))
    return text


def dumps(doc):
    """json.dumps with the "weights" list written in shortest float32 form."""
    weights = doc["weights"]
    marker = "\"@weights@\""
    text = json.dumps(dict(doc, weights="@weights@"))
    assert text.count(marker) == 1
    return text.replace(marker, "[" + ", ".join(float32_text(w) for w in weights) + "]")


def capture_record(channel, manifest, rigs=common.CAPTURE_RECORD):
    """What the model was trained on, from the capture tools' committed rig file and manifest."""
    with open(rigs) as f:
        amp = json.load(f)["amps"][channel]
    made = manifest.get("amps", {}).get(channel, {})
    stages = [{"plugin": s.get("name"), "uri": s["uri"], "controls": s["controls"]} for s in amp["stages"]]
    record = {"description": amp["description"], "host": "offline LV2 host (tools/capture), 48 kHz",
              "input_gain_db": amp.get("input_gain_db", 0.0), "stages": stages}
    if "output_gain_db" in made:
        record["output_gain_db"] = made["output_gain_db"]
    if "latency" in made:
        record["alignment_samples"] = made["latency"]["samples"]
    return record


def document(channel, weights, state, manifest, rigs=common.CAPTURE_RECORD):
    best = state["best"]
    metadata = {
        "name": "Kerpow %s amp" % channel.capitalize(),
        "trained_on": ("a synthesised guitar DI (plucked-string phrases and General MIDI guitar riffs, section "
                       "peaks -36 to -3 dBFS, sweeps, noise, silence) and its capture through the rig below"),
        "capture": capture_record(channel, manifest, rigs),
        "training": {"tool": "tools/train/train.py", "step": int(best["step"]),
                     "loss": ("ESR of the 1 - 0.95 z^-1 pre-emphasised output + plain ESR + DC error + ESR under "
                              "200 Hz + 0.001 x multi-resolution STFT; output bias set for zero output on silence"),
                     "validation_esr": float("%.4g" % best["val_esr"])},
    }
    doc = {"version": "0.5.0", "architecture": "WaveNet", "config": common.EMBEDDED_CONFIG,
           "weights": [float(w) for w in weights], "sample_rate": common.SAMPLE_RATE, "metadata": metadata}
    return doc


def silence_output(weights, dtype):
    """The constant a model puts out on silence after reset (its DC offset)."""
    model = common.model_from_weights(weights, dtype)
    return float(np.mean(common.run_model(model, np.zeros(common.PRE_ROLL + 64, np.float32))[-64:]))


def zero_dc(weights):
    """Moves the output bias so that the model puts out no DC on silence, as its rig does.

    The last array's head bias reaches the output only through head_scale, so subtracting the
    silence output over head_scale cancels it exactly (up to float32 rounding of that bias) and
    changes nothing else: the rest of the response stays as trained.
    """
    model = common.model_from_weights(weights, torch.float64)
    with torch.no_grad():
        for _ in range(2):  # the second pass takes out what the float32 rounding left
            offset = silence_output(model.export_weights(), torch.float32)
            model.arrays[-1].head_rechannel.bias -= offset / float(model.head_scale)
            model.arrays[-1].head_rechannel.bias.copy_(model.arrays[-1].head_rechannel.bias.float().double())
    return [float(np.float32(w)) for w in model.export_weights()]


def check_clip(di_val, sections):
    """The loudest 100 ms of the loudest held-out riff (a GM riff when there is one)."""
    riffs = [s for s in sections if s.get("peak_dbfs") is not None and "riff" in s["kind"]]
    pool = riffs or [s for s in sections if s.get("peak_dbfs") is not None]
    if pool:
        s = max(pool, key=lambda s: s["peak_dbfs"])
        lo, hi = s["start"], s["end"]
    else:
        lo, hi = 0, len(di_val)
    x = di_val[lo:hi].astype(np.float64)
    energy = np.convolve(x * x, np.ones(CHECK_LENGTH), mode="valid")
    start = lo + int(np.argmax(energy))
    return di_val[start:start + CHECK_LENGTH]


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    print("wrote %s (%d bytes)" % (os.path.relpath(path, common.ROOT), len(text)))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--channel", required=True, choices=common.CHANNELS)
    ap.add_argument("--data", default=common.CAPTURES)
    ap.add_argument("--checkpoint-dir", default=common.CHECKPOINTS)
    ap.add_argument("--capture-record", default=common.CAPTURE_RECORD, help="the capture rigs (amps.json)")
    ap.add_argument("--resources", default=common.RESOURCES)
    ap.add_argument("--fixtures", default=common.FIXTURES)
    args = ap.parse_args(argv)
    torch.set_num_threads(1)
    common.CHECKPOINTS = args.checkpoint_dir

    weights, state = common.best_weights(args.channel)
    trained_offset = silence_output(weights, torch.float32)
    weights = zero_dc(weights)
    print("%s: output on silence %.3g as trained, %.3g as exported" % (
        args.channel, trained_offset, silence_output(weights, torch.float32)))
    with open(os.path.join(args.data, "manifest.json")) as f:
        manifest = json.load(f)
    doc = document(args.channel, weights, state, manifest, args.capture_record)
    text = dumps(doc)

    # Everything below reads the file back, so the check covers exactly what ships.
    shipped = json.loads(text)
    model = common.kw.load_model(shipped, torch.float64)
    assert model.weight_count == common.WEIGHT_COUNT and len(shipped["weights"]) == common.WEIGHT_COUNT
    assert np.float32(shipped["weights"][-1]) == np.float32(0.02)  # head_scale is not trained
    assert np.array_equal(np.asarray(shipped["weights"], np.float32), np.asarray(weights, np.float32))

    di_val = common.read_wav(os.path.join(args.data, "di_val.wav"))
    x = check_clip(di_val, manifest["files"]["di_val.wav"].get("sections", []))
    y = model.process(x.astype(np.float64))
    assert len(x) == CHECK_LENGTH and np.max(np.abs(y)) > 1e-3
    io = {"input": [float(v) for v in x], "output": [float(v) for v in y], "tolerance_rel": CHECK_TOLERANCE,
          "warm_up_sample_count": model.warm_up_sample_count, "weight_count": model.weight_count}

    write(os.path.join(args.resources, "%s_amp.json" % args.channel), text)
    write(os.path.join(args.fixtures, "%s_amp_check.json" % args.channel), text)
    write(os.path.join(args.fixtures, "%s_amp_check.io.json" % args.channel), json.dumps(io))
    print("%s: step %d, validation ESR %.5f (pre-emphasised %.5f)" % (
        args.channel, state["best"]["step"], state["best"]["val_esr"], state["best"]["val_esr_pre_emphasised"]))


if __name__ == "__main__":
    main()
