"""The WaveNet model: layer arrays, optional condition model and post-stack head, head_scale.

`WaveNet.run` gives what the engine outputs after `reset` when fed a signal from its first
sample. The engine's reset warms the model up on silence for `warm_up_sample_count`
samples, at least the depth of the whole convolution chain, so every history then holds
the model's settled response to silence. Inside the network that is not silence: biases
make the layers' outputs nonzero on a silent input. The reference therefore starts from
`silence_history` (the settled state, computed exactly from one frame), which equals
left-padding the *input* with enough zeros, not zero-padding every convolution.
"""

from typing import Iterator, List, Optional, Sequence

import numpy as np
import torch
from torch import nn

from .config import ModelFile, WaveNetConfig, parse_model_file, parse_wavenet_config
from .errors import ConfigError
from .layers import Head, History, LayerArray


class WaveNet(nn.Module):
    def __init__(self, config: WaveNetConfig, condition_dsp: Optional["WaveNet"] = None,
                 expected_sample_rate: float = -1.0):
        super().__init__()
        arrays = config.layer_arrays
        if not arrays:
            raise ConfigError("WaveNet requires at least one layer array")
        self.in_channels = config.in_channels
        self.expected_sample_rate = expected_sample_rate
        self.condition_dsp = condition_dsp
        if condition_dsp is not None and condition_dsp.in_channels != self.in_channels:
            raise ConfigError(f"input channels of WaveNet ({self.in_channels}) don't match input channels "
                              f"of condition DSP ({condition_dsp.in_channels}!\n")
        condition_rows = condition_dsp.out_channels if condition_dsp is not None else self.in_channels

        self.head = None
        if config.with_head:
            if config.head is None:
                raise ConfigError("WaveNet: with_head is true but head configuration is missing")
            if arrays[-1].head_size != config.head.in_channels:
                raise ConfigError(f"WaveNet head in_channels ({config.head.in_channels}) must match last layer "
                                  f"array head_size ({arrays[-1].head_size})")
            if not config.head.kernel_sizes:
                raise ConfigError("WaveNet Head: kernel_sizes must be non-empty")
            self.head = Head(config.head)
        elif config.head is not None:
            raise ConfigError("WaveNet: head configuration provided but with_head is false")
        self.out_channels = config.head.out_channels if self.head is not None else arrays[-1].head_size
        if self.in_channels < 1 or self.out_channels < 1:
            raise ConfigError("Channel counts must be positive")

        built = []
        for i, p in enumerate(arrays):
            if condition_dsp is not None and p.condition_size != condition_rows:
                raise ConfigError(f"condition_size of layer {i} ({p.condition_size}) doesn't match output "
                                  f"channels of condition DSP ({condition_rows}!\n")
            built.append(LayerArray(p))
            if i > 0 and p.channels != arrays[i - 1].head_size:
                raise ConfigError(f"channels of layer {i} ({p.channels}) doesn't match head_size of preceding "
                                  f"layer ({arrays[i - 1].head_size}!\n")
            # Shapes the engine leaves to its implementer; a mismatch cannot run, so reject it.
            feeding = self.in_channels if i == 0 else arrays[i - 1].channels
            if p.input_size != feeding:
                raise ConfigError(f"input_size of layer {i} ({p.input_size}) doesn't match the {feeding} "
                                  "channels feeding it")
            if p.condition_size != condition_rows:
                raise ConfigError(f"condition_size of layer {i} ({p.condition_size}) doesn't match the "
                                  f"{condition_rows} condition channels")
            if i > 0 and p.head_input_size != arrays[i - 1].head_size:
                raise ConfigError(f"head input size of layer {i} ({p.head_input_size}) doesn't match head_size "
                                  f"of preceding layer ({arrays[i - 1].head_size})")
        self.arrays = nn.ModuleList(built)
        self.head_scale = nn.Parameter(torch.tensor(float(config.head_scale)))

    # ------------------------------------------------------------------------------------------
    # Shape figures

    @property
    def warm_up_sample_count(self) -> int:
        count = self.condition_dsp.warm_up_sample_count if self.condition_dsp is not None else 1
        count += sum(a.lookback for a in self.arrays)
        if self.head is not None:
            count += self.head.lookback
        return count

    def ordered_parameters(self) -> Iterator[nn.Parameter]:
        """This model's weights in file order; a condition model keeps its own list."""
        for array in self.arrays:
            yield from array.ordered_parameters()
        if self.head is not None:
            yield from self.head.ordered_parameters()
        yield self.head_scale

    @property
    def weight_count(self) -> int:
        return sum(p.numel() for p in self.ordered_parameters())

    # ------------------------------------------------------------------------------------------
    # Weights

    def load_weights(self, flat: Sequence[float]) -> None:
        """Loads a flat weight list in file order, rounding to float32 as the engine does."""
        values = np.asarray(flat, dtype=np.float64).astype(np.float32).ravel()
        expected = self.weight_count
        if values.size > expected:
            raise ConfigError(f"Weight mismatch: assigned {expected} weights, but {values.size} were provided.")
        if values.size < expected:
            raise ConfigError(f"Weight mismatch: provided {values.size} weights, but the model expects more.")
        pos = 0
        with torch.no_grad():
            for p in self.ordered_parameters():
                n = p.numel()
                p.copy_(torch.from_numpy(values[pos:pos + n].astype(np.float64)).view_as(p))
                pos += n

    def export_weights(self) -> List[float]:
        """The flat weight list in file order, head_scale last."""
        return [float(v) for p in self.ordered_parameters() for v in p.detach().reshape(-1).tolist()]

    # ------------------------------------------------------------------------------------------
    # Processing

    def forward(self, x: torch.Tensor, history: Optional[History] = None) -> torch.Tensor:
        """x: (batch, in_channels, frames) -> (batch, out_channels, frames).

        `history` carries every convolution's past from call to call and is updated in
        place; None means every convolution starts on zeros (not the engine's start).
        """
        if history is None:
            history = History()
        condition = self.condition_dsp(x, history) if self.condition_dsp is not None else x
        out, head = x, None
        for array in self.arrays:
            out, head = array(out, condition, history, head)
        y = head * self.head_scale
        if self.head is not None:
            y = self.head(y, history)
        return y

    def silence_history(self, batch: int = 1) -> History:
        """The state after the engine's warm-up: every convolution settled on a silent input."""
        param = self.head_scale
        history = History(hold_first=True)
        self.forward(torch.zeros(batch, self.in_channels, 1, dtype=param.dtype, device=param.device), history)
        history.hold_first = False
        return history

    def run(self, x: torch.Tensor) -> torch.Tensor:
        """Output of the engine after reset (warm-up on silence) fed x from its first frame."""
        return self.forward(x, self.silence_history(x.shape[0]))

    def process(self, signal) -> np.ndarray:
        """A mono (or in_channels x frames) numpy signal through `run`, in this model's dtype."""
        param = self.head_scale
        x = torch.as_tensor(np.asarray(signal), dtype=param.dtype, device=param.device)
        x = x.reshape(1, self.in_channels, -1)
        with torch.no_grad():
            y = self.run(x)
        return y[0].cpu().numpy().squeeze(0) if self.out_channels == 1 else y[0].cpu().numpy()


