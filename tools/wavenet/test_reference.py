#!/usr/bin/python3
"""Self-test of the reference WaveNet and its committed fixtures: /usr/bin/python3 tools/wavenet/test_reference.py"""

import json
import os
import sys
import unittest

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_fixtures  # noqa: E402
from kerpow_wavenet import (BLENDED, GATED, NONE, ConfigError, History, load_model,  # noqa: E402
                            model_from_config, parse_model_file, parse_wavenet_config)

FIXTURE_DIR = os.path.join(HERE, "..", "..", "tests", "neural", "fixtures")


def read_fixture(name):
    with open(os.path.join(FIXTURE_DIR, name + ".json")) as f:
        doc = json.load(f)
    with open(os.path.join(FIXTURE_DIR, name + ".io.json")) as f:
        io = json.load(f)
    return doc, io


# ------------------------------------------------------------------------------------------------
# A deliberately plain second reading of the engine: explicit weight cursor loops, explicit tap
# delays, block-by-block processing and a literal warm-up on silence. It shares only the config
# parser with the module, so layout or ordering faults in the torch model show up against it.

def f32(v):
    return float(np.float32(v))


# Constants and parameters are floats in the engine.
NP_ACTIVATIONS = {
    "Tanh": lambda a, x: np.tanh(x),
    "Hardtanh": lambda a, x: np.clip(x, -1.0, 1.0),
    "Fasttanh": lambda a, x: x * (f32(2.4555075) + f32(2.4555075) * abs(x)
                                  + (f32(0.89322984) + f32(0.82122666) * abs(x)) * x * x)
    / (f32(2.4450665) + (f32(2.4450665) + x * x) * np.abs(x + f32(0.8146427) * x * abs(x))),
    "ReLU": lambda a, x: np.where(x > 0, x, 0.0),
    "LeakyReLU": lambda a, x: np.where(x > 0, x, x * f32(0.01 if a.negative_slope is None else a.negative_slope)),
    "PReLU": lambda a, x: np.where(x > 0, x, x * np.resize(np.float32(
        a.negative_slopes or [0.01 if a.negative_slope is None else a.negative_slope]), x.shape[0])[:, None]),
    "Sigmoid": lambda a, x: 1.0 / (1.0 + np.exp(-x)),
    "SiLU": lambda a, x: x / (1.0 + np.exp(-x)),
    "Hardswish": lambda a, x: np.clip(x + 3.0, 0.0, 6.0) * x * f32(0.16666667),
    "LeakyHardtanh": lambda a, x: np.where(
        x < f32(a.min_val), (x - f32(a.min_val)) * f32(a.min_slope) + f32(a.min_val),
        np.where(x > f32(a.max_val), (x - f32(a.max_val)) * f32(a.max_slope) + f32(a.max_val), x)),
    "Softsign": lambda a, x: x / (1.0 + np.abs(x)),
}


def np_activation(config, x):
    if config.kind == "LeakyHardtanh" and config.min_val is None:
        config = type(config)("LeakyHardtanh", min_val=-1.0, max_val=1.0, min_slope=0.01, max_slope=0.01)
    return NP_ACTIVATIONS[config.kind](config, x)


class Cursor:
    def __init__(self, weights):
        self.weights, self.pos = weights, 0

    def next(self):
        value = float(self.weights[self.pos])
        self.pos += 1
        return value


class NaiveConv:
    def __init__(self, cursor, cin, cout, kernel=1, bias=False, dilation=1, groups=1):
        ipg, opg = cin // groups, cout // groups
        self.w = np.zeros((kernel, cout, cin))
        for j in range(groups):
            for o in range(opg):
                for i in range(ipg):
                    for k in range(kernel):
                        self.w[k, j * opg + o, j * ipg + i] = cursor.next()
        self.b = np.array([cursor.next() for _ in range(cout)]) if bias else np.zeros(cout)
        self.dilation, self.lookback = dilation, (kernel - 1) * dilation
        self.past = np.zeros((cin, self.lookback))

    def __call__(self, x):
        full = np.hstack([self.past, x])
        n, kernel = x.shape[1], self.w.shape[0]
        y = np.zeros((self.w.shape[1], n)) + self.b[:, None]
        for k in range(kernel):
            start = self.lookback - (kernel - 1 - k) * self.dilation
            y += self.w[k] @ full[:, start:start + n]
        self.past = full[:, full.shape[1] - self.lookback:]
        return y


