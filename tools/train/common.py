"""Shared pieces of the amp-model tools: the embedded shape, the captures, losses, checkpoints.

Import `common` before torch: `use_fast_blas` may re-execute the process once so that torch's
convolution gradients run on Debian's OpenBLAS (single-threaded) instead of the reference BLAS.
"""

import json
import math
import os
import sys
import sysconfig

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CAPTURES = os.path.join(ROOT, "tools", "capture", "work")
CAPTURE_RECORD = os.path.join(ROOT, "tools", "capture", "amps.json")
CHECKPOINTS = os.path.join(HERE, "checkpoints")
WORK = os.path.join(HERE, "work")
RESOURCES = os.path.join(ROOT, "resources")
FIXTURES = os.path.join(ROOT, "tests", "neural", "fixtures")
CHANNELS = ("heavy", "clean")
SAMPLE_RATE = 48000


def use_fast_blas():
    """Re-executes once with Debian's pthread OpenBLAS ahead of the system BLAS, one thread.

    The system alternative stays untouched (other tools keep their numerics); only this process
    and its children see OpenBLAS. Without the package everything still works, about 2x slower.
    """
    os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
    os.environ.setdefault("OMP_NUM_THREADS", "1")
    if os.environ.get("KERPOW_TRAIN_BLAS"):
        return
    folder = os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH") or "", "openblas-pthread")
    os.environ["KERPOW_TRAIN_BLAS"] = folder if os.path.isdir(folder) else "system"
    if os.path.isdir(folder):
        paths = [folder] + [p for p in os.environ.get("LD_LIBRARY_PATH", "").split(":") if p]
        os.environ["LD_LIBRARY_PATH"] = ":".join(paths)
        os.execv(sys.executable, [sys.executable] + sys.argv)


use_fast_blas()

import numpy as np  # noqa: E402
import torch  # noqa: E402
from scipy.io import wavfile  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tools", "wavenet"))
import kerpow_wavenet as kw  # noqa: E402

DILATIONS = [1 << i for i in range(10)]


def _array(input_size, channels, head_size, head_bias):
    # Only the oldest key form, in the order the loader documents it.
    return {"input_size": input_size, "condition_size": 1, "head_size": head_size, "channels": channels,
            "kernel_size": 3, "dilations": list(DILATIONS), "activation": "Tanh", "gated": False,
            "head_bias": head_bias}


EMBEDDED_CONFIG = {"layers": [_array(1, 16, 8, False), _array(16, 8, 1, True)], "head": None, "head_scale": 0.02}
WEIGHT_COUNT = 13802
PRE_ROLL = 4093  # the model's warm_up_sample_count: one sample plus the receptive field


def new_model(seed, dtype=torch.float32):
    """The embedded shape with seeded fan-in uniform weights; head_scale stays 0.02 and frozen."""
    model = kw.model_from_config(EMBEDDED_CONFIG, dtype=dtype)
    assert model.weight_count == WEIGHT_COUNT and model.warm_up_sample_count == PRE_ROLL
    g = torch.Generator().manual_seed(seed)
    with torch.no_grad():
        for module in model.modules():
            if isinstance(module, kw.Conv1x1):  # Conv1D derives from it
                bound = 1.0 / math.sqrt(module.weight.shape[1] * module.weight.shape[2])
                module.weight.copy_(torch.rand(module.weight.shape, generator=g, dtype=torch.float64) * 2 * bound - bound)
                if module.bias is not None:
                    module.bias.copy_(torch.rand(module.bias.shape, generator=g, dtype=torch.float64) * 2 * bound - bound)
    model.head_scale.requires_grad_(False)
    return model


def model_from_weights(weights, dtype=torch.float32):
    model = kw.model_from_config(EMBEDDED_CONFIG, dtype=dtype)
    model.load_weights(weights)
    model.head_scale.requires_grad_(False)
    return model


# ----------------------------------------------------------------------------------------------
# Captures

def read_wav(path):
    rate, x = wavfile.read(path)
    if rate != SAMPLE_RATE or x.ndim != 1 or x.dtype != np.float32:
        raise ValueError("%s: expected mono float32 at %d Hz" % (path, SAMPLE_RATE))
    return x


