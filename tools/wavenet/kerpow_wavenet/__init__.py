"""Independent reference of Kerpow's WaveNet model engine in PyTorch.

Parses model files and "WaveNet" configs exactly as the engine does, holds the weights in
torch parameters that load from and export to the file's flat weight order, and computes
the engine's output after reset on a whole signal. Differentiable and dtype-generic:
train in float32, make reference outputs in float64.
"""

from .activations import Activation, ActivationConfig, parse_activation_config
from .config import (BLENDED, GATED, NONE, HeadParams, LayerArrayParams, ModelFile, WaveNetConfig,
                     parse_model_file, parse_wavenet_config, verify_config_version)
from .errors import ConfigError, ParamError
from .layers import Conv1D, Conv1x1, FiLM, Head, History, Layer, LayerArray
from .model import WaveNet, build_model, load_model, model_file_document, model_from_config

__all__ = [
    "Activation", "ActivationConfig", "parse_activation_config",
    "BLENDED", "GATED", "NONE", "HeadParams", "LayerArrayParams", "ModelFile", "WaveNetConfig",
    "parse_model_file", "parse_wavenet_config", "verify_config_version",
    "ConfigError", "ParamError",
    "Conv1D", "Conv1x1", "FiLM", "Head", "History", "Layer", "LayerArray",
    "WaveNet", "build_model", "load_model", "model_file_document", "model_from_config",
]
