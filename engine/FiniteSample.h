#pragma once

#include <cstdint>
#include <cstring>

namespace kerpow
{

/** Returns x, or 0 when x is NaN or infinite. Every stage with state passes its input through this
    so that one bad sample from upstream is heard as a single silent sample instead of latching
    into a filter, envelope, delay line or model history. Tests the exponent bits directly so the
    check survives finite-math compiler options. Any thread; never allocates. */
inline float finiteOrZero (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
}

} // namespace kerpow
