#!/usr/bin/python3
"""Measures the Clean channel's aliasing: sines through `kerpow-cli render --mode clean`.

The input learner keeps what reaches the amp at -12 dBFS peak whatever the input level, so the
level is set with Drive, which moves it by -12 to +12 dB: the sine enters at -12 dBFS with the
learner settled there, and Drive 0, 2.5, 5, 7.5 and 10 put it at -24, -18, -12, -6 and 0 dBFS.
Output at -20 dB keeps the output soft clipper, which has its own harmonics, out of the way.
For each tone and level it prints the fold-back products in the output (the harmonics above
24 kHz folded back into 20 Hz to 20 kHz) relative to the fundamental, and with --compare the change
of the fundamental. The tones are whole numbers of hertz that do not divide 48 kHz: over the last
whole second every harmonic and every fold-back product falls exactly on a bin of the unwindowed
spectrum, and the fold-back products land between the harmonics where they can be seen. (The room
reverb's modulation spreads a little of every harmonic over neighbouring bins; that floor is the
same for both and lies far below the products.)

    /usr/bin/python3 tools/dsp/edge_aliasing.py build/cli/kerpow-cli [--compare OTHER-CLI]
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

RATE = 48000
TONES = (1511.0, 2489.0, 3989.0, 5009.0)
DRIVES = (0.0, 2.5, 5.0, 7.5, 10.0)
LEVELS = tuple(-24.0 + 2.4 * drive for drive in DRIVES)


def render(cli, tone, drive, folder):
    seconds = 3
    t = np.arange(seconds * RATE) / RATE
    x = (10 ** (-12 / 20) * np.sin(2 * np.pi * tone * t)).astype(np.float32)
    src = os.path.join(folder, "in.wav")
    dst = os.path.join(folder, "out.wav")
    wavfile.write(src, RATE, x)
    subprocess.run([cli, "render", src, dst, "--mode", "clean", "--learned-db", "-12", "--drive", str(drive), "--volume", "-20"], check=True,
                   stdout=subprocess.DEVNULL)
    _, y = wavfile.read(dst)
    return y[-RATE:, 0].astype(np.float64)  # the last second: settled, and a whole number of cycles


def folded(frequency):
    frequency %= RATE
    return RATE - frequency if frequency > RATE / 2 else frequency


def measure(y, tone):
    """Fold-back products (harmonics above 24 kHz folded back, up to the 400th) relative to the
    fundamental, in dB, and the fundamental's level in dB."""
    spectrum = np.abs(np.fft.rfft(y)) ** 2
    fundamental = spectrum[int(round(tone))]
    harmonics = {int(round(h * tone)) for h in range(1, int(RATE / 2 / tone) + 1)}
    bins = {int(round(folded(h * tone))) for h in range(2, 401) if h * tone > RATE / 2}
    bins = sorted(b for b in bins - harmonics if 20 <= b <= 20000)
    return 10 * np.log10(spectrum[bins].sum() / fundamental + 1e-30), 10 * np.log10(fundamental + 1e-30)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("cli")
    ap.add_argument("--compare", help="a second kerpow-cli: print both and the change")
    args = ap.parse_args()
    clis = [args.cli] + ([args.compare] if args.compare else [])
    with tempfile.TemporaryDirectory() as folder:
        print("| tone | " + " | ".join("%g dBFS" % level for level in LEVELS) + " |")
        print("|---|" + "---|" * len(LEVELS))
        for tone in TONES:
            cells = []
            for drive in DRIVES:
                results = [measure(render(cli, tone, drive, folder), tone) for cli in clis]
                if len(results) == 1:
                    cells.append("%.1f dB" % results[0][0])
                else:
                    (a, fa), (b, fb) = results
                    cells.append("%.1f → %.1f dB (fundamental %+.2f dB)" % (a, b, fb - fa))
            print("| %g Hz | %s |" % (tone, " | ".join(cells)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
