"""Measurements of an impulse response as the plug-in hears it."""

import numpy as np

ENGINE_FFT = 1 << 15          # the plug-in's loudness normalisation: 32768-point FFT
BAND_POINTS = 48              # 48 log-spaced points from 200 Hz to 4 kHz


def engine_gain_db(ir, sample_rate):
    """Gain in dB the plug-in applies so the 200 Hz..4 kHz band averages 0 dB."""
    padded = np.zeros(ENGINE_FFT)
    n = min(len(ir), ENGINE_FFT)
    padded[:n] = ir[:n]
    mag = np.abs(np.fft.fft(padded))
    total = 0.0
    for j in range(BAND_POINTS):
        f = 200.0 * 20.0 ** (j / (BAND_POINTS - 1))
        total += 20.0 * np.log10(mag[int(np.round(f * ENGINE_FFT / sample_rate))] + 1e-9)
    return -total / BAND_POINTS


def response_db(ir, sample_rate, n_fft=1 << 16):
    """(frequencies, level in dB after the plug-in's normalisation)."""
    magnitude = np.abs(np.fft.rfft(ir, n_fft))
    freqs = np.fft.rfftfreq(n_fft, 1.0 / sample_rate)
    return freqs, 20.0 * np.log10(magnitude + 1e-12) + engine_gain_db(ir, sample_rate)


def smoothed_db(freqs, level_db, centres, octave_fraction=6):
    """Power average over a 1/octave_fraction-octave band around each centre."""
    half = 2.0 ** (0.5 / octave_fraction)
    power = 10.0 ** (level_db / 10.0)
    out = []
    for fc in centres:
        sel = (freqs >= fc / half) & (freqs <= fc * half)
        out.append(10.0 * np.log10(np.mean(power[sel])))
    return np.array(out)


def point_db(freqs, level_db, centres):
    return np.array([level_db[int(np.argmin(np.abs(freqs - fc)))] for fc in centres])
