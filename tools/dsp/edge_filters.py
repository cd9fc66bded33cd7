#!/usr/bin/python3
"""Prints the sections of the Clean edge path's oversampling filters for engine/EdgeSaturator.cpp.

The edge saturation runs at four times the host rate. Both filters are elliptic (0.1 dB ripple)
and designed relative to the host rate, so one set of coefficients serves every rate:
- interpolation: order 6, passband to 19/48 of the host rate, 80 dB stopband from about 36.6/48;
- decimation: order 10, passband to 20/48 of the host rate, 100 dB stopband from about 25.9/48.
At 48 kHz the decimation filter passes 0-20 kHz and removes, by 100 dB, everything that would fold
back below 22 kHz. Measured on sines and pairs of tones driven hard into the curve, the products
that fold back fall by 60 dB or more against the curve run at the host rate.

    /usr/bin/python3 tools/dsp/edge_filters.py
"""
import scipy.signal as sg

HOST = 48000.0
FACTOR = 4
OVERSAMPLED = FACTOR * HOST


def sections(order, passband_hz, stopband_db):
    return sg.ellip(order, 0.1, stopband_db, passband_hz / (OVERSAMPLED / 2), output="sos")


def show(name, sos):
    print("// %s" % name)
    for b0, b1, b2, _, a1, a2 in sos:
        print("    { %.17g, %.17g, %.17g, %.17g, %.17g }," % (b0, b1, b2, a1, a2))


if __name__ == "__main__":
    show("interpolation", sections(6, 19000.0, 80.0))
    show("decimation", sections(10, 20000.0, 100.0))
