"""A minimal offline LV2 host on ctypes.

lv2apply cannot run guitarix's amp heads: they require urid:map together
with options:options (buf-size maxBlockLength) and bounded block lengths, and
gx_amp also needs worker:schedule and atom ports. This host supplies exactly
those features, runs one mono plug-in over a whole float32 array in fixed
blocks, single-threaded, and is deterministic (scheduled work runs
synchronously between blocks).

Port layout and defaults come from `lv2info` so no RDF parser is needed.
"""

import contextlib
import ctypes as C
import os
import re
import subprocess
import sys
from urllib.parse import unquote, urlparse

import numpy as np

BLOCK = 256  # frames per run() call; within every guitarix min/max block limit

_ATOM = "http://lv2plug.in/ns/ext/atom#"
_URID_MAP = "http://lv2plug.in/ns/ext/urid#map"
_URID_UNMAP = "http://lv2plug.in/ns/ext/urid#unmap"
_OPTIONS = "http://lv2plug.in/ns/ext/options#options"
_BOUNDED = "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength"
_MAX_BLOCK = "http://lv2plug.in/ns/ext/buf-size#maxBlockLength"
_MIN_BLOCK = "http://lv2plug.in/ns/ext/buf-size#minBlockLength"
_NOMINAL_BLOCK = "http://lv2plug.in/ns/ext/buf-size#nominalBlockLength"
_WORKER_SCHEDULE = "http://lv2plug.in/ns/ext/worker#schedule"
_WORKER_IFACE = "http://lv2plug.in/ns/ext/worker#interface"


class _Feature(C.Structure):
    _fields_ = [("URI", C.c_char_p), ("data", C.c_void_p)]


_MapFn = C.CFUNCTYPE(C.c_uint32, C.c_void_p, C.c_char_p)
_UnmapFn = C.CFUNCTYPE(C.c_char_p, C.c_void_p, C.c_uint32)


class _UridMap(C.Structure):
    _fields_ = [("handle", C.c_void_p), ("map", _MapFn)]


class _UridUnmap(C.Structure):
    _fields_ = [("handle", C.c_void_p), ("unmap", _UnmapFn)]


class _Option(C.Structure):
    _fields_ = [("context", C.c_int), ("subject", C.c_uint32), ("key", C.c_uint32),
                ("size", C.c_uint32), ("type", C.c_uint32), ("value", C.c_void_p)]


_ScheduleFn = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_uint32, C.c_void_p)
_RespondFn = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_uint32, C.c_void_p)


class _WorkerSchedule(C.Structure):
    _fields_ = [("handle", C.c_void_p), ("schedule_work", _ScheduleFn)]


class _WorkerInterface(C.Structure):
    _fields_ = [("work", C.CFUNCTYPE(C.c_int, C.c_void_p, _RespondFn, C.c_void_p, C.c_uint32, C.c_void_p)),
                ("work_response", C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_uint32, C.c_void_p)),
                ("end_run", C.CFUNCTYPE(C.c_int, C.c_void_p))]


class _Descriptor(C.Structure):
    pass


_Descriptor._fields_ = [
    ("URI", C.c_char_p),
    ("instantiate", C.CFUNCTYPE(C.c_void_p, C.POINTER(_Descriptor), C.c_double, C.c_char_p,
                                C.POINTER(C.POINTER(_Feature)))),
    ("connect_port", C.CFUNCTYPE(None, C.c_void_p, C.c_uint32, C.c_void_p)),
    ("activate", C.CFUNCTYPE(None, C.c_void_p)),
    ("run", C.CFUNCTYPE(None, C.c_void_p, C.c_uint32)),
    ("deactivate", C.CFUNCTYPE(None, C.c_void_p)),
    ("cleanup", C.CFUNCTYPE(None, C.c_void_p)),
    ("extension_data", C.CFUNCTYPE(C.c_void_p, C.c_char_p)),
]


def plugin_info(uri):
    """Bundle directory, binary path and ports of an installed plug-in, read from lv2info."""
    text = subprocess.run(["lv2info", uri], check=True, capture_output=True, text=True).stdout
    bundle = unquote(urlparse(re.search(r"Bundle:\s+(\S+)", text).group(1)).path)
    binary = unquote(urlparse(re.search(r"Binary:\s+(\S+)", text).group(1)).path)
    ports = []
    for block in re.split(r"\n\tPort \d+:\n", text)[1:]:
        kind = "control" if "#ControlPort" in block else "audio" if "#AudioPort" in block \
            else "atom" if "#AtomPort" in block else "other"
        sym = re.search(r"Symbol:\s+(\S+)", block).group(1)
        num = {k: float(v) for k, v in re.findall(r"(Minimum|Maximum|Default):\s+(\S+)", block)}
        ports.append({"index": len(ports), "kind": kind, "output": "#OutputPort" in block,
                      "symbol": sym, "min": num.get("Minimum"), "max": num.get("Maximum"),
                      "default": num.get("Default", 0.0)})
    return bundle, binary, ports


