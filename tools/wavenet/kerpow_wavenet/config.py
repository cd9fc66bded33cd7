"""Model files and the "WaveNet" configuration: parsing into plain records.

The parser accepts exactly what the engine accepts: every key, default and legacy
form, with the engine's messages. Nothing here touches torch.
"""

import re
import sys
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

import numpy as np

from .activations import ActivationConfig, parse_activation_config
from .errors import ConfigError, ParamError
from .jsonvalue import boolean, integer, name_in, number

NONE, GATED, BLENDED = 0, 1, 2
_GATING_BY_NAME = {"none": NONE, "gated": GATED, "blended": BLENDED}
GATING_NAMES = {v: k for k, v in _GATING_BY_NAME.items()}

FILM_KEYS = ("conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
             "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film")

MIN_VERSION = (0, 5, 0)
MAX_VERSION = (0, 7, 0)
_VERSION_PATTERN = re.compile(r"^\d+\.\d+\.\d+$")


# ----------------------------------------------------------------------------------------------
# Records

@dataclass(frozen=True)
class FiLMParams:
    active: bool = False
    shift: bool = False
    groups: int = 1


@dataclass(frozen=True)
class Layer1x1Params:
    active: bool = True
    groups: int = 1


@dataclass(frozen=True)
class Head1x1Params:
    active: bool
    out_channels: int
    groups: int = 1


@dataclass
class LayerArrayParams:
    input_size: int
    condition_size: int
    head_size: int
    head_dilation: int
    head_kernel_size: int
    channels: int
    bottleneck: int
    kernel_sizes: List[int]
    dilations: List[int]
    activation_configs: List[ActivationConfig]
    gating_modes: List[int]
    head_bias: bool
    groups_input: int
    groups_input_mixin: int
    layer1x1: Layer1x1Params
    head1x1: Head1x1Params
    secondary_activation_configs: List[Optional[ActivationConfig]]
    films: dict = field(default_factory=dict)  # FiLM key -> FiLMParams, all eight keys

    def __post_init__(self):
        n = len(self.dilations)
        if self.head_kernel_size < 1:
            raise ParamError("LayerArrayParams: head_kernel_size must be >= 1")
        if not self.kernel_sizes:
            raise ParamError("LayerArrayParams: kernel_sizes must not be empty")
        for name, values in (("kernel_sizes", self.kernel_sizes),
                             ("activation_configs", self.activation_configs),
                             ("gating_modes", self.gating_modes),
                             ("secondary_activation_configs", self.secondary_activation_configs)):
            if len(values) != n:
                raise ParamError(f"LayerArrayParams: dilations size ({n}) must match {name} size ({len(values)})")
        for key in FILM_KEYS:
            self.films.setdefault(key, FiLMParams())

    @property
    def num_layers(self) -> int:
        return len(self.dilations)

    @property
    def head_input_size(self) -> int:
        """R: the rows summed into the array's head."""
        return self.head1x1.out_channels if self.head1x1.active else self.bottleneck


@dataclass
class HeadParams:
    in_channels: int
    channels: int
    out_channels: int
    kernel_sizes: List[int]
    activation: ActivationConfig


@dataclass
class ModelFile:
    version: str
    architecture: str
    config: object
    weights: np.ndarray  # float32, as the engine stores them
    expected_sample_rate: float
    metadata: object = None


@dataclass
class WaveNetConfig:
    in_channels: int
    layer_arrays: List[LayerArrayParams]
    head_scale: float
    with_head: bool
    head: Optional[HeadParams]
    condition_dsp: Optional[ModelFile]


# ----------------------------------------------------------------------------------------------
# Model file top level

def parse_version(v: str) -> Tuple[int, int, int]:
    parts = v.split(".", 2)
    try:
        numbers = tuple(int(p) for p in parts)
    except ValueError:
        raise ParamError("Invalid version string: " + v)
    if len(numbers) != 3:
        raise ParamError("Invalid version string: " + v)
    if any(x > 2147483647 for x in numbers):
        raise OverflowError("Version string out of range: " + v)
    if any(x < 0 for x in numbers):
        raise ParamError("Negative version component: " + v)
    return numbers


def verify_config_version(v: str) -> None:
    if not isinstance(v, str):
        raise TypeError("type must be string")
    supported = "full"
    if not _VERSION_PATTERN.match(v):
        supported = "none"
    else:
        ver = parse_version(v)
        if ver < MIN_VERSION or ver[0] > MAX_VERSION[0] or ver[1] > MAX_VERSION[1]:
            supported = "none"
        elif ver > MAX_VERSION:
            supported = "partial"
    if supported == "none":
        raise ConfigError(f"Model config is an unsupported version {v}.")
    if supported == "partial":
        print(f"Model config is a partially-supported version {v}. Continuing with partial support.",
              file=sys.stderr, flush=True)


