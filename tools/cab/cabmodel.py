"""Physical model of a close-miked guitar cabinet, rendered as an impulse response.

The direct sound is built as a magnitude curve from analogue prototype sections
(speaker in its box, cone breakup, top roll-off, box modes, microphone), turned
minimum-phase with the folded real cepstrum, and then given its delayed copies
(mic-to-cone and floor reflections) and a short diffuse room tail.
Everything is double precision and deterministic: same numpy/scipy, same bytes.
"""

from dataclasses import dataclass, field
from typing import List, Tuple

import numpy as np

SAMPLE_RATE = 48000
LENGTH = 7200                 # 150 ms at 48 kHz
FFT_SIZE = 1 << 17            # 0.37 Hz bins: the narrowest box mode is resolved and the cepstrum does not alias
SPEED_OF_SOUND = 343.0        # m/s at 20 degrees C
FLOOR_DB = -140.0             # magnitude floor before taking logarithms


# ---------------------------------------------------------------- analogue sections
# Each returns the complex response of a continuous-time prototype at f (Hz).

def _s(f):
    return 2j * np.pi * np.asarray(f, dtype=np.float64)


def highpass2(f, f0, q):
    s, w = _s(f), 2 * np.pi * f0
    return s * s / (s * s + s * w / q + w * w)


def lowpass2(f, f0, q):
    s, w = _s(f), 2 * np.pi * f0
    return w * w / (s * s + s * w / q + w * w)


def highpass1(f, f0):
    s, w = _s(f), 2 * np.pi * f0
    return s / (s + w)


def lowpass1(f, f0):
    s, w = _s(f), 2 * np.pi * f0
    return w / (s + w)


def peak(f, f0, q, gain_db):
    """Resonance (gain > 0) or anti-resonance (gain < 0); exactly gain_db at f0."""
    s, w = _s(f), 2 * np.pi * f0
    a = 10.0 ** (gain_db / 40.0)
    return (s * s + s * w * a / q + w * w) / (s * s + s * w / (a * q) + w * w)


def proximity(f, distance_m, gradient_share):
    """Near-field bass lift of a microphone at distance_m from a point source.

    gradient_share is the pressure-gradient part of the polar pattern: 0.5 for a
    cardioid, 1.0 for a figure-of-eight ribbon. The pressure part sees 1, the
    gradient part 1 + 1/(j k r) for a spherical wave.
    """
    k = 2 * np.pi * np.asarray(f, dtype=np.float64) / SPEED_OF_SOUND
    kr = np.maximum(k * distance_m, 1e-9)
    return (1.0 - gradient_share) + gradient_share * (1.0 + 1.0 / (1j * kr))


# ---------------------------------------------------------------- cabinet description

@dataclass(frozen=True)
class Reflection:
    delay_ms: float
    gain: float               # relative to the direct sound, sign included
    lowpass_hz: float         # the reflected path loses its top (cone directivity, absorption)
    label: str


@dataclass(frozen=True)
class Cabinet:
    name: str
    description: str
    # Speaker in its closed box: second-order high-pass at the in-box resonance.
    box_resonance_hz: float
    box_q: float
    # Lower limit of the capture chain (mic diaphragm / transformer), second order.
    chain_highpass_hz: float
    chain_highpass_q: float
    # Cone breakup and box modes: (centre Hz, Q, dB).
    breakup: List[Tuple[float, float, float]]
    box_modes: List[Tuple[float, float, float]]
    # Steep top roll-off: cascaded low-pass pairs (Hz, Q).
    rolloff: List[Tuple[float, float]]
    # Microphone: far-field low roll-off (first order, Hz), presence (Hz, Q, dB),
    # top limit (first order, Hz), distance from the cone (m) and gradient share.
    mic_lowcut_hz: float
    mic_presence: List[Tuple[float, float, float]]
    mic_top_hz: float
    mic_distance_m: float
    mic_gradient_share: float
    reflections: List[Reflection]
    tail_start_ms: float
    tail_t60_s: float
    tail_energy_db: float     # diffuse tail energy relative to the direct sound's energy
    tail_lowpass_hz: float
    tail_seed: int
    fade_ms: float = 15.0


