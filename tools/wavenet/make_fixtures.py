#!/usr/bin/python3
"""Writes the engine's reference fixtures: small WaveNet model files with random weights and
the float64 output the reference computes for a fixed test signal after reset.

Usage: tools/wavenet/make_fixtures.py [OUTPUT_DIR]   (default: tests/neural/fixtures)

Each fixture NAME gives NAME.json (a complete model file) and NAME.io.json with "input",
"output" (float64 reference after reset, mono), "tolerance_rel", "warm_up_sample_count" and
"weight_count". Everything is seeded, so a rerun writes the same files.
"""

import copy
import json
import math
import os
import sys
from collections import namedtuple

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kerpow_wavenet import Conv1x1, FiLM, History, Layer, load_model, model_from_config  # noqa: E402

SAMPLE_RATE = 48000
TOLERANCE_REL = 1e-5
DILATIONS_1_TO_512 = [2 ** i for i in range(10)]


def layer_array(**keys):
    return keys


# ------------------------------------------------------------------------------------------------
# The fixtures: (name, config, signal length, what it exercises)

EMBEDDED_SHAPE = {
    "layers": [
        layer_array(input_size=1, condition_size=1, head_size=8, channels=16, kernel_size=3,
                    dilations=DILATIONS_1_TO_512, activation="Tanh", gated=False, head_bias=False),
        layer_array(input_size=16, condition_size=1, head_size=1, channels=8, kernel_size=3,
                    dilations=DILATIONS_1_TO_512, activation="Tanh", gated=False, head_bias=True),
    ],
    "head": None,
    "head_scale": 0.02,
}

# One array: every gating mode per layer, per-layer kernel sizes and activations, grouped
# dilated convolutions and 1x1s, head1x1, the FiLM stages that need no wide condition, and a
# dilated head convolution of kernel 3.
GATING_FILM = {
    "layers": [
        layer_array(
            input_size=1, condition_size=1, channels=6, bottleneck=4,
            groups_input=2,
            kernel_sizes=[3, 2, 1, 4, 3],
            dilations=[1, 3, 2, 5, 8],
            activation=["Tanh", "Fasttanh", {"type": "PReLU", "negative_slopes": [0.05, 0.1, 0.2, 0.3]},
                        "Hardtanh", "SiLU"],
            gating_mode=["gated", "blended", "none", "blended", "gated"],
            secondary_activation=["Sigmoid", "Sigmoid", None, "Softsign", {"type": "Tanh"}],
            layer1x1={"active": True, "groups": 2},
            head1x1={"active": True, "out_channels": 4, "groups": 2},
            head={"out_channels": 1, "kernel_size": 3, "bias": True, "head_dilation": 2},
            conv_pre_film={},
            conv_post_film={"shift": False},
            activation_post_film={"active": True, "shift": True, "groups": 1},
            layer1x1_post_film={"shift": False},
            head1x1_post_film={},
            input_mixin_pre_film=False,
        ),
    ],
    "head": None,
    "head_scale": 0.5,
}

# Three chained arrays (legacy and current keys side by side) and a post-stack head of three
# convolutions with their activation in front of each.
THREE_ARRAYS_HEAD = {
    "in_channels": 1,
    "layers": [
        layer_array(input_size=1, condition_size=1, channels=6, bottleneck=4, kernel_size=2,
                    dilations=[1, 2, 4], activation="Softsign",
                    head1x1={"active": True, "out_channels": 5, "groups": 1},
                    head={"out_channels": 4, "kernel_size": 2, "bias": True},
                    input_mixin_pre_film={"shift": True}, input_mixin_post_film={"shift": False},
                    activation_pre_film={}),
        layer_array(input_size=6, condition_size=1, channels=4, kernel_size=3, dilations=[1, 3],
                    activation={"type": "LeakyReLU", "negative_slope": 0.2}, gated=True,
                    secondary_activation="Tanh",  # ignored under the legacy "gated"
                    head_size=3, head_bias=False),
        layer_array(input_size=4, condition_size=1, channels=3, bottleneck=2,
                    kernel_sizes=[2, 3], dilations=[2, 1], activation="Hardswish",
                    gating_mode="blended",
                    head1x1={"active": True, "out_channels": 3, "groups": 1},
                    layer1x1={"active": True, "groups": 1},
                    head={"out_channels": 2, "kernel_size": 3, "bias": True, "head_dilation": 2}),
    ],
    "head": {"in_channels": 2, "channels": 4, "out_channels": 1, "kernel_sizes": [3, 1, 2],
             "activation": "SiLU"},
    "head_scale": 1.5,
}