def parse_model_file(doc) -> ModelFile:
    if not isinstance(doc, dict):
        raise TypeError("a model file must be a JSON object")
    for key in ("version", "architecture", "config"):
        if key not in doc:
            raise ConfigError(f"Model file is missing '{key}'")
    verify_config_version(doc["version"])
    if "weights" not in doc:
        raise ConfigError("Corrupted model file is missing weights.")
    if not isinstance(doc["weights"], list):
        raise TypeError("type must be array")
    weights = np.array([number(w) for w in doc["weights"]], dtype=np.float64).astype(np.float32)
    if not isinstance(doc["architecture"], str):
        raise TypeError("type must be string")
    rate = -1.0
    if "sample_rate" in doc:
        rate = float(number(doc["sample_rate"]))
    return ModelFile(doc["version"], doc["architecture"], doc["config"], weights, rate, doc.get("metadata"))


# ----------------------------------------------------------------------------------------------
# "WaveNet" config

def _int_list(value, key):
    if not isinstance(value, list):
        raise TypeError(f"'{key}' must be an array")
    return [integer({key: v}, key) for v in value]


def _film(value, key) -> FiLMParams:
    if value is False:
        return FiLMParams()
    if not isinstance(value, dict):
        raise TypeError(f"'{key}' must be false or an object")
    return FiLMParams(boolean(value, "active", True), boolean(value, "shift", True), integer(value, "groups", 1))


def _gating_mode(name) -> int:
    return name_in(name, _GATING_BY_NAME, "Invalid gating_mode: ")


def parse_layer_array(obj, index: int) -> LayerArrayParams:
    if not isinstance(obj, dict):
        raise TypeError("a layer array must be a JSON object")
    where = f"Layer array {index}: "
    groups_input = integer(obj, "groups_input", 1)
    groups_input_mixin = integer(obj, "groups_input_mixin", 1)
    channels = integer(obj, "channels")
    bottleneck = integer(obj, "bottleneck", channels)
    if "layer1x1" in obj:
        layer1x1 = Layer1x1Params(boolean(obj["layer1x1"], "active"), integer(obj["layer1x1"], "groups"))
    else:
        layer1x1 = Layer1x1Params(True, 1)
    input_size = integer(obj, "input_size")
    condition_size = integer(obj, "condition_size")

    head = obj.get("head")
    if head is not None:
        if not isinstance(head, dict):
            raise ConfigError(where + "'head' must be a JSON object")
        head_size = integer(head, "out_channels")
        head_kernel_size = integer(head, "kernel_size")
        head_bias = boolean(head, "bias")
        head_dilation = integer(head, "head_dilation", 1)
        if head_kernel_size < 1:
            raise ConfigError(where + "head.kernel_size must be >= 1")
    else:
        if "head_size" not in obj:
            raise ConfigError(where + "expected 'head' object with out_channels, kernel_size, and bias, "
                              "or legacy 'head_size' and 'head_bias'")
        head_size = integer(obj, "head_size")
        head_bias = boolean(obj, "head_bias")
        head_kernel_size = 1
        head_dilation = 1

    if "dilations" not in obj:
        raise KeyError("key 'dilations' not found")
    dilations = _int_list(obj["dilations"], "dilations")
    n = len(dilations)

    has_k, has_ks = "kernel_size" in obj, "kernel_sizes" in obj
    if has_k and has_ks:
        raise ConfigError(where + "only one of kernel_size (int) or kernel_sizes (array) may be provided")
    if not has_k and not has_ks:
        raise ConfigError(where + "either kernel_size (int) or kernel_sizes (array) must be provided")
    if has_k:
        kernel_sizes = [integer(obj, "kernel_size")] * n
    else:
        if not isinstance(obj["kernel_sizes"], list):
            raise ConfigError(where + "kernel_sizes must be an array")
        kernel_sizes = _int_list(obj["kernel_sizes"], "kernel_sizes")
        if len(kernel_sizes) != n:
            raise ConfigError(where + f"kernel_sizes array size ({len(kernel_sizes)}) must match dilations size ({n})")

    if "activation" not in obj:
        raise KeyError("key 'activation' not found")
    activation = obj["activation"]
    if isinstance(activation, list):
        if len(activation) != n:
            raise ConfigError(where + f"activation array size ({len(activation)}) must match dilations size ({n})")
        activation_configs = [parse_activation_config(a) for a in activation]
    else:
        activation_configs = [parse_activation_config(activation)] * n

    sigmoid = ActivationConfig("Sigmoid")
    secondary = obj.get("secondary_activation")
    has_secondary = "secondary_activation" in obj
    if "gating_mode" in obj:
        gm = obj["gating_mode"]
        if isinstance(gm, list):
            gating_modes, secondaries = [], []
            for k, name in enumerate(gm):
                mode = _gating_mode(name)
                gating_modes.append(mode)
                if mode == NONE:
                    secondaries.append(None)
                elif has_secondary and isinstance(secondary, list):
                    if len(secondary) < k + 1:
                        raise ConfigError(where + f"secondary_activation array size must be at least {k + 1}")
                    secondaries.append(parse_activation_config(secondary[k]))
                elif has_secondary:
                    secondaries.append(parse_activation_config(secondary))
                else:
                    secondaries.append(sigmoid)
            if len(gm) != n:
                raise ConfigError(where + f"gating_mode array size ({len(gm)}) must match dilations size ({n})")
            if has_secondary and isinstance(secondary, list) and len(secondary) != n:
                raise ConfigError(
                    where + f"secondary_activation array size ({len(secondary)}) must match dilations size ({n})")
        else:
            mode = _gating_mode(gm)
            gating_modes = [mode] * n
            if mode == NONE:
                secondaries = [None] * n
            else:
                secondaries = [parse_activation_config(secondary) if has_secondary else sigmoid] * n
    else:
        if boolean(obj, "gated", False):
            gating_modes, secondaries = [GATED] * n, [sigmoid] * n
        else:
            gating_modes, secondaries = [NONE] * n, [None] * n

    if "head1x1" in obj:
        h = obj["head1x1"]
        head1x1 = Head1x1Params(boolean(h, "active"), integer(h, "out_channels"), integer(h, "groups"))
    else:
        head1x1 = Head1x1Params(False, channels, 1)

    films = {key: _film(obj[key], key) if key in obj else FiLMParams() for key in FILM_KEYS}
    if films["layer1x1_post_film"].active and not layer1x1.active:
        raise ConfigError(where + "layer1x1_post_film cannot be active when layer1x1.active is false")

    return LayerArrayParams(
        input_size=input_size, condition_size=condition_size, head_size=head_size,
        head_dilation=head_dilation, head_kernel_size=head_kernel_size, channels=channels,
        bottleneck=bottleneck, kernel_sizes=kernel_sizes, dilations=dilations,
        activation_configs=activation_configs, gating_modes=gating_modes, head_bias=head_bias,
        groups_input=groups_input, groups_input_mixin=groups_input_mixin, layer1x1=layer1x1,
        head1x1=head1x1, secondary_activation_configs=secondaries, films=films)


