#include "engine/EdgeSaturator.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <set>

using kerpow::EdgeSaturator;
using namespace kerpow::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int second = 48000;

// The curve as it was applied before: sample by sample at the host rate.
float plainEdge (float u)
{
    return EdgeSaturator::curve (std::clamp (u + EdgeSaturator::bias, -3.0f, 3.0f))
         - EdgeSaturator::curve (EdgeSaturator::bias);
}

struct Outputs
{
    std::vector<float> plain, banded; // the second of a two-second sine
};

Outputs run (double frequency, float amplitude)
{
    EdgeSaturator saturator;
    saturator.prepare (rate);
    const auto input = sine (frequency, rate, 2 * second, amplitude);
    Outputs out;
    for (int i = 0; i < 2 * second; ++i)
    {
        const auto banded = saturator.process (input[(size_t) i]);
        if (i >= second)
        {
            out.banded.push_back (banded);
            out.plain.push_back (plainEdge (input[(size_t) i]));
        }
    }
    return out;
}

// One DFT bin over a whole second: exact for whole-hertz components.
std::complex<double> bin (const std::vector<float>& x, int hertz)
{
    std::complex<double> sum;
    for (int i = 0; i < second; ++i)
        sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * pi * hertz * i / second);
    return sum * (2.0 / second);
}

// Power of the harmonics above half the rate folded back into 20 Hz .. 20 kHz, where they do not
// land on a harmonic.
double foldBackPower (const std::vector<float>& x, int hertz)
{
    std::set<int> harmonics, folded;
    for (int h = 1; h * hertz <= second / 2; ++h)
        harmonics.insert (h * hertz);
    for (int h = 2; h <= 40; ++h)
    {
        int f = (h * hertz) % second;
        if (h * hertz <= second / 2)
            continue;
        f = f > second / 2 ? second - f : f;
        if (f >= 20 && f <= 20000 && harmonics.count (f) == 0)
            folded.insert (f);
    }
    double power = 0.0;
    for (const int f : folded)
        power += std::norm (bin (x, f));
    return power;
}
} // namespace

// What used to fold back (a tone's 11th harmonic and up, at 48 kHz) is at least 30 dB lower, for
// tones across the edge band, lightly and heavily driven.
TEST (EdgeSaturator, FoldBackProductsAreAtLeast30dBBelowThePlainCurves)
{
    for (const int hertz : { 2489, 3989, 5009 })
        for (const float amplitude : { 3.0f, 6.0f })
        {
            const auto out = run (hertz, amplitude);
            const auto before = 10.0 * std::log10 (foldBackPower (out.plain, hertz));
            const auto after = 10.0 * std::log10 (foldBackPower (out.banded, hertz));
            EXPECT_LT (after, before - 30.0) << hertz << " Hz at " << amplitude;
        }
}

// The fundamental, level and phase, is the plain curve's: the oversampled part moves harmonics
// only, so the edge still adds to the dry signal as it did, from a whisper to full saturation.
TEST (EdgeSaturator, FundamentalMatchesThePlainCurveInLevelAndPhase)
{
    for (const int hertz : { 1000, 2489, 5009, 8011 })
        for (const float amplitude : { 0.01f, 0.5f, 2.0f, 6.0f })
        {
            const auto out = run (hertz, amplitude);
            const auto plain = bin (out.plain, hertz);
            const auto banded = bin (out.banded, hertz);
            EXPECT_LT (std::abs (banded / plain - 1.0), 0.02) << hertz << " Hz at " << amplitude;
        }
}

// Well below the filters' band edge the harmonics the saturation makes come out at the plain
// curve's levels: the oversampling filters pass them whole. (From the 9th harmonic of 1 kHz up, the
// plain curve's own fold-back lands on them.)
TEST (EdgeSaturator, InBandHarmonicsHaveThePlainCurvesLevels)
{
    for (const float amplitude : { 2.0f, 6.0f })
    {
        const auto out = run (1000, amplitude);
        const auto fundamental = std::abs (bin (out.plain, 1000));
        int compared = 0;
        for (int harmonic = 2; harmonic <= 8; ++harmonic)
        {
            const auto plain = std::abs (bin (out.plain, 1000 * harmonic));
            if (plain < fundamental * 1.0e-3)
                continue;
            ++compared;
            const auto banded = std::abs (bin (out.banded, 1000 * harmonic));
            EXPECT_NEAR (20.0 * std::log10 (banded / plain), 0.0, 0.5) << "harmonic " << harmonic << " at " << amplitude;
        }
        EXPECT_GE (compared, 4) << amplitude;
    }
}

// Silence gives exactly nothing, before and after a loud passage and a reset.
TEST (EdgeSaturator, SilenceGivesExactZero)
{
    EdgeSaturator saturator;
    saturator.prepare (44100.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (saturator.process (0.0f), 0.0f);
    for (const float x : sine (3000.0, 44100.0, 4410, 5.0f))
        saturator.process (x);
    saturator.reset();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (saturator.process (0.0f), 0.0f);
}
