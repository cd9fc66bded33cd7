"""Element-wise activations of the WaveNet model format, as torch functions.

Every parameter is rounded to float32 on construction because the engine stores
its parameters as floats; a float64 run then differs from the engine only by
the engine's own rounding.
"""

from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np
import torch

from .errors import ConfigError
from .jsonvalue import name_in, number

# Model-file name -> canonical kind. Both spellings of the leaky hard tanh are accepted.
_KIND_BY_NAME = {
    "Tanh": "Tanh",
    "Hardtanh": "Hardtanh",
    "Fasttanh": "Fasttanh",
    "ReLU": "ReLU",
    "LeakyReLU": "LeakyReLU",
    "PReLU": "PReLU",
    "Sigmoid": "Sigmoid",
    "SiLU": "SiLU",
    "Hardswish": "Hardswish",
    "LeakyHardtanh": "LeakyHardtanh",
    "LeakyHardTanh": "LeakyHardtanh",
    "Softsign": "Softsign",
}

KINDS = ("Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid",
         "SiLU", "Hardswish", "LeakyHardtanh", "Softsign")


def _f32(value) -> float:
    return float(np.float32(value))


# The engine's constants are float literals; use their exact float values.
_FT_A = _f32(2.4555075)
_FT_B = _f32(0.89322984)
_FT_C = _f32(0.82122666)
_FT_D = _f32(2.4450665)
_FT_E = _f32(0.8146427)
_SIXTH = _f32(0.16666667)


@dataclass(frozen=True)
class ActivationConfig:
    """A parsed activation description; unset optional fields are None."""
    kind: str
    negative_slope: Optional[float] = None
    negative_slopes: Optional[Tuple[float, ...]] = None
    min_val: Optional[float] = None
    max_val: Optional[float] = None
    min_slope: Optional[float] = None
    max_slope: Optional[float] = None


def _kind_of(name) -> str:
    return name_in(name, _KIND_BY_NAME, "Unknown activation type: ")


def parse_activation_config(desc) -> ActivationConfig:
    """A bare name or an object with "type" and parameters."""
    if isinstance(desc, str):
        return ActivationConfig(_kind_of(desc))
    if isinstance(desc, dict):
        if "type" not in desc:
            raise ConfigError("Activation config object requires a 'type'")
        kind = _kind_of(desc["type"])
        if kind == "PReLU":
            if "negative_slope" in desc:
                return ActivationConfig(kind, negative_slope=number(desc["negative_slope"], "negative_slope"))
            if "negative_slopes" in desc:
                slopes = desc["negative_slopes"]
                if not isinstance(slopes, list):
                    raise TypeError("type must be array")
                return ActivationConfig(kind, negative_slopes=tuple(number(s, "negative_slopes") for s in slopes))
            return ActivationConfig(kind)
        if kind == "LeakyReLU":
            return ActivationConfig(kind, negative_slope=number(desc.get("negative_slope", 0.01), "negative_slope"))
        if kind == "LeakyHardtanh":
            return ActivationConfig(
                kind,
                min_val=number(desc.get("min_val", -1.0), "min_val"),
                max_val=number(desc.get("max_val", 1.0), "max_val"),
                min_slope=number(desc.get("min_slope", 0.01), "min_slope"),
                max_slope=number(desc.get("max_slope", 0.01), "max_slope"))
        return ActivationConfig(kind)
    raise ConfigError("Invalid activation config: expected string or object")


def _pick(value, default):
    return _f32(default if value is None else value)


class Activation:
    """The function an activation config describes, applied to tensors of shape (batch, rows, frames).

    PReLU reads its slope by row. The engine's flat form indexes its slopes by the flat
    position in a column-major block, which is the row index modulo the slope count only
    when the slope count divides the row count; other counts would make the result depend
    on block boundaries and are rejected. For per-row application with fewer slopes than
    rows (undefined in the engine) the slopes wrap around.
    """

    def __init__(self, config: ActivationConfig):
        self.kind = config.kind
        if self.kind == "LeakyReLU":
            self.slope = _pick(config.negative_slope, 0.01)
        elif self.kind == "PReLU":
            if config.negative_slopes is not None:
                if len(config.negative_slopes) == 0:
                    raise ConfigError("PReLU requires at least one negative slope")
                self.slopes = tuple(_f32(s) for s in config.negative_slopes)
            else:
                self.slopes = (_pick(config.negative_slope, 0.01),)
        elif self.kind == "LeakyHardtanh":
            self.min_val = _pick(config.min_val, -1.0)
            self.max_val = _pick(config.max_val, 1.0)
            self.min_slope = _pick(config.min_slope, 0.01)
            self.max_slope = _pick(config.max_slope, 0.01)

    def check_rows(self, rows: int, per_row: bool) -> None:
        """Rejects a PReLU whose slope count makes the engine's result block-dependent."""
        if self.kind == "PReLU" and not per_row and rows % len(self.slopes) != 0:
            raise ConfigError(
                f"PReLU with {len(self.slopes)} slopes over {rows} rows depends on the block layout")

    def __call__(self, x: torch.Tensor) -> torch.Tensor:
        kind = self.kind
        if kind == "Tanh":
            return torch.tanh(x)
        if kind == "Hardtanh":
            return torch.clamp(x, -1.0, 1.0)
        if kind == "Fasttanh":
            a = torch.abs(x)
            x2 = x * x
            num = x * (_FT_A + _FT_A * a + (_FT_B + _FT_C * a) * x2)
            den = _FT_D + (_FT_D + x2) * torch.abs(x + _FT_E * x * a)
            return num / den
        if kind == "ReLU":
            return torch.where(x > 0, x, torch.zeros_like(x))
        if kind == "LeakyReLU":
            return torch.where(x > 0, x, x * self.slope)
        if kind == "PReLU":
            rows = x.shape[1]
            slopes = torch.tensor([self.slopes[r % len(self.slopes)] for r in range(rows)],
                                  dtype=x.dtype, device=x.device).view(1, rows, 1)
            return torch.where(x > 0, x, x * slopes)
        if kind == "Sigmoid":
            return torch.sigmoid(x)
        if kind == "SiLU":
            return x * torch.sigmoid(x)
        if kind == "Hardswish":
            return torch.clamp(x + 3.0, 0.0, 6.0) * x * _SIXTH
        if kind == "LeakyHardtanh":
            below = (x - self.min_val) * self.min_slope + self.min_val
            above = (x - self.max_val) * self.max_slope + self.max_val
            return torch.where(x < self.min_val, below, torch.where(x > self.max_val, above, x))
        if kind == "Softsign":
            return x / (1.0 + torch.abs(x))
        raise ConfigError("Unknown activation kind " + kind)