def parse_wavenet_config(config, expected_sample_rate: float = -1.0) -> WaveNetConfig:
    """Parses a "config" object of architecture "WaveNet" (slimmable and A2 forms are not handled)."""
    if not isinstance(config, dict):
        raise TypeError("the WaveNet config must be a JSON object")
    condition = None
    if config.get("condition_dsp") is not None:
        condition = parse_model_file(config["condition_dsp"])
        if condition.expected_sample_rate != expected_sample_rate:
            raise ConfigError(
                f"Condition DSP expected sample rate ({condition.expected_sample_rate:g}) doesn't match "
                f"WaveNet expected sample rate ({expected_sample_rate:g}!\n")
    if "layers" not in config:
        raise KeyError("key 'layers' not found")
    layers = config["layers"]
    if layers is None:
        layers = []
    if not isinstance(layers, list):
        raise TypeError("'layers' must be an array")
    arrays = [parse_layer_array(obj, i) for i, obj in enumerate(layers)]
    with_head = config.get("head") is not None
    if "head_scale" not in config:
        raise KeyError("key 'head_scale' not found")
    head_scale = float(np.float32(number(config["head_scale"])))
    in_channels = integer(config, "in_channels", 1)
    if not arrays:
        raise ConfigError("WaveNet config requires at least one layer array")
    head = None
    if with_head:
        h = config["head"]
        last = arrays[-1].head_size
        if h.get("in_channels") is not None and integer(h, "in_channels") != last:
            raise ConfigError(f"WaveNet config: head.in_channels ({integer(h, 'in_channels')}) "
                              f"must equal last layer's head_size ({last})")
        if "kernel_sizes" not in h:
            raise KeyError("key 'kernel_sizes' not found")
        kernel_sizes = _int_list(h["kernel_sizes"], "kernel_sizes")
        if "activation" not in h:
            raise KeyError("key 'activation' not found")
        head = HeadParams(last, integer(h, "channels"), integer(h, "out_channels"), kernel_sizes,
                          parse_activation_config(h["activation"]))
        if not kernel_sizes:
            raise ConfigError("WaveNet config: head.kernel_sizes must be non-empty")
    return WaveNetConfig(in_channels, arrays, head_scale, with_head, head, condition)
