"""Checks of the cabinet tool: file layout, minimum-phase construction, shipped files.

Run: /usr/bin/python3 -m unittest discover -s tools/cab -p 'test_*.py'
"""

import os
import struct
import unittest

import numpy as np
from scipy import signal

import cabmodel
import floatwav
import make_cabs
import measure


def _ramp_ir():
    ir = np.zeros(floatwav.FRAMES)
    ir[:6] = [0.2, 0.7, 1.0, -0.4, 0.1, 0.05]
    return ir


class FloatWavLayout(unittest.TestCase):
    def test_encoded_layout_field_by_field(self):
        blob = floatwav.encode(_ramp_ir())
        self.assertEqual(len(blob), 28880)
        self.assertEqual(blob[:4], b"RIFF")
        self.assertEqual(struct.unpack_from("<I", blob, 4)[0], 28872)
        chunks = floatwav.parse_chunks(blob)
        self.assertEqual([c for c, _ in chunks], [b"fmt ", b"fact", b"PEAK", b"data"])
        self.assertEqual([len(p) for _, p in chunks], [16, 4, 16, 28800])
        self.assertEqual(struct.unpack("<HHIIHH", chunks[0][1]), (3, 1, 48000, 192000, 4, 32))
        self.assertEqual(struct.unpack("<I", chunks[1][1]), (7200,))
        self.assertEqual(struct.unpack("<IIfI", chunks[2][1]), (1, 0, 1.0, 2))
        data = np.frombuffer(chunks[3][1], dtype="<f4")
        self.assertEqual(data.shape, (7200,))
        np.testing.assert_array_equal(data, _ramp_ir().astype(np.float32))

    def test_verify_rejects_each_kind_of_damage(self):
        good = floatwav.encode(_ramp_ir())
        fmt_at, peak_at = 12, 12 + 24 + 12

        def patched(offset, fmt, value):
            b = bytearray(good)
            struct.pack_into(fmt, b, offset, value)
            return bytes(b)

        swapped = good[:12] + good[36:48] + good[12:36] + good[48:]          # fact before fmt
        cases = {
            "truncated": good[:-4],
            "riff size": patched(4, "<I", 28000),
            "chunk order": swapped,
            "pcm format tag": patched(fmt_at + 8, "<H", 1),
            "sample rate": patched(fmt_at + 12, "<I", 44100),
            "fact frames": patched(36 + 8, "<I", 7199),
            "peak position": patched(peak_at + 8 + 12, "<I", 3),
            "peak value": patched(peak_at + 8 + 8, "<f", 0.5),
        }
        self.assertEqual(len(cases), 8)
        for name, blob in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    floatwav.verify(blob)
        floatwav.verify(good)

    def test_encode_refuses_wrong_length_and_nan(self):
        with self.assertRaises(ValueError):
            floatwav.encode(np.zeros(7199))
        bad = _ramp_ir()
        bad[100] = np.nan
        with self.assertRaises(ValueError):
            floatwav.encode(bad)


class MinimumPhase(unittest.TestCase):
    def test_rebuilds_a_known_minimum_phase_filter_from_its_magnitude(self):
        # A digital elliptic low-pass plus a resonance: minimum phase, with sharp features.
        b1, a1 = signal.ellip(6, 0.5, 60, 0.3)
        b2, a2 = signal.iirpeak(0.05, 8)
        n = 1 << 14
        x = np.zeros(n)
        x[0] = 1.0
        reference = signal.lfilter(b2, a2, signal.lfilter(b1, a1, x)) + 0.5 * x
        zeros = np.roots(np.polymul(b1, b2) + 0.5 * np.polymul(a1, a2))
        self.assertLess(np.max(np.abs(zeros)), 0.99)        # the fixture itself must be minimum phase
        rebuilt = np.fft.irfft(cabmodel.minimum_phase_spectrum(np.abs(np.fft.rfft(reference))), n)
        self.assertEqual(rebuilt.shape, reference.shape)
        np.testing.assert_allclose(rebuilt[:2000], reference[:2000], atol=1e-6)

    def test_peak_section_hits_its_gain_at_the_centre(self):
        for gain in (-10.0, -2.5, 0.0, 3.5, 7.0):
            with self.subTest(gain=gain):
                level = 20 * np.log10(np.abs(cabmodel.peak(np.array([2600.0]), 2600.0, 2.0, gain)))[0]
                self.assertAlmostEqual(level, gain, places=9)


class EngineNormalisation(unittest.TestCase):
    def test_flat_spectrum_at_minus_6_db_gets_plus_6_db(self):
        ir = np.zeros(floatwav.FRAMES)
        ir[0] = 0.5
        self.assertAlmostEqual(measure.engine_gain_db(ir, 48000), 20 * np.log10(2.0), places=6)


class ShippedCabinets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.irs, cls.blobs = make_cabs.render_all()
        cls.shipped = {}
        for name in cls.blobs:
            path = os.path.join(make_cabs.REPO, "resources", name + ".wav")
            with open(path, "rb") as f:
                cls.shipped[name] = f.read()

    def test_committed_files_are_what_the_tool_makes(self):
        self.assertEqual(sorted(self.shipped), ["clean_cab", "heavy_cab"])
        for name, blob in self.blobs.items():
            with self.subTest(name):
                floatwav.verify(self.shipped[name])
                self.assertEqual(self.shipped[name], blob)

    def test_they_sound_like_the_intended_cabinets(self):
        self.assertEqual(make_cabs.sanity_problems(self.irs), [])

    def test_sanity_check_catches_a_full_range_response(self):
        flat = np.zeros(floatwav.FRAMES)
        flat[0] = 1.0
        problems = make_cabs.sanity_problems({"heavy_cab": flat, "clean_cab": flat})
        self.assertTrue(any("above 8 kHz" in p for p in problems))
        self.assertTrue(any("bass roll-off" in p for p in problems))


if __name__ == "__main__":
    unittest.main()