@contextlib.contextmanager
def _quiet_stdout():
    """Plug-ins print chatter (block size, mlock) to fd 1 while starting; keep tool output clean."""
    sys.stdout.flush()
    saved = os.dup(1)
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    try:
        yield
    finally:
        libc = C.CDLL(None)
        libc.fflush(None)
        os.dup2(saved, 1)
        os.close(saved)
        os.close(null)


class Plugin:
    """One instance of a mono LV2 plug-in at a fixed sample rate."""

    def __init__(self, uri, sample_rate, controls=None):
        self.uri = uri
        bundle, binary, self.ports = plugin_info(uri)
        self._lib = C.CDLL(binary)
        get = self._lib.lv2_descriptor
        get.restype = C.POINTER(_Descriptor)
        get.argtypes = [C.c_uint32]
        i = 0
        while True:
            d = get(i)
            if not d:
                raise RuntimeError("descriptor not found: " + uri)
            if d.contents.URI.decode() == uri:
                break
            i += 1
        self._d = d.contents
        self._keep = []  # everything the plug-in may hold a pointer to
        self._urids = {}
        self._names = {}

        def map_uri(_handle, s):
            s = s.decode()
            if s not in self._urids:
                self._urids[s] = len(self._urids) + 1
                self._names[self._urids[s]] = C.c_char_p(s.encode())
            return self._urids[s]

        def unmap_uri(_handle, urid):
            name = self._names.get(urid)
            return name.value if name is not None else None

        self._map_fn = _MapFn(map_uri)
        self._unmap_fn = _UnmapFn(unmap_uri)
        urid_map = _UridMap(None, self._map_fn)
        urid_unmap = _UridUnmap(None, self._unmap_fn)

        block_values = [C.c_int32(BLOCK), C.c_int32(BLOCK), C.c_int32(BLOCK)]
        int_type = map_uri(None, (_ATOM + "Int").encode())
        opts = (_Option * 4)()
        for k, (key, val) in enumerate(zip((_MAX_BLOCK, _MIN_BLOCK, _NOMINAL_BLOCK), block_values)):
            opts[k] = _Option(0, 0, map_uri(None, key.encode()), 4, int_type, C.addressof(val))
        self._keep += [urid_map, urid_unmap, block_values, opts]

        self._pending_work = []
        self._responses = []

        def schedule(_handle, size, data):
            self._pending_work.append(C.string_at(data, size))
            return 0

        self._schedule_fn = _ScheduleFn(schedule)
        sched = _WorkerSchedule(None, self._schedule_fn)
        self._keep.append(sched)

        feats = [(_URID_MAP, C.addressof(urid_map)), (_URID_UNMAP, C.addressof(urid_unmap)),
                 (_OPTIONS, C.addressof(opts)), (_BOUNDED, None), (_WORKER_SCHEDULE, C.addressof(sched))]
        self._features = [_Feature(u.encode(), p) for u, p in feats]
        arr = (C.POINTER(_Feature) * (len(feats) + 1))(*[C.pointer(f) for f in self._features], None)
        self._keep.append(arr)

        with _quiet_stdout():
            self._h = self._d.instantiate(C.pointer(self._d), float(sample_rate),
                                          (bundle.rstrip("/") + "/").encode(), arr)
        if not self._h:
            raise RuntimeError("instantiate failed: " + uri)

        ext = self._d.extension_data(_WORKER_IFACE.encode()) if self._d.extension_data else None
        self._worker = _WorkerInterface.from_address(ext) if ext else None

        def respond(_handle, size, data):
            self._responses.append(C.string_at(data, size))
            return 0

        self._respond_fn = _RespondFn(respond)

        values = {p["symbol"]: p["default"] for p in self.ports if p["kind"] == "control" and not p["output"]}
        for sym, val in (controls or {}).items():
            if sym not in values:
                raise KeyError("%s has no control input %r" % (uri, sym))
            values[sym] = float(val)
        self.controls = values

        self._audio_in = np.zeros(BLOCK, dtype=np.float32)
        self._audio_out = np.zeros(BLOCK, dtype=np.float32)
        self._spare_audio = []
        self._atoms = []
        self._ctrl = {}
        seq_type = map_uri(None, (_ATOM + "Sequence").encode())
        chunk_type = map_uri(None, (_ATOM + "Chunk").encode())
        audio_in_done = audio_out_done = False
        for p in self.ports:
            idx = p["index"]
            if p["kind"] == "control":
                cell = C.c_float(values.get(p["symbol"], p["default"]))
                self._ctrl[p["symbol"]] = cell
                self._d.connect_port(self._h, idx, C.addressof(cell))
            elif p["kind"] == "audio":
                if not p["output"] and not audio_in_done:
                    buf, audio_in_done = self._audio_in, True
                elif p["output"] and not audio_out_done:
                    buf, audio_out_done = self._audio_out, True
                else:
                    buf = np.zeros(BLOCK, dtype=np.float32)
                    self._spare_audio.append(buf)
                self._d.connect_port(self._h, idx, buf.ctypes.data)
            elif p["kind"] == "atom":
                buf = (C.c_uint32 * 1024)()
                self._atoms.append((buf, p["output"], seq_type, chunk_type))
                self._d.connect_port(self._h, idx, C.addressof(buf))
            else:
                raise RuntimeError("unsupported port %s on %s" % (p["symbol"], uri))
        if not (audio_in_done and audio_out_done):
            raise RuntimeError("not a mono audio plug-in: " + uri)
        if self._d.activate:
            with _quiet_stdout():
                self._d.activate(self._h)

    def _reset_atoms(self):
        for buf, is_out, seq_type, chunk_type in self._atoms:
            if is_out:
                buf[0], buf[1] = 4 * len(buf) - 8, chunk_type
            else:
                buf[0], buf[1], buf[2], buf[3] = 8, seq_type, 0, 0

    def _run_block(self):
        self._reset_atoms()
        self._d.run(self._h, BLOCK)
        if self._worker is not None:
            while self._pending_work:
                data = self._pending_work.pop(0)
                self._worker.work(self._h, self._respond_fn, None, len(data), data)
            while self._responses:
                data = self._responses.pop(0)
                self._worker.work_response(self._h, len(data), data)
            if self._worker.end_run:
                self._worker.end_run(self._h)

    def process(self, x):
        """Runs x (1-D float array) through the plug-in; returns an array of the same length."""
        x = np.asarray(x, dtype=np.float32)
        n = len(x)
        y = np.empty(n, dtype=np.float32)
        for start in range(0, n, BLOCK):
            m = min(BLOCK, n - start)
            self._audio_in[:m] = x[start:start + m]
            self._audio_in[m:] = 0.0
            self._run_block()
            y[start:start + m] = self._audio_out[:m]
        return y

    def settle(self, seconds, sample_rate):
        """Runs silence so that smoothed controls and scheduled work reach their set values."""
        self.process(np.zeros(int(seconds * sample_rate), dtype=np.float32))

    def close(self):
        if self._h:
            with _quiet_stdout():
                if self._d.deactivate:
                    self._d.deactivate(self._h)
                self._d.cleanup(self._h)
            self._h = None


