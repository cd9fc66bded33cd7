"""Convolutions, FiLM, WaveNet layers, layer arrays and the post-stack head as torch modules.

Signals are tensors of shape (batch, channels, frames). Every module lists its parameters
through `ordered_parameters` in the order the model file stores them; torch's grouped
convolution weight (out, in / groups, taps) flattened row-major is exactly the file's
(group, output, input, tap) order, so a parameter is loaded by a plain reshape.

Dilated convolutions carry their input history in a `History` passed through every call,
which makes a whole-signal run, a block-by-block run and a run that starts from the settled
response to silence the same code.
"""

from typing import Dict, Iterator, Optional, Tuple

import torch
import torch.nn.functional as F
from torch import nn

from .activations import Activation
from .config import FILM_KEYS, GATED, NONE, HeadParams, LayerArrayParams
from .errors import ConfigError, ParamError


class History:
    """The last `lookback` input frames of every dilated convolution.

    A convolution without an entry sees silence (zeros) before the call, or, with
    `hold_first`, its first input frame held forever before the call: run once on a
    single frame of silence that yields the settled state of a model fed silence forever.
    """

    def __init__(self, hold_first: bool = False):
        self.hold_first = hold_first
        self.frames: Dict[nn.Module, torch.Tensor] = {}

    def past(self, conv: "Conv1D", x: torch.Tensor) -> torch.Tensor:
        if conv in self.frames:
            return self.frames[conv]
        shape = (x.shape[0], x.shape[1], conv.lookback)
        if self.hold_first:
            return x[:, :, :1].expand(shape)
        return x.new_zeros(shape)

    def detach(self) -> "History":
        """Cuts the autograd graph between calls (for training on consecutive segments)."""
        self.frames = {k: v.detach() for k, v in self.frames.items()}
        return self


def _check_groups(in_channels: int, out_channels: int, groups: int) -> None:
    if groups < 1:
        raise ConfigError(f"numGroups ({groups}) must be positive")
    if in_channels % groups:
        raise ConfigError(f"in_channels ({in_channels}) must be divisible by numGroups ({groups})")
    if out_channels % groups:
        raise ConfigError(f"out_channels ({out_channels}) must be divisible by numGroups ({groups})")