class Captures:
    """The DI and one channel's aligned target as float32: the training part (with the extra
    training part behind it when asked), the validation part and, when asked, the test part."""

    def __init__(self, channel, folder=CAPTURES, extra=False, test=False):
        self.channel, self.folder = channel, folder
        with open(os.path.join(folder, "manifest.json")) as f:
            self.manifest = json.load(f)
        self.parts = ["train", "val"] + (["extra"] if extra else []) + (["test"] if test else [])
        self.di_train, self.train = self._part("train")
        self.di_val, self.val = self._part("val")
        self._train_sections = list(self.manifest["files"].get("di_train.wav", {}).get("sections", []))
        if extra:
            di_extra, extra_target = self._part("extra")
            offset = len(self.di_train)
            self._train_sections += [dict(s, start=s["start"] + offset, end=s["end"] + offset)
                                     for s in self.manifest["files"].get("di_extra.wav", {}).get("sections", [])]
            self.di_train = np.concatenate([self.di_train, di_extra])
            self.train = np.concatenate([self.train, extra_target])
        if test:
            self.di_test, self.test = self._part("test")

    def _part(self, part):
        x = read_wav(os.path.join(self.folder, "di_%s.wav" % part))
        y = read_wav(os.path.join(self.folder, "%s_%s.wav" % (self.channel, part)))
        if len(x) != len(y):
            raise ValueError("%s: DI and target lengths differ" % part)
        return x, y

    def fingerprint(self):
        """sha256 of the four files as the capture manifest records them (None when it does not)."""
        files = self.manifest.get("files", {})
        names = [n for p in self.parts if p != "test" for n in ("di_%s.wav" % p, "%s_%s.wav" % (self.channel, p))]
        return {n: files.get(n, {}).get("sha256") for n in names}

    def train_sections(self):
        return self._train_sections

    def test_sections(self):
        return self.manifest["files"]["di_test.wav"].get("sections", [])

    def val_sections(self):
        return self.manifest["files"]["di_val.wav"].get("sections", [])


# ----------------------------------------------------------------------------------------------
# Losses and measures

PRE_EMPHASIS = 0.95


def pre_emphasis(x):
    """1 - 0.95 z^-1 along the last axis; the result is one sample shorter."""
    return x[..., 1:] - PRE_EMPHASIS * x[..., :-1]


def esr(y, target):
    """Error-to-signal ratio over everything given (torch tensors)."""
    return torch.sum((target - y) ** 2) / (torch.sum(target ** 2) + 1e-10)


STFT_SIZES = (256, 1024, 4096)


def mrstft(y, target):
    """Multi-resolution STFT distance: spectral convergence plus log-magnitude L1, averaged."""
    total = 0.0
    sizes = [n for n in STFT_SIZES if n < y.shape[-1]]
    for n in sizes:
        window = torch.hann_window(n, dtype=y.dtype)
        Y = torch.stft(y, n, n // 4, window=window, return_complex=True).abs()
        T = torch.stft(target, n, n // 4, window=window, return_complex=True).abs()
        sc = torch.linalg.norm(T - Y) / (torch.linalg.norm(T) + 1e-8)
        mag = torch.mean(torch.abs(torch.log(T + 1e-5) - torch.log(Y + 1e-5)))
        total = total + sc + mag
    return total / len(sizes)


def esr_np(y, target):
    y, target = np.asarray(y, np.float64), np.asarray(target, np.float64)
    return float(np.sum((target - y) ** 2) / max(np.sum(target ** 2), 1e-30))


def run_model(model, x, chunk=1 << 16):
    """The engine's output after reset for a whole mono signal, streamed in chunks (no grad)."""
    param = model.head_scale
    out = []
    with torch.no_grad():
        history = model.silence_history()
        for start in range(0, len(x), chunk):
            piece = torch.as_tensor(np.asarray(x[start:start + chunk]), dtype=param.dtype).view(1, 1, -1)
            out.append(model(piece, history)[0, 0].numpy().astype(np.float64))
    return np.concatenate(out)


# ----------------------------------------------------------------------------------------------
# Checkpoints

def checkpoint_path(channel):
    return os.path.join(CHECKPOINTS, "%s.pt" % channel)


def save_checkpoint(channel, state):
    os.makedirs(CHECKPOINTS, exist_ok=True)
    path = checkpoint_path(channel)
    torch.save(state, path + ".tmp")
    os.replace(path + ".tmp", path)


def load_checkpoint(channel):
    return torch.load(checkpoint_path(channel), map_location="cpu")


def best_weights(channel):
    """(flat weights, checkpoint) of the best validated state in a channel's checkpoint."""
    state = load_checkpoint(channel)
    if state.get("best") is None:
        raise SystemExit("%s: the checkpoint holds no validated model yet" % channel)
    return [float(v) for v in state["best"]["weights"]], state