def direct_response(cab: Cabinet, f):
    """Complex analogue response of the direct sound (speaker, box, microphone)."""
    h = highpass2(f, cab.box_resonance_hz, cab.box_q)
    h = h * highpass2(f, cab.chain_highpass_hz, cab.chain_highpass_q)
    for f0, q, g in cab.breakup + cab.box_modes + cab.mic_presence:
        h = h * peak(f, f0, q, g)
    for f0, q in cab.rolloff:
        h = h * lowpass2(f, f0, q)
    h = h * highpass1(f, cab.mic_lowcut_hz)
    h = h * proximity(f, cab.mic_distance_m, cab.mic_gradient_share)
    h = h * lowpass1(f, cab.mic_top_hz)
    return h


def minimum_phase_spectrum(magnitude):
    """Minimum-phase spectrum (rfft layout, length n/2 + 1) with the given magnitude."""
    n = 2 * (len(magnitude) - 1)
    log_mag = np.log(np.maximum(magnitude, 10.0 ** (FLOOR_DB / 20.0)))
    cep = np.fft.irfft(log_mag, n)
    fold = np.zeros(n)
    fold[0] = cep[0]
    fold[1:n // 2] = 2.0 * cep[1:n // 2]
    fold[n // 2] = cep[n // 2]
    return np.exp(np.fft.rfft(fold))


def fft_freqs():
    return np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)


def render(cab: Cabinet):
    """Float64 impulse response of LENGTH samples, peak-normalised to +1.0."""
    f = fft_freqs()
    direct = minimum_phase_spectrum(np.abs(direct_response(cab, f)))

    # Early reflections: delayed, low-passed copies of the direct sound (fractional delays in frequency).
    echo = np.ones_like(direct)
    for r in cab.reflections:
        echo = echo + r.gain * lowpass1(f, r.lowpass_hz) * np.exp(-2j * np.pi * f * r.delay_ms * 1e-3)
    h = np.fft.irfft(direct * echo, FFT_SIZE)[:LENGTH]

    # Diffuse room tail: seeded noise with an exponential envelope, coloured by the cabinet and air.
    t = np.arange(LENGTH) / SAMPLE_RATE
    start = cab.tail_start_ms * 1e-3
    onset = np.clip((t - start) / 2e-3, 0.0, 1.0)
    envelope = onset * np.exp(-6.907755278982137 * np.maximum(t - start, 0.0) / cab.tail_t60_s)
    noise = np.random.RandomState(cab.tail_seed).standard_normal(LENGTH) * envelope
    tail = np.fft.irfft(np.fft.rfft(noise, FFT_SIZE) * direct * lowpass1(f, cab.tail_lowpass_hz), FFT_SIZE)[:LENGTH]
    direct_energy = np.sum(np.fft.irfft(direct, FFT_SIZE)[:LENGTH] ** 2)
    tail *= np.sqrt(direct_energy * 10.0 ** (cab.tail_energy_db / 10.0) / np.sum(tail ** 2))
    h = h + tail

    # Half-cosine fade so the truncation at 150 ms cannot click.
    fade = int(round(cab.fade_ms * 1e-3 * SAMPLE_RATE))
    h[LENGTH - fade:] *= 0.5 * (1.0 + np.cos(np.pi * (np.arange(fade) + 1) / fade))

    return h / np.max(np.abs(h))


# ---------------------------------------------------------------- the two cabinets
# Figures and their sources are explained in README.md beside this file.

def _mic_to_cone_ms(distance_m):
    return 2.0 * distance_m / SPEED_OF_SOUND * 1e3


HEAVY = Cabinet(
    name="heavy_cab",
    description="closed-back 4x12, modern 60 W British speakers, dynamic cardioid 2.5 cm off the grille at the cap edge",
    box_resonance_hz=105.0, box_q=1.15,
    chain_highpass_hz=45.0, chain_highpass_q=0.7071,
    breakup=[
        (1300.0, 2.0, -2.5),    # dip before breakup: cone and surround move against each other
        (2600.0, 2.0, 7.0),     # first breakup peak, the "bite"
        (3600.0, 4.0, -4.0),    # cancellation between breakup zones
        (4700.0, 3.0, 3.5),     # second breakup peak
        (6300.0, 3.0, -10.0),   # deep notch where the cone stops radiating coherently
    ],
    box_modes=[
        (238.0, 6.0, 1.2),      # width axial mode, 0.72 m inside
        (262.0, 6.0, -1.0),     # height axial mode against the baffle, 0.66 m inside
        (560.0, 8.0, 0.8),      # depth axial mode, 0.31 m inside
    ],
    rolloff=[(5600.0, 0.54), (5600.0, 1.31), (7200.0, 0.6)],
    mic_lowcut_hz=160.0,
    mic_presence=[(5500.0, 1.3, 5.0)],
    mic_top_hz=14000.0,
    mic_distance_m=0.15,       # effective: 2.5 cm to the grille plus the size of the radiating cone area
    mic_gradient_share=0.5,
    reflections=[
        Reflection(_mic_to_cone_ms(0.025), 0.10, 3000.0, "mic body back to the cone and out again"),
        Reflection(2.6, 0.035, 900.0, "floor in front of the cabinet"),
        Reflection(9.5, -0.015, 600.0, "side wall"),
        Reflection(17.0, 0.010, 450.0, "back wall of a small room"),
    ],
    tail_start_ms=6.0, tail_t60_s=0.09, tail_energy_db=-30.0, tail_lowpass_hz=1800.0, tail_seed=41,
)

CLEAN = Cabinet(
    name="clean_cab",
    description="closed-back vintage 4x12, 25 W Greenback-style speakers, ribbon figure-of-eight 30 cm back, on axis",
    box_resonance_hz=88.0, box_q=0.9,
    chain_highpass_hz=40.0, chain_highpass_q=0.7071,
    breakup=[
        (1100.0, 1.2, 1.5),     # broad low breakup region of a paper cone with a light coil
        (2100.0, 1.8, 3.5),     # main breakup peak, lower and softer than the heavy speaker
        (2900.0, 3.0, -3.0),    # shallow cancellation
        (3500.0, 2.5, 2.0),     # second, small breakup peak
        (4800.0, 3.0, -7.0),    # cone stops radiating coherently
    ],
    box_modes=[
        (180.0, 2.5, 1.5),      # thinner, less braced panels: a broad panel resonance, the "warmth"
        (235.0, 5.0, 0.8),      # width axial mode
        (540.0, 6.0, 0.6),      # depth axial mode
    ],
    rolloff=[(4800.0, 0.54), (4800.0, 1.31), (7000.0, 0.6)],
    mic_lowcut_hz=30.0,        # ribbons are flat far into the bass in the far field
    mic_presence=[],           # a ribbon has no presence peak
    mic_top_hz=9000.0,         # ribbon length and its mass roll the top off gently
    mic_distance_m=0.40,       # effective: 30 cm back plus the radiating cone area
    mic_gradient_share=1.0,
    reflections=[
        Reflection(_mic_to_cone_ms(0.30), 0.06, 1500.0, "mic body back to the cone and out again"),
        Reflection(1.9, 0.07, 800.0, "floor, seen 70 degrees off the figure-of-eight axis"),
        Reflection(11.7, 0.07, 700.0, "wall behind the mic, caught by the rear lobe"),
        Reflection(19.0, -0.03, 500.0, "side wall"),
    ],
    tail_start_ms=8.0, tail_t60_s=0.12, tail_energy_db=-24.0, tail_lowpass_hz=1500.0, tail_seed=73,
)

CABINETS = (HEAVY, CLEAN)