def render_chain(chain, x, sample_rate, settle_seconds=1.0):
    """Runs x through a list of (uri, controls) stages in order, each on a fresh, settled instance."""
    y = np.asarray(x, dtype=np.float32)
    for uri, controls in chain:
        plug = Plugin(uri, sample_rate, controls)
        try:
            plug.settle(settle_seconds, sample_rate)
            y = plug.process(y)
        finally:
            plug.close()
    return y


def render_isolated(chain, x, sample_rate, settle_seconds=1.0):
    """render_chain in a fresh interpreter. Some guitarix plug-ins keep state in globals of
    their shared object, so a second instance in the same process starts from what the first
    left behind; one process per render makes every render depend on its input alone."""
    import json
    import tempfile
    from scipy.io import wavfile
    with tempfile.TemporaryDirectory() as tmp:
        src, dst, chain_file = (os.path.join(tmp, n) for n in ("in.wav", "out.wav", "chain.json"))
        wavfile.write(src, int(sample_rate), np.asarray(x, dtype=np.float32))
        with open(chain_file, "w") as f:
            json.dump({"stages": [{"uri": u, "controls": c} for u, c in chain],
                       "settle_seconds": settle_seconds}, f)
        # The plug-ins chatter on both streams; show it only when the render fails.
        run = subprocess.run([sys.executable, os.path.abspath(__file__), chain_file, src, dst],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode:
            raise RuntimeError("render failed:\n" + run.stdout)
        return wavfile.read(dst)[1].astype(np.float32)


def main(argv):
    """lv2host.py CHAIN.json IN.wav OUT.wav: renders a mono float WAV through the chain."""
    import json
    from scipy.io import wavfile
    if len(argv) != 3:
        sys.exit(main.__doc__)
    with open(argv[0]) as f:
        recipe = json.load(f)
    rate, x = wavfile.read(argv[1])
    chain = [(s["uri"], s.get("controls", {})) for s in recipe["stages"]]
    y = render_chain(chain, x.astype(np.float32), rate, recipe.get("settle_seconds", 1.0))
    wavfile.write(argv[2], rate, y.astype(np.float32))


if __name__ == "__main__":
    main(sys.argv[1:])
