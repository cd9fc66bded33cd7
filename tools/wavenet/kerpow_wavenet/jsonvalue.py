"""Reading typed values out of parsed JSON the way the engine's JSON library converts them."""

from .errors import ConfigError


def number(value, what: str = "value") -> float:
    """A JSON number as float; the JSON library converts booleans to numbers as well."""
    if isinstance(value, bool):
        return float(value)
    if not isinstance(value, (int, float)):
        raise TypeError(f"{what} must be a number")
    return float(value)


def member(obj: dict, key: str, default, valid, what: str):
    """obj[key] checked by `valid`; `default` when absent, or a missing-key error when it is None."""
    if key not in obj:
        if default is None:
            raise KeyError(f"key '{key}' not found")
        return default
    value = obj[key]
    if not valid(value):
        raise TypeError(f"'{key}' must be {what}")
    return value


def integer(obj: dict, key: str, default=None) -> int:
    return int(member(obj, key, default, lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
                      "a number"))


def boolean(obj: dict, key: str, default=None) -> bool:
    return member(obj, key, default, lambda v: isinstance(v, bool), "a boolean")


def name_in(name, table: dict, unknown: str):
    """table[name] for a JSON string; an unknown name raises `unknown` followed by the name."""
    if not isinstance(name, str):
        raise TypeError("type must be string")
    if name not in table:
        raise ConfigError(unknown + name)
    return table[name]
