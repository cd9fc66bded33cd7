"""Trainer and export checks on a small synthetic capture (a tanh of filtered noise).

    /usr/bin/python3 tools/train/test_train.py
"""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402  (before torch: picks the BLAS)

import numpy as np  # noqa: E402
import torch  # noqa: E402
from scipy.io import wavfile  # noqa: E402
from scipy.signal import butter, lfilter  # noqa: E402

import export  # noqa: E402
import train  # noqa: E402

SR = common.SAMPLE_RATE


def synthetic_part(rng, seconds):
    n = int(seconds * SR)
    level = np.repeat(10 ** (rng.uniform(-36, -3, n // 4800 + 1) / 20), 4800)[:n]
    x = (lfilter(*butter(2, 2000 / (SR / 2)), rng.standard_normal(n)) * level * 3).astype(np.float32)
    return x, (0.3 * np.tanh(8 * lfilter([1, -0.5], [1], x))).astype(np.float32)


def write_captures(folder):
    rng = np.random.default_rng(0)
    manifest = {"files": {}, "amps": {"heavy": {"output_gain_db": -1.5, "latency": {"samples": 3}}}}
    for part, seconds in (("train", 6.0), ("val", 1.0), ("extra", 2.0)):
        x, y = synthetic_part(rng, seconds)
        wavfile.write(os.path.join(folder, "di_%s.wav" % part), SR, x)
        wavfile.write(os.path.join(folder, "heavy_%s.wav" % part), SR, y)
    half = SR // 2
    manifest["files"]["di_train.wav"] = {"sections": [
        {"kind": "palm mutes", "start": 0, "end": 2 * SR, "peak_dbfs": -6.0},
        {"kind": "strums", "start": 2 * SR, "end": 6 * SR, "peak_dbfs": -30.0}]}
    manifest["files"]["di_extra.wav"] = {"sections": [
        {"kind": "wide bends", "start": 0, "end": 2 * SR, "peak_dbfs": -3.0}]}
    manifest["files"]["di_val.wav"] = {"sections": [
        {"kind": "GM riff program 29", "start": 0, "end": half, "peak_dbfs": -6.0},
        {"kind": "single notes", "start": half, "end": SR, "peak_dbfs": -30.0}]}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f)
    rigs = {"amps": {"heavy": {"description": "test rig", "input_gain_db": 6.0,
                               "stages": [{"uri": "urn:test#drive", "name": "Drive", "controls": {"gain": 1.0}}]}}}
    with open(os.path.join(folder, "amps.json"), "w") as f:
        json.dump(rigs, f)


class TrainerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        torch.set_num_threads(1)
        cls.dir = tempfile.mkdtemp()
        write_captures(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_trainer(self, name, steps, resume=False):
        argv = ["--channel", "heavy", "--data", self.dir, "--checkpoint-dir", os.path.join(self.dir, name),
                "--log-dir", os.path.join(self.dir, "log"), "--steps", str(steps), "--batch", "2",
                "--segment", "3000", "--val-minutes", "1000", "--loud-share", "0.5", "--low-weight", "1", "--extra", "1"]
        train.Trainer(train.parse_args(argv + (["--resume"] if resume else []))).run()
        common.CHECKPOINTS = os.path.join(self.dir, name)
        return common.load_checkpoint("heavy")

    def test_resumed_training_continues_exactly_and_improves_validation(self):
        whole = self.run_trainer("whole", 6)
        self.run_trainer("split", 3)
        split = self.run_trainer("split", 3, resume=True)
        self.assertEqual((whole["step"], split["step"]), (6, 6))
        self.assertEqual(whole["model"].keys(), split["model"].keys())
        for key, value in whole["model"].items():
            self.assertTrue(torch.equal(value, split["model"][key]), key)
        # head_scale is frozen at the embedded value; everything else that reaches the output moved
        # (the last layer's residual 1x1 feeds nothing: only the head sum leaves the last array).
        self.assertEqual(float(whole["model"]["head_scale"]), float(np.float32(0.02)))
        start = common.new_model(1).state_dict()
        still = {k for k in start if torch.equal(start[k], whole["model"][k])}
        self.assertEqual(still, {"head_scale", "arrays.1.layers.9.layer1x1.weight", "arrays.1.layers.9.layer1x1.bias"})
        history = whole["history"]
        self.assertEqual([h["step"] for h in history], [6])
        self.assertLess(whole["best"]["val_esr"], 0.9)  # an untrained model sits near 1.0

    def test_export_reads_back_exactly_and_matches_its_check_clip(self):
        self.run_trainer("export", 2)
        out = os.path.join(self.dir, "out")
        os.makedirs(out, exist_ok=True)
        argv = ["--channel", "heavy", "--data", self.dir, "--checkpoint-dir", os.path.join(self.dir, "export"),
                "--resources", out, "--fixtures", out, "--capture-record", os.path.join(self.dir, "amps.json")]
        export.main(argv)
        with open(os.path.join(out, "heavy_amp.json")) as f:
            text = f.read()
        export.main(argv)
        with open(os.path.join(out, "heavy_amp.json")) as f:
            self.assertEqual(f.read(), text, "export is not deterministic")
        with open(os.path.join(out, "heavy_amp_check.json")) as f:
            self.assertEqual(f.read(), text)
        doc = json.loads(text)

        self.assertEqual((doc["version"], doc["architecture"], doc["sample_rate"]), ("0.5.0", "WaveNet", 48000))
        self.assertEqual(doc["config"], common.EMBEDDED_CONFIG)
        for layer in doc["config"]["layers"]:  # the oldest key form only
            self.assertEqual(set(layer), {"input_size", "condition_size", "head_size", "channels", "kernel_size",
                                          "dilations", "activation", "gated", "head_bias"})
        self.assertEqual(len(doc["weights"]), 13802)
        self.assertEqual(np.float32(doc["weights"][-1]), np.float32(0.02))
        # Every weight ships as trained but the output bias, which is moved so that the model puts
        # out nothing on silence (the trained one does: its bias is random after two steps).
        state = common.load_checkpoint("heavy")
        shipped, trained = np.float32(doc["weights"]), state["best"]["weights"]
        moved = np.nonzero(shipped != trained)[0]
        model = common.model_from_weights(list(trained))
        bias = model.arrays[-1].head_rechannel.bias
        with torch.no_grad():
            bias += 1000.0  # finds the output bias in the flat weight list
        marker = np.nonzero(np.float32(model.export_weights()) != trained)[0]
        self.assertEqual(list(moved), list(marker))
        self.assertGreater(abs(export.silence_output(list(trained), torch.float32)), 1e-4)
        silence = common.kw.load_model(doc, torch.float64).process(np.zeros(common.PRE_ROLL + 100))
        self.assertLess(np.max(np.abs(silence[-100:])), 10 ** (-120 / 20))
        # The loader reads these metadata keys as numbers; the export must not use them otherwise.
        self.assertFalse({"loudness", "input_level_dbu", "output_level_dbu"} & set(doc["metadata"]))
        self.assertEqual(doc["metadata"]["capture"]["stages"][0]["controls"], {"gain": 1.0})

        with open(os.path.join(out, "heavy_amp_check.io.json")) as f:
            io = json.load(f)
        self.assertEqual(len(io["input"]), export.CHECK_LENGTH)
        self.assertEqual(len(io["output"]), export.CHECK_LENGTH)
        self.assertEqual((io["tolerance_rel"], io["weight_count"], io["warm_up_sample_count"]), (1e-4, 13802, 4093))
        x = np.asarray(io["input"])
        self.assertTrue(np.array_equal(x, x.astype(np.float32)), "inputs must be exact float32 values")
        # The clip comes from the loudest riff section.
        self.assertGreater(np.max(np.abs(x)), 0.1)
        # An independent float32 run of the file stays well inside the engine's tolerance.
        y32 = common.kw.load_model(doc, torch.float32).process(x.astype(np.float32))
        peak = np.max(np.abs(io["output"]))
        self.assertLess(np.max(np.abs(y32 - io["output"])) / peak, io["tolerance_rel"] / 10)

    def test_weight_text_round_trips_through_a_double_parse(self):
        values = np.float32([0.02, -0.1, 1.0 / 3.0, 1e-8, -3.4e38, 1.17549435e-38, 1e-45, 0.0, 123456.79])
        for v in values:
            text = export.float32_text(v)
            self.assertEqual(np.float32(float(text)), v, text)
            self.assertEqual(json.loads(text), float(text))
        with self.assertRaises(ValueError):
            export.float32_text(np.float32("nan"))


if __name__ == "__main__":
    unittest.main()