# A nested condition model making a two-channel condition, so that the input mixin and the
# FiLM stages can be grouped.
CONDITION_DSP_CONFIG = {
    "layers": [
        layer_array(input_size=1, condition_size=1, head_size=2, channels=4, kernel_size=2,
                    dilations=[1, 2], activation="Tanh", gated=True, head_bias=True),
    ],
    "head": None,
    "head_scale": 1.0,
}
CONDITION_MODEL = {
    "layers": [
        layer_array(input_size=1, condition_size=2, channels=4, kernel_size=3, dilations=[1, 2, 4],
                    activation="Tanh", groups_input_mixin=2, gating_mode="gated",
                    secondary_activation="Sigmoid",
                    conv_post_film={"active": True, "shift": True, "groups": 2},
                    input_mixin_pre_film={"shift": False, "groups": 2},
                    activation_pre_film={"shift": True, "groups": 2},
                    head_size=4, head_bias=True),
        layer_array(input_size=4, condition_size=2, channels=4, kernel_size=2, dilations=[3, 1],
                    activation="ReLU", groups_input=2, groups_input_mixin=2,
                    activation_post_film={"active": True, "shift": False, "groups": 2},
                    head={"out_channels": 1, "kernel_size": 1, "bias": True}),
    ],
    "head": None,
    "head_scale": 4.0,  # the file's last weight overrides it
    # "condition_dsp": a complete model file of CONDITION_DSP_CONFIG, made with the weights
}

# Eleven layers, one per activation kind, with object forms carrying parameters.
ALL_ACTIVATIONS = {
    "layers": [
        layer_array(
            input_size=1, condition_size=1, channels=4, kernel_size=2,
            dilations=[1, 2, 1, 3, 1, 2, 1, 4, 1, 2, 1],
            activation=["Tanh", "Hardtanh", "Fasttanh", "ReLU",
                        {"type": "LeakyReLU", "negative_slope": 0.2},
                        {"type": "PReLU", "negative_slopes": [0.1, -0.2, 0.3, 0.05]},
                        "Sigmoid", "SiLU", "Hardswish",
                        {"type": "LeakyHardTanh", "min_val": -0.5, "max_val": 0.8,
                         "min_slope": 0.1, "max_slope": 0.2},
                        "Softsign"],
            head_size=1, head_bias=True),
    ],
    "head": None,
    "head_scale": 0.1,
}

# Layers without layer1x1: the residual is the input plus the activated block.
NO_LAYER1X1 = {
    "layers": [
        layer_array(input_size=1, condition_size=1, channels=3, bottleneck=3, kernel_size=3,
                    dilations=[1, 2], activation="LeakyHardtanh",
                    gating_mode=["none", "gated"],
                    layer1x1={"active": False, "groups": 1},
                    head_size=1, head_bias=True),
    ],
    "head": None,
    "head_scale": 0.25,
}

Fixture = namedtuple("Fixture", "name config condition length seed about head_scale_weight",
                     defaults=(None,))

