"""Makes the input take of compare-cli.sh and compares two 32-bit float WAV files."""

import math
import struct
import sys
import wave

TOLERANCE = 1e-6  # of the peak, at the rates the engine resamples from


def make_input(path, rate):
    """Two seconds of decaying plucked notes with some harmonics, 16-bit mono."""
    samples = []
    for n in range(2 * rate):
        t = n / rate
        note = int(t / 0.5)
        frequency = (82.4, 110.0, 146.8, 196.0)[note % 4]
        age = t - note * 0.5
        value = sum(math.sin(2 * math.pi * frequency * k * age) / k for k in (1, 2, 3, 5))
        samples.append(int(12000 * math.exp(-4 * age) * value))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


def read_float_samples(path):
    data = open(path, "rb").read()
    position = 12
    while position + 8 <= len(data):
        tag, size = struct.unpack_from("<4sI", data, position)
        if tag == b"data":
            count = size // 4
            return struct.unpack_from("<%df" % count, data, position + 8)
        position += 8 + size + (size & 1)
    raise SystemExit("%s: no data chunk" % path)


def compare(linux_path, windows_path, exact, name):
    linux = open(linux_path, "rb").read()
    windows = open(windows_path, "rb").read()
    if linux == windows:
        print("%s: identical" % name)
        return 0
    a = read_float_samples(linux_path)
    b = read_float_samples(windows_path)
    if len(a) != len(b):
        print("%s: FAILED, %d against %d samples" % (name, len(a), len(b)))
        return 1
    peak = max(abs(x) for x in a) or 1.0
    difference = max(abs(x - y) for x, y in zip(a, b)) / peak
    allowed = 0.0 if exact else TOLERANCE
    verdict = "within" if difference <= allowed else "FAILED, over"
    print("%s: largest difference %.2g of the peak, %s %g" % (name, difference, verdict, allowed))
    return 0 if difference <= allowed else 1


if __name__ == "__main__":
    if sys.argv[1] == "make-input":
        make_input(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4] == "exact", sys.argv[5]))
