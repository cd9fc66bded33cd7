"""The plug-in's cabinet file layout: 32-bit float mono RIFF/WAVE with fmt, fact, PEAK and data chunks.

Bytes are written field by field with struct so nothing depends on a library's idea of a float WAV.
"""

import struct

import numpy as np

SAMPLE_RATE = 48000
FRAMES = 7200
FORMAT_IEEE_FLOAT = 3
PEAK_VERSION = 1
PEAK_TIMESTAMP = 0            # seconds since 1970 by convention; fixed so the file is reproducible
CHUNK_ORDER = (b"fmt ", b"fact", b"PEAK", b"data")
FILE_SIZE = 12 + (8 + 16) + (8 + 4) + (8 + 16) + (8 + 4 * FRAMES)   # 28880


def _chunk(chunk_id, payload):
    return chunk_id + struct.pack("<I", len(payload)) + payload


def encode(samples):
    """RIFF bytes for FRAMES float samples already peak-normalised to +1.0."""
    data = np.asarray(samples, dtype="<f4")
    if data.shape != (FRAMES,):
        raise ValueError(f"need {FRAMES} samples, got {data.shape}")
    if not np.all(np.isfinite(data)):
        raise ValueError("non-finite sample")
    position = int(np.argmax(np.abs(data)))
    fmt = struct.pack("<HHIIHH", FORMAT_IEEE_FLOAT, 1, SAMPLE_RATE, SAMPLE_RATE * 4, 4, 32)
    fact = struct.pack("<I", FRAMES)
    peak = struct.pack("<IIfI", PEAK_VERSION, PEAK_TIMESTAMP, float(abs(data[position])), position)
    body = b"WAVE" + _chunk(b"fmt ", fmt) + _chunk(b"fact", fact) + _chunk(b"PEAK", peak) \
        + _chunk(b"data", data.tobytes())
    blob = b"RIFF" + struct.pack("<I", len(body)) + body
    verify(blob)
    return blob


def parse_chunks(blob):
    """List of (id, payload) in file order; raises on a malformed RIFF container."""
    if len(blob) < 12 or blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    riff_size, = struct.unpack_from("<I", blob, 4)
    if riff_size != len(blob) - 8:
        raise ValueError(f"RIFF size {riff_size} does not match file length {len(blob)}")
    chunks, pos = [], 12
    while pos < len(blob):
        if pos + 8 > len(blob):
            raise ValueError("truncated chunk header")
        cid, size = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
        if pos + 8 + size > len(blob):
            raise ValueError(f"chunk {cid!r} runs past the end")
        chunks.append((cid, blob[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return chunks


def verify(blob):
    """Check every field of the layout; returns the samples as float32. Raises ValueError on any mismatch."""
    if len(blob) != FILE_SIZE:
        raise ValueError(f"file is {len(blob)} bytes, expected {FILE_SIZE}")
    chunks = parse_chunks(blob)
    ids = tuple(cid for cid, _ in chunks)
    if ids != CHUNK_ORDER:
        raise ValueError(f"chunk order {ids}, expected {CHUNK_ORDER}")
    payload = dict(chunks)
    sizes = {b"fmt ": 16, b"fact": 4, b"PEAK": 16, b"data": 4 * FRAMES}
    for cid, size in sizes.items():
        if len(payload[cid]) != size:
            raise ValueError(f"chunk {cid!r} is {len(payload[cid])} bytes, expected {size}")
    fmt = struct.unpack("<HHIIHH", payload[b"fmt "])
    if fmt != (FORMAT_IEEE_FLOAT, 1, SAMPLE_RATE, SAMPLE_RATE * 4, 4, 32):
        raise ValueError(f"fmt fields {fmt}")
    if struct.unpack("<I", payload[b"fact"])[0] != FRAMES:
        raise ValueError("fact frame count")
    data = np.frombuffer(payload[b"data"], dtype="<f4")
    version, stamp, value, position = struct.unpack("<IIfI", payload[b"PEAK"])
    actual = int(np.argmax(np.abs(data)))
    if version != PEAK_VERSION or stamp != PEAK_TIMESTAMP:
        raise ValueError(f"PEAK version/timestamp {version}/{stamp}")
    if position != actual or value != abs(float(data[actual])):
        raise ValueError(f"PEAK says {value} at {position}, data has {data[actual]} at {actual}")
    return data