FIXTURES = [
    Fixture("wavenet_embedded_shape", EMBEDDED_SHAPE, None, 3000, 1,
            "the embedded models' shape in the oldest key form: 2 arrays of 16 and 8 channels, kernel 3, "
            "dilations 1..512, Tanh, not gated, head_bias false then true, no post-stack head"),
    Fixture("wavenet_gating_film", GATING_FILM, None, 1200, 2,
            "gated, blended and plain layers in one array; per-layer kernel sizes, activations and "
            "secondary activations; groups_input 2; layer1x1 and head1x1 with groups 2; FiLM before and "
            "after the dilated convolution, after the activation, after layer1x1 and after head1x1, with "
            "and without shift; head object with kernel 3 and dilation 2"),
    Fixture("wavenet_three_arrays_head", THREE_ARRAYS_HEAD, None, 1200, 3,
            "three chained arrays; head1x1 feeding the head sum; input mixin FiLM before and after; "
            "activation_pre_film; legacy gated with an ignored secondary; blended mode; post-stack head "
            "with kernels 3, 1, 2 and SiLU before each convolution"),
    Fixture("wavenet_condition_model", CONDITION_MODEL, CONDITION_DSP_CONFIG, 1200, 4,
            "a nested condition model (legacy gated WaveNet, 2 outputs); groups_input_mixin 2; FiLM stages "
            "with groups 2, with and without shift; ReLU; the last weight (0.5) overriding the config's "
            "head_scale (4.0)", head_scale_weight=0.5),
    Fixture("wavenet_all_activations", ALL_ACTIVATIONS, None, 1000, 5,
            "all eleven activation kinds, one per layer, with object-form parameters"),
    Fixture("wavenet_no_layer1x1", NO_LAYER1X1, None, 600, 6,
            "layers without layer1x1 (residual = input + activated block), plain and gated"),
]


# ------------------------------------------------------------------------------------------------
# Weights and signal

def f32(values) -> np.ndarray:
    return np.asarray(values, dtype=np.float64).astype(np.float32).astype(np.float64)


def random_weights(model, rng: np.random.Generator) -> list:
    """Scaled random weights in file order: variance-preserving convolutions, small biases,
    FiLM scales near one, so that signals neither saturate nor vanish. head_scale stays as
    the config gives it."""
    conv_of = {}
    for m in model.modules():
        if isinstance(m, Conv1x1):
            conv_of[id(m.weight)] = m
            if m.bias is not None:
                conv_of[id(m.bias)] = m
    film_of = {id(m.conv): m for m in model.modules() if isinstance(m, FiLM)}
    # A small residual update keeps the stream from growing layer after layer.
    gain_of = {id(m.layer1x1): 0.4 for m in model.modules() if isinstance(m, Layer) and m.layer1x1 is not None}
    flat = []
    for p in model.ordered_parameters():
        if p is model.head_scale:
            flat.append(float(p.detach()))
            continue
        conv = conv_of[id(p)]
        film = film_of.get(id(conv))
        if p is conv.weight:
            fan_in = p.shape[1] * p.shape[2]
            gain = 0.3 if film else gain_of.get(id(conv), 1.0)
            flat.extend(rng.normal(0.0, gain / math.sqrt(fan_in), p.numel()))
        else:
            values = rng.normal(0.0, 0.1, p.numel())
            if film:
                values[:film.dim] += 1.0  # the scale rows
            flat.extend(values)
    return list(f32(flat))


