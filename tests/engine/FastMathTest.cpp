#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fastMath = kerpow::fastMath;

// Each function against the C library's double-precision result over its whole stated range, on a
// dense grid that includes the range's ends and the points where the reductions switch branch.
TEST (FastMath, MatchesTheLibraryOverItsWholeRange)
{
    double worstSine = 0.0;
    for (int i = 0; i <= 1 << 20; ++i)
    {
        const auto phase = 2.0f * fastMath::pi * (float) i / (float) (1 << 20);
        worstSine = std::max (worstSine, std::abs (fastMath::sineOfPhase (phase) - std::sin ((double) phase)));
    }
    EXPECT_LT (worstSine, 3.0e-7);

    double worstExp = 0.0;
    for (int i = 0; i <= 1 << 20; ++i)
    {
        const auto e = -125.5f + 252.0f * (float) i / (float) (1 << 20);
        const auto exact = std::exp2 ((double) e);
        worstExp = std::max (worstExp, std::abs (fastMath::exp2 (e) - exact) / exact);
    }
    EXPECT_LT (worstExp, 3.0e-7);

    // log2 over every normal float's exponent with irregular mantissas (a prime step through the
    // bit patterns), so the float result's own rounding shows: 2e-7 plus half a unit in its last
    // place.
    double worstLogExcess = -1.0;
    for (std::uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 1999u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        const auto result = fastMath::log2 (x);
        const auto halfUlp = 0.5 * (double) (std::nextafter (std::abs (result), 1.0e9f) - std::abs (result));
        worstLogExcess = std::max (worstLogExcess, std::abs (result - std::log2 ((double) x)) - halfUlp);
    }
    EXPECT_LT (worstLogExcess, 2.0e-7);

    // Exact where the dB conversions meet round numbers.
    EXPECT_EQ (fastMath::log2 (1.0f), 0.0f);
    EXPECT_EQ (fastMath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (fastMath::exp2 (-3.0f), 0.125f);
}

// What a detector or a gain may hand over at the edges stays finite where the function says so.
TEST (FastMath, EdgesOfTheRangeGiveStatedValues)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    EXPECT_NEAR (fastMath::log2 (0.0f), -127.0f, 1.0f);
    EXPECT_NEAR (fastMath::log2 (infinity), 128.0f, 1.0f);
    EXPECT_EQ (fastMath::exp2 (-200.0f), 0.0f);
    EXPECT_EQ (fastMath::exp2 (-infinity), 0.0f);
    EXPECT_EQ (fastMath::exp2 (200.0f), infinity);
    EXPECT_TRUE (std::isnan (fastMath::exp2 (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_NEAR (fastMath::exp2 (127.9f) / std::exp2 ((double) 127.9f), 1.0, 3.0e-7); // no overflow on the way
}
