#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace kerpow
{

/**
 * The few transcendental functions the engine needs for every sample, as short polynomials of its
 * own instead of the C library's calls: a fraction of their cost, and the same results on every
 * platform (each C library rounds its own way). Each is accurate to a few units in the last place
 * of a float over the range it states. Any thread; never allocates.
 */
namespace fastMath
{
constexpr float pi = 3.14159265358979323846f;
constexpr float halfPi = 1.57079632679489661923f;

/** sin(phase) for a phase in 0..2 pi, within 3e-7 of it. */
inline float sineOfPhase (float phase) noexcept
{
    // sin(phase) = -sin(x) with x = phase - pi in -pi..pi, and sin(x) = sign(x) cos(|x| - pi/2):
    // an even polynomial on -pi/2..pi/2 (Taylor's to t^12, whose remainder is below 7e-9 there).
    const float x = phase - pi;
    const float t = (x < 0.0f ? -x : x) - halfPi;
    const float t2 = t * t;
    float c = 1.0f / 479001600.0f;
    c = c * t2 - 1.0f / 3628800.0f;
    c = c * t2 + 1.0f / 40320.0f;
    c = c * t2 - 1.0f / 720.0f;
    c = c * t2 + 1.0f / 24.0f;
    c = c * t2 - 0.5f;
    c = c * t2 + 1.0f;
    return x < 0.0f ? c : -c;
}

/** log2(x) for a positive, finite, normal float, within 2e-7 of it (absolute) plus the rounding of
    the float result (half a unit in its last place: 1.9e-6 for results of 32 to 64). Infinity
    gives about 128, zero and denormals give about -127: finite, never NaN. */
inline float log2 (float x) noexcept
{
    // x = m 2^e with m in sqrt(1/2)..sqrt(2); log2(m) = 2/ln 2 atanh(s) with s = (m - 1) / (m + 1),
    // |s| < 0.172, whose odd series to s^9 leaves less than 3e-9.
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const std::int32_t shifted = static_cast<std::int32_t> (bits - 0x3f3504f3u); // sqrt(1/2)
    const std::int32_t exponent = shifted >> 23;
    bits -= static_cast<std::uint32_t> (exponent) << 23;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    float series = 2.0f / 9.0f;
    series = series * s2 + 2.0f / 7.0f;
    series = series * s2 + 2.0f / 5.0f;
    series = series * s2 + 2.0f / 3.0f;
    series = series * s2 + 2.0f;
    constexpr float log2e = 1.44269504088896340736f;
    return static_cast<float> (exponent) + series * s * log2e;
}

/** 2^x, within 3e-7 of it (relative) from 2^-126 to 2^127; below that 0, above it infinity, NaN
    for NaN. */
inline float exp2 (float x) noexcept
{
    if (! (x >= -126.0f)) // NaN passes through the last line untouched
        return x != x ? x : 0.0f;
    if (x >= 128.0f)
        return std::numeric_limits<float>::infinity();
    // x = n + f with n whole and f in -1/2..1/2; 2^f = e^(f ln 2), Taylor's to the seventh power
    // (remainder below 6e-9 there), and 2^n goes straight into the exponent.
    const float rounded = static_cast<float> (static_cast<std::int32_t> (x + (x < 0.0f ? -0.5f : 0.5f)));
    const float f = (x - rounded) * 0.693147180559945309417f;
    float p = 1.0f / 5040.0f;
    p = p * f + 1.0f / 720.0f;
    p = p * f + 1.0f / 120.0f;
    p = p * f + 1.0f / 24.0f;
    p = p * f + 1.0f / 6.0f;
    p = p * f + 0.5f;
    p = p * f + 1.0f;
    p = p * f + 1.0f;
    // n may be 128 (x just under 128) or -126: scale in two halves so the exponent never leaves
    // the normal range on the way.
    const auto n = static_cast<std::int32_t> (rounded);
    const auto half = n / 2;
    const auto scale = [] (std::int32_t e) {
        const auto bits = static_cast<std::uint32_t> (e + 127) << 23;
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    };
    return p * scale (half) * scale (n - half);
}
} // namespace fastMath

} // namespace kerpow