def fixture_signal(n: int) -> np.ndarray:
    """A guitar-like test signal: decaying partials, a chirp, a click, silence and noise."""
    rng = np.random.default_rng(1234)
    t = np.arange(n) / SAMPLE_RATE
    env = np.exp(-t * 25.0)
    x = 0.6 * env * (np.sin(2 * np.pi * 196.0 * t) + 0.5 * np.sin(2 * np.pi * 392.0 * t + 0.3)
                     + 0.25 * np.sin(2 * np.pi * 1175.0 * t + 1.1))
    x += 0.2 * np.sin(2 * np.pi * (300.0 + 6000.0 * t) * t)
    x += 0.02 * rng.standard_normal(n)
    x[n // 3: n // 3 + 40] = 0.0
    x[n // 3 + 40] = 0.8
    x[n // 2:] += 0.4 * np.sin(2 * np.pi * 82.4 * t[n // 2:]) * np.exp(-(t[n // 2:] - t[n // 2]) * 10.0)
    return f32(np.clip(x, -0.95, 0.95))


# ------------------------------------------------------------------------------------------------

def document(config: dict, weights: list) -> dict:
    return {"version": "0.5.0", "architecture": "WaveNet", "config": config, "weights": weights,
            "sample_rate": SAMPLE_RATE}


def with_random_weights(config: dict, rng: np.random.Generator) -> dict:
    model = model_from_config(config, SAMPLE_RATE, torch.float64)
    return document(config, random_weights(model, rng))


def make_document(fixture: Fixture) -> dict:
    rng = np.random.default_rng(fixture.seed)
    config = copy.deepcopy(fixture.config)
    if fixture.condition is not None:
        config["condition_dsp"] = with_random_weights(fixture.condition, rng)
    doc = with_random_weights(config, rng)
    if fixture.head_scale_weight is not None:
        doc["weights"][-1] = float(f32(fixture.head_scale_weight))
    return doc


def activation_inputs(model, x: np.ndarray) -> list:
    """(layer name, std, fraction beyond +-3) of every activation's input on the run of x."""
    records, originals = [], []
    for name, layer in model.named_modules():
        if isinstance(layer, Layer):
            for attr in ("activation", "secondary"):
                fn = getattr(layer, attr)
                if fn is None:
                    continue
                originals.append((layer, attr, fn))

                def probe(v, fn=fn, label=f"{name}.{attr}"):
                    records.append((label, float(v.std()), float((v.abs() > 3).double().mean())))
                    return fn(v)
                setattr(layer, attr, probe)
    try:
        model.process(x)
    finally:
        for layer, attr, fn in originals:
            setattr(layer, attr, fn)
    # The settled-state pass on one frame records first; keep the whole-signal records only.
    return records[len(records) // 2:]


def peak_relative_error(a: np.ndarray, b: np.ndarray) -> float:
    return float(np.max(np.abs(a - b)) / np.max(np.abs(b)))


def literal_warm_up_run(model, x: np.ndarray) -> np.ndarray:
    """What the engine literally does: zero histories, warm_up_sample_count zeros, then x."""
    w = model.warm_up_sample_count
    padded = torch.tensor(np.concatenate([np.zeros(w), x]), dtype=torch.float64).view(1, 1, -1)
    with torch.no_grad():
        y = model(padded, History())
    return y[0, 0, w:].numpy()


def main(out_dir: str) -> None:
    os.makedirs(out_dir, exist_ok=True)
    for fixture in FIXTURES:
        name, length, what = fixture.name, fixture.length, fixture.about
        doc = make_document(fixture)
        model = load_model(doc, torch.float64)
        x = fixture_signal(length)
        y = model.process(x)
        y_literal = literal_warm_up_run(model, x)
        y32 = load_model(doc, torch.float32).process(x.astype(np.float32)).astype(np.float64)
        settled = peak_relative_error(y_literal, y)
        float32_error = peak_relative_error(y32, y)
        assert settled < 1e-12, (name, settled)
        assert float32_error < TOLERANCE_REL / 5, (name, float32_error)
        for label, std, beyond in activation_inputs(model, x):
            assert 0.05 < std < 3.0 and beyond < 0.2, (name, label, std, beyond)
        rms = float(np.sqrt(np.mean(y ** 2)))
        assert 0.02 < rms < 2.0, (name, rms)
        io = {"input": list(x), "output": list(y), "tolerance_rel": TOLERANCE_REL,
              "warm_up_sample_count": model.warm_up_sample_count, "weight_count": model.weight_count}
        with open(os.path.join(out_dir, name + ".json"), "w") as f:
            json.dump(doc, f)
            f.write("\n")
        with open(os.path.join(out_dir, name + ".io.json"), "w") as f:
            json.dump(io, f)
            f.write("\n")
        print(f"{name}: {model.weight_count} weights, warm-up {model.warm_up_sample_count}, "
              f"{length} samples, output rms {rms:.3f} peak {np.max(np.abs(y)):.3f}, "
              f"float32 error {float32_error:.1e} of peak — {what}")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "tests", "neural", "fixtures"))