# ----------------------------------------------------------------------------------------------
# Loading

def build_model(model_file: ModelFile) -> WaveNet:
    if model_file.architecture != "WaveNet":
        raise ConfigError("No config parser registered for architecture: " + model_file.architecture)
    config = parse_wavenet_config(model_file.config, model_file.expected_sample_rate)
    condition = build_model(config.condition_dsp) if config.condition_dsp is not None else None
    model = WaveNet(config, condition, model_file.expected_sample_rate)
    model.load_weights(model_file.weights)
    return model


def load_model(doc, dtype: torch.dtype = torch.float32) -> WaveNet:
    """A parsed model-file JSON document to a WaveNet module of the given dtype."""
    return build_model(parse_model_file(doc)).to(dtype)


def model_from_config(config: dict, expected_sample_rate: float = -1.0,
                      dtype: torch.dtype = torch.float32) -> WaveNet:
    """An untrained model (zero weights, head_scale from the config) for a "config" object."""
    parsed = parse_wavenet_config(config, expected_sample_rate)
    condition = build_model(parsed.condition_dsp) if parsed.condition_dsp is not None else None
    return WaveNet(parsed, condition, expected_sample_rate).to(dtype)


def model_file_document(model: WaveNet, config: dict, sample_rate: Optional[float] = 48000.0,
                        version: str = "0.5.0", metadata: Optional[dict] = None) -> dict:
    """A complete model-file document for `model`, whose "config" object is `config`."""
    doc = {"version": version, "architecture": "WaveNet", "config": config, "weights": model.export_weights()}
    if sample_rate is not None:
        doc["sample_rate"] = sample_rate
    if metadata is not None:
        doc["metadata"] = metadata
    return doc