class Conv1x1(nn.Module):
    """Pointwise grouped convolution without history."""

    def __init__(self, in_channels: int, out_channels: int, bias: bool, groups: int = 1):
        super().__init__()
        _check_groups(in_channels, out_channels, groups)
        self.in_channels, self.out_channels, self.groups = in_channels, out_channels, groups
        self.weight = nn.Parameter(torch.zeros(out_channels, in_channels // groups, 1))
        self.bias = nn.Parameter(torch.zeros(out_channels)) if bias else None

    def ordered_parameters(self) -> Iterator[nn.Parameter]:
        yield self.weight
        if self.bias is not None:
            yield self.bias

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return F.conv1d(x, self.weight, self.bias, groups=self.groups)


class Conv1D(Conv1x1):
    """Causal dilated grouped convolution: y(t) = b + sum_k w[k] x(t - (K - 1 - k) d)."""

    def __init__(self, in_channels: int, out_channels: int, kernel_size: int, bias: bool,
                 dilation: int, groups: int = 1):
        super().__init__(in_channels, out_channels, bias, groups)
        if kernel_size < 1:
            raise ConfigError(f"kernel size ({kernel_size}) must be >= 1")
        if dilation < 1:
            raise ConfigError(f"dilation ({dilation}) must be >= 1")
        self.kernel_size, self.dilation = kernel_size, dilation
        self.lookback = (kernel_size - 1) * dilation
        self.weight = nn.Parameter(torch.zeros(out_channels, in_channels // groups, kernel_size))

    def forward(self, x: torch.Tensor, history: History) -> torch.Tensor:
        if self.lookback:
            x = torch.cat([history.past(self, x), x], dim=2)
            history.frames[self] = x[:, :, x.shape[2] - self.lookback:]
        return F.conv1d(x, self.weight, self.bias, dilation=self.dilation, groups=self.groups)


class FiLM(nn.Module):
    """Per-channel scale (and shift) of a signal of `dim` rows, computed from the condition."""

    def __init__(self, condition_size: int, dim: int, shift: bool, groups: int):
        super().__init__()
        self.dim, self.shift = dim, shift
        self.conv = Conv1x1(condition_size, (2 if shift else 1) * dim, True, groups)

    def ordered_parameters(self):
        return self.conv.ordered_parameters()

    def forward(self, x: torch.Tensor, condition: torch.Tensor) -> torch.Tensor:
        s = self.conv(condition)
        y = x * s[:, :self.dim]
        return y + s[:, self.dim:] if self.shift else y


class Layer(nn.Module):
    """One dilated layer: conv + input mixin, activation (plain, gated or blended), 1x1 projections."""

    def __init__(self, p: LayerArrayParams, i: int):
        super().__init__()
        self.gating_mode = p.gating_modes[i]
        b = self.bottleneck = p.bottleneck
        g = 1 if self.gating_mode == NONE else 2
        self.conv = Conv1D(p.channels, g * b, p.kernel_sizes[i], True, p.dilations[i], p.groups_input)
        self.input_mixin = Conv1x1(p.condition_size, g * b, False, p.groups_input_mixin)
        self.activation = Activation(p.activation_configs[i])
        # Ungated layers apply the activation to the flat block, gated ones per row.
        self.activation.check_rows(b, per_row=self.gating_mode != NONE)
        films = p.films
        if p.layer1x1.active:
            self.layer1x1 = Conv1x1(b, p.channels, True, p.layer1x1.groups)
        else:
            self.layer1x1 = None
            if b != p.channels:
                raise ParamError(f"When layer1x1.active is false, bottleneck ({b}) must equal channels ({p.channels})")
            if films["layer1x1_post_film"].active:
                raise ParamError("layer1x1_post_film cannot be active when layer1x1 is not active")
        if p.head1x1.active:
            self.head1x1 = Conv1x1(b, p.head1x1.out_channels, True, p.head1x1.groups)
        else:
            self.head1x1 = None
            if films["head1x1_post_film"].active:
                raise ParamError("Do not use post-head 1x1 FiLM if there is no head 1x1")
        self.secondary = None
        if self.gating_mode != NONE:
            if self.gating_mode == GATED and b < 1:
                raise ParamError("GatingActivation: number of input channels must be positive")
            self.secondary = Activation(p.secondary_activation_configs[i])
        dims = {
            "conv_pre_film": p.channels, "conv_post_film": g * b,
            "input_mixin_pre_film": p.condition_size, "input_mixin_post_film": g * b,
            "activation_pre_film": g * b, "activation_post_film": b,
            "layer1x1_post_film": p.channels if self.layer1x1 is not None else None,
            "head1x1_post_film": p.head1x1.out_channels if self.head1x1 is not None else None,
        }
        self.films = nn.ModuleDict()
        for key in FILM_KEYS:
            f = films[key]
            if f.active and dims[key] is not None:
                self.films[key] = FiLM(p.condition_size, dims[key], f.shift, f.groups)

    def ordered_parameters(self) -> Iterator[nn.Parameter]:
        yield from self.conv.ordered_parameters()
        yield from self.input_mixin.ordered_parameters()
        for conv in (self.layer1x1, self.head1x1):
            if conv is not None:
                yield from conv.ordered_parameters()
        for key in FILM_KEYS:
            if key in self.films:
                yield from self.films[key].ordered_parameters()

    def _film(self, key: str, x: torch.Tensor, c: torch.Tensor) -> torch.Tensor:
        return self.films[key](x, c) if key in self.films else x

    def forward(self, x: torch.Tensor, c: torch.Tensor, history: History) -> Tuple[torch.Tensor, torch.Tensor]:
        """Returns (layer output, head contribution)."""
        y = self.conv(self._film("conv_pre_film", x, c), history)
        y = self._film("conv_post_film", y, c)
        m = self.input_mixin(self._film("input_mixin_pre_film", c, c))
        m = self._film("input_mixin_post_film", m, c)
        pre = self._film("activation_pre_film", y + m, c)
        b = self.bottleneck
        if self.gating_mode == NONE:
            a = self.activation(pre)
        elif self.gating_mode == GATED:
            a = self.activation(pre[:, :b]) * self.secondary(pre[:, b:])
        else:
            top = pre[:, :b]
            gate = self.secondary(pre[:, b:])
            a = gate * self.activation(top) + (1.0 - gate) * top
        a = self._film("activation_post_film", a, c)
        if self.layer1x1 is not None:
            residual = self._film("layer1x1_post_film", self.layer1x1(a), c)
        else:
            residual = a  # bottleneck == channels is guaranteed above
        if self.head1x1 is not None:
            head = self._film("head1x1_post_film", self.head1x1(a), c)
        else:
            head = a
        return x + residual, head


class LayerArray(nn.Module):
    """Rechannel, a chain of layers summing into a head, and the head's dilated convolution."""

    def __init__(self, p: LayerArrayParams):
        super().__init__()
        self.params = p
        self.rechannel = Conv1x1(p.input_size, p.channels, False, 1)
        self.head_rechannel = Conv1D(p.head_input_size, p.head_size, p.head_kernel_size, p.head_bias,
                                     p.head_dilation, 1)
        self.layers = nn.ModuleList(Layer(p, i) for i in range(p.num_layers))

    @property
    def lookback(self) -> int:
        return sum(layer.conv.lookback for layer in self.layers) + self.head_rechannel.lookback

    def ordered_parameters(self) -> Iterator[nn.Parameter]:
        yield from self.rechannel.ordered_parameters()
        for layer in self.layers:
            yield from layer.ordered_parameters()
        yield from self.head_rechannel.ordered_parameters()

    def forward(self, x: torch.Tensor, c: torch.Tensor, history: History,
                head_input: Optional[torch.Tensor] = None) -> Tuple[torch.Tensor, torch.Tensor]:
        """Returns (array output, head output); head_input seeds the head sum (zeros when None)."""
        h = self.rechannel(x)
        head_sum = head_input
        for layer in self.layers:
            h, contribution = layer(h, c, history)
            head_sum = contribution if head_sum is None else head_sum + contribution
        return h, self.head_rechannel(head_sum, history)


class Head(nn.Module):
    """Post-stack head: activation then convolution, for every convolution in turn."""

    def __init__(self, p: HeadParams):
        super().__init__()
        self.activation = Activation(p.activation)
        convs = []
        rows = p.in_channels
        for i, k in enumerate(p.kernel_sizes):
            if k < 1:
                raise ConfigError("WaveNet Head: kernel_sizes entries must be >= 1")
            out = p.out_channels if i == len(p.kernel_sizes) - 1 else p.channels
            self.activation.check_rows(rows, per_row=False)
            convs.append(Conv1D(rows, out, k, True, 1, 1))
            rows = out
        self.convs = nn.ModuleList(convs)

    @property
    def lookback(self) -> int:
        return sum(conv.lookback for conv in self.convs)

    def ordered_parameters(self) -> Iterator[nn.Parameter]:
        for conv in self.convs:
            yield from conv.ordered_parameters()

    def forward(self, x: torch.Tensor, history: History) -> torch.Tensor:
        for conv in self.convs:
            x = conv(self.activation(x), history)
        return x
