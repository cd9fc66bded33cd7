"""Exception types mirroring the engine's: ConfigError for its runtime errors,
ParamError for its invalid-argument errors. JSON type problems raise TypeError or KeyError."""


class ConfigError(RuntimeError):
    pass


class ParamError(ValueError):
    pass