class NaiveModel:
    FILM_ORDER = ("conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                  "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film")

    def __init__(self, model_file):
        config = parse_wavenet_config(model_file.config, model_file.expected_sample_rate)
        self.condition = NaiveModel(config.condition_dsp) if config.condition_dsp is not None else None
        cursor = Cursor(model_file.weights)
        self.arrays = []
        for p in config.layer_arrays:
            array = {"p": p, "rechannel": NaiveConv(cursor, p.input_size, p.channels), "layers": []}
            for i, d in enumerate(p.dilations):
                g = 1 if p.gating_modes[i] == NONE else 2
                b = p.bottleneck
                layer = {"mode": p.gating_modes[i], "act": p.activation_configs[i],
                         "act2": p.secondary_activation_configs[i], "b": b,
                         "conv": NaiveConv(cursor, p.channels, g * b, p.kernel_sizes[i], True, d, p.groups_input),
                         "mixin": NaiveConv(cursor, p.condition_size, g * b, groups=p.groups_input_mixin)}
                if p.layer1x1.active:
                    layer["layer1x1"] = NaiveConv(cursor, b, p.channels, bias=True, groups=p.layer1x1.groups)
                if p.head1x1.active:
                    layer["head1x1"] = NaiveConv(cursor, b, p.head1x1.out_channels, bias=True,
                                                 groups=p.head1x1.groups)
                dims = {"conv_pre_film": p.channels, "conv_post_film": g * b,
                        "input_mixin_pre_film": p.condition_size, "input_mixin_post_film": g * b,
                        "activation_pre_film": g * b, "activation_post_film": b,
                        "layer1x1_post_film": p.channels, "head1x1_post_film": p.head1x1.out_channels}
                for key in self.FILM_ORDER:
                    f = p.films[key]
                    if f.active:
                        rows = dims[key] * (2 if f.shift else 1)
                        layer[key] = (NaiveConv(cursor, p.condition_size, rows, bias=True, groups=f.groups),
                                      dims[key], f.shift)
                array["layers"].append(layer)
            r = p.head1x1.out_channels if p.head1x1.active else p.bottleneck
            array["head"] = NaiveConv(cursor, r, p.head_size, p.head_kernel_size, p.head_bias, p.head_dilation)
            self.arrays.append(array)
        self.head = None
        if config.head is not None:
            h, rows, self.head = config.head, config.head.in_channels, []
            for i, k in enumerate(h.kernel_sizes):
                out = h.out_channels if i == len(h.kernel_sizes) - 1 else h.channels
                self.head.append(NaiveConv(cursor, rows, out, k, True))
                rows = out
            self.head_activation = h.activation
        self.head_scale = cursor.next()
        assert cursor.pos == len(model_file.weights)
        self.warm_up = (self.condition.warm_up if self.condition else 1) + sum(
            sum(lay["conv"].lookback for lay in a["layers"]) + a["head"].lookback for a in self.arrays) + sum(
            c.lookback for c in self.head or [])

    @staticmethod
    def film(layer, key, x, c):
        if key not in layer:
            return x
        conv, dim, shift = layer[key]
        s = conv(c)
        return x * s[:dim] + (s[dim:] if shift else 0.0)

    def process(self, x):
        c = self.condition.process(x) if self.condition else x
        out, head_sum = x, None
        for a in self.arrays:
            h = a["rechannel"](out)
            for L in a["layers"]:
                y = self.film(L, "conv_post_film", L["conv"](self.film(L, "conv_pre_film", h, c)), c)
                m = self.film(L, "input_mixin_post_film", L["mixin"](self.film(L, "input_mixin_pre_film", c, c)), c)
                pre = self.film(L, "activation_pre_film", y + m, c)
                b = L["b"]
                if L["mode"] == GATED:
                    act = np_activation(L["act"], pre[:b]) * np_activation(L["act2"], pre[b:])
                elif L["mode"] == BLENDED:
                    gate = np_activation(L["act2"], pre[b:])
                    act = gate * np_activation(L["act"], pre[:b]) + (1 - gate) * pre[:b]
                else:
                    act = np_activation(L["act"], pre)
                act = self.film(L, "activation_post_film", act, c)
                contribution = act
                if "head1x1" in L:
                    contribution = self.film(L, "head1x1_post_film", L["head1x1"](act), c)
                residual = act if "layer1x1" not in L else self.film(L, "layer1x1_post_film", L["layer1x1"](act), c)
                head_sum = contribution if head_sum is None else head_sum + contribution
                h = h + residual
            out, head_sum = h, a["head"](head_sum)
        y = head_sum * self.head_scale
        for conv in self.head or []:
            y = conv(np_activation(self.head_activation, y))
        return y

    def reset_and_run(self, x, block):
        """Warm-up on silence in whole blocks, then x in blocks (the last one may be short)."""
        done = 0
        while done < self.warm_up:
            self.process(np.zeros((1, block)))
            done += block
        return np.concatenate([self.process(x[None, i:i + block])[0] for i in range(0, len(x), block)])


# ------------------------------------------------------------------------------------------------

EMBEDDED_SHAPE = make_fixtures.EMBEDDED_SHAPE


class ReferenceTest(unittest.TestCase):
    def test_embedded_shape_figures_and_weight_mismatch_messages(self):
        model = model_from_config(EMBEDDED_SHAPE, 48000.0)
        self.assertEqual(model.weight_count, 13802)
        self.assertEqual(model.warm_up_sample_count, 4093)
        with self.assertRaisesRegex(ConfigError, r"^Weight mismatch: assigned 13802 weights, but 13803 were provided\.$"):
            model.load_weights([0.0] * 13803)
        with self.assertRaisesRegex(ConfigError, r"^Weight mismatch: provided 13801 weights, but the model expects more\.$"):
            model.load_weights([0.0] * 13801)

    def test_load_export_round_trip_keeps_file_order_and_head_scale_last(self):
        for fixture in make_fixtures.FIXTURES:
            doc, _ = read_fixture(fixture.name)
            model = load_model(doc, torch.float64)
            exported = model.export_weights()
            self.assertEqual(len(exported), len(doc["weights"]))
            self.assertEqual(exported, doc["weights"], fixture.name)
            self.assertEqual(float(model.head_scale), doc["weights"][-1])
        # float32 export of float64 values gives the float32-rounded list
        model = model_from_config(EMBEDDED_SHAPE)
        values = np.random.default_rng(0).normal(size=13802)
        model.load_weights(values)
        self.assertEqual(model.export_weights(), [float(v) for v in values.astype(np.float32)])

    def test_fixtures_match_the_plain_engine_reading_in_blocks(self):
        for fixture in make_fixtures.FIXTURES:
            doc, io = read_fixture(fixture.name)
            x, expected = np.array(io["input"]), np.array(io["output"])
            self.assertEqual(len(x), fixture.length)
            self.assertEqual(len(expected), len(x))
            naive = NaiveModel(parse_model_file(doc))
            self.assertEqual(naive.warm_up, io["warm_up_sample_count"])
            for block in (37, 512):
                got = naive.reset_and_run(x, block)
                err = np.max(np.abs(got - expected)) / np.max(np.abs(expected))
                self.assertLess(err, 1e-10, (fixture.name, block))

    def test_fixtures_are_current(self):
        for fixture in make_fixtures.FIXTURES:
            doc, io = read_fixture(fixture.name)
            self.assertEqual(doc, json.loads(json.dumps(make_fixtures.make_document(fixture))), fixture.name)
            self.assertEqual(io["input"], list(make_fixtures.fixture_signal(fixture.length)))
            y = load_model(doc, torch.float64).process(np.array(io["input"]))
            self.assertLess(np.max(np.abs(y - io["output"])), 1e-12 * np.max(np.abs(y)), fixture.name)

    def test_streaming_in_parts_equals_one_pass_and_literal_warm_up(self):
        doc, io = read_fixture("wavenet_three_arrays_head")
        model = load_model(doc, torch.float64)
        x = torch.tensor(io["input"], dtype=torch.float64).view(1, 1, -1)
        with torch.no_grad():
            whole = model.run(x)
            history = model.silence_history()
            parts = torch.cat([model(x[:, :, :500], history), model(x[:, :, 500:501], history),
                               model(x[:, :, 501:], history)], dim=2)
            w = model.warm_up_sample_count
            literal = model(torch.cat([torch.zeros(1, 1, w), x], dim=2), History())[:, :, w:]
        self.assertEqual(whole.shape, (1, 1, len(io["input"])))
        self.assertLess(float((parts - whole).abs().max()), 1e-13)
        self.assertLess(float((literal - whole).abs().max()), 1e-13)

    def test_training_path_reaches_every_weight_that_shapes_the_output(self):
        model = model_from_config(EMBEDDED_SHAPE)
        model.load_weights(np.random.default_rng(1).normal(0, 0.1, 13802))
        y = model.run(torch.randn(2, 1, 256))
        y.square().mean().backward()
        # The last layer's layer1x1 only feeds the last array's residual output, which nothing reads.
        dead = {id(p) for p in model.arrays[-1].layers[-1].layer1x1.ordered_parameters()}
        for p in model.ordered_parameters():
            if id(p) in dead:
                self.assertIsNone(p.grad)
            else:
                self.assertIsNotNone(p.grad)
                self.assertTrue(bool(torch.isfinite(p.grad).all()))

    def test_config_parser_defaults_and_legacy_forms(self):
        base = {"input_size": 1, "condition_size": 1, "channels": 2, "dilations": [1, 2],
                "activation": "Tanh", "head_size": 1, "head_bias": False}

        def parse(**keys):
            return parse_wavenet_config({"layers": [dict(base, **keys)], "head_scale": 1.0}).layer_arrays[0]

        p = parse(kernel_size=3)
        self.assertEqual((p.kernel_sizes, p.gating_modes, p.head_kernel_size, p.bottleneck), ([3, 3], [0, 0], 1, 2))
        self.assertTrue(p.layer1x1.active)
        p = parse(kernel_size=2, gated=True, secondary_activation="Tanh")
        self.assertEqual([s.kind for s in p.secondary_activation_configs], ["Sigmoid", "Sigmoid"])
        p = parse(kernel_size=2, gating_mode="blended", conv_pre_film={}, conv_post_film=False)
        self.assertEqual([s.kind for s in p.secondary_activation_configs], ["Sigmoid", "Sigmoid"])
        self.assertEqual(p.gating_modes, [BLENDED, BLENDED])
        self.assertEqual((p.films["conv_pre_film"].active, p.films["conv_pre_film"].shift,
                          p.films["conv_pre_film"].groups, p.films["conv_post_film"].active), (True, True, 1, False))
        failures = [
            (dict(kernel_size=2, kernel_sizes=[2, 2]), "only one of kernel_size"),
            (dict(), "either kernel_size"),
            (dict(kernel_sizes=[2]), r"kernel_sizes array size \(1\) must match dilations size \(2\)"),
            (dict(kernel_size=2, gating_mode=["gated", "bad"]), "Invalid gating_mode: bad"),
            (dict(kernel_size=2, gating_mode=["none", "gated"], secondary_activation=["Sigmoid"]),
             "secondary_activation array size must be at least 2"),
        ]
        for keys, message in failures:
            with self.assertRaisesRegex(ConfigError, message):
                parse(**keys)
        bare = dict(base)
        del bare["head_size"]
        with self.assertRaisesRegex(ConfigError, "expected 'head' object"):
            parse_wavenet_config({"layers": [dict(bare, kernel_size=2)], "head_scale": 1.0})


if __name__ == "__main__":
    unittest.main()
