#pragma once

#include "engine/SoftClipCurve.h"

#include <array>

namespace kerpow
{

/**
 * The Clean channel's edge saturation, band-limited: y = g(clamp(u + 0.2, -3, 3)) - g(0.2), with g
 * the edge curve, whose harmonics above 20 kHz (at 48 kHz) are removed instead of folding back
 * into the audible band.
 *
 * The output is split in two. A gain part, k(level) x u, runs at the host rate without delay;
 * k(level) is the curve's gain for the fundamental of a sine at the current level of u (its
 * describing function, tabulated). The rest, g(...) - g(0.2) - k(level) x u, runs at four times
 * the host rate between an elliptic interpolation filter and an elliptic decimation filter. Because
 * the rest carries almost nothing at the fundamental, the filters' delay moves only harmonics,
 * never the fundamental against the dry signal it is mixed with. For small signals k is the
 * curve's slope at the bias and the rest vanishes: the linear response is the plain curve's.
 *
 * Threads: construction and prepare run while audio is stopped (the first construction fills the
 * shared gain table); reset and process run on the audio thread and never allocate.
 */
class EdgeSaturator
{
public:
    static constexpr float bias = 0.2f;

    /** The saturation curve: s (27 + s^2) / (27 + 9 s^2), used for s in -3..+3. */
    static float curve (float s) noexcept { return softClipCurve (s); }

    EdgeSaturator();

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** One host-rate sample: the saturated u, minus the curve's value at the bias, so silence
        gives exactly 0. */
    float process (float u) noexcept;

    /** The fundamental gain of the curve for a sine of amplitude `level` around the bias. */
    static float fundamentalGain (float level) noexcept;

private:
    // The filters' state: the first state value of each section, then the second of each.
    std::array<double, 6> interpolation {};
    std::array<double, 10> decimation {};
    float power1 = 0.0f, power2 = 0.0f; // mean square of u, through two one-poles
    float levelCoefficient = 1.0f;
};

} // namespace kerpow
