/*
 * Checks Biquad's five designs by comparing the magnitude of their coefficients with the analog
 * cookbook prototypes mapped through the bilinear transform. It also covers exact values at the
 * corner and at the band edges, the clamp of design frequencies to 0.45 of the sample rate, zero
 * gain giving an identity filter, the steady state and reset of processSample, and non-finite
 * input being treated as silence.
 */
#include "engine/Biquad.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

using kerpow::Biquad;
using namespace kerpow::test;

namespace
{
enum class Design
{
    highPass,
    lowPass,
    highShelf,
    lowShelf,
    peak
};

struct Case
{
    std::string name;
    Design design;
    double sampleRate, frequency, q, gainDb = 0.0;
};

// Sends a Case to the matching setter; q is passed to every design, and gainDb only to the shelves
// and the peak.
Biquad designed (const Case& c)
{
    Biquad f;
    switch (c.design)
    {
        case Design::highPass: f.setHighPass (c.sampleRate, c.frequency, c.q); break;
        case Design::lowPass: f.setLowPass (c.sampleRate, c.frequency, c.q); break;
        case Design::highShelf: f.setHighShelf (c.sampleRate, c.frequency, c.q, c.gainDb); break;
        case Design::lowShelf: f.setLowShelf (c.sampleRate, c.frequency, c.q, c.gainDb); break;
        case Design::peak: f.setPeak (c.sampleRate, c.frequency, c.q, c.gainDb); break;
    }
    return f;
}

// |H(e^jw)| of the section's coefficients.
double digitalMagnitude (const Biquad& f, double frequency, double sampleRate)
{
    const auto& k = f.getCoefficients();
    // z1 is e^-jw with w = 2*pi*f/fs; for 12 kHz at 48 kHz, w = pi/2 and z1 = -j.
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    // The denominator's leading 1 assumes coefficients normalised so that a0 = 1.
    return std::abs ((k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2));
}

// The cookbook's analog prototype H(s), evaluated where the bilinear transform (pre-warped at
// the design frequency) maps the digital frequency: s = j tan(w/2) / tan(w0/2).
double cookbookMagnitude (const Case& c, double frequency)
{
    // Applies the same 0.45 * fs ceiling that the designs use, so 5500 Hz at 8 kHz is evaluated as
    // 3600 Hz.
    const auto f0 = std::min (c.frequency, 0.45 * c.sampleRate);
    // Normalised so the design frequency maps to omega = 1; 0 Hz maps to 0, and frequencies near
    // Nyquist grow without bound.
    const auto omega = std::tan (pi * frequency / c.sampleRate) / std::tan (pi * f0 / c.sampleRate);
    const std::complex<double> s (0.0, omega);
    const auto q = c.q;

    switch (c.design)
    {
        // At s = j this is |1/(j/q)| = q, so a Q of 2 gives a gain of 2 at the corner.
        case Design::lowPass: return std::abs (1.0 / (s * s + s / q + 1.0));
        case Design::highPass: return std::abs (s * s / (s * s + s / q + 1.0));
        case Design::peak:
        {
            // A is 10^(dB/40), so A squared is the linear gain; at s = j the peak is
            // (jA/q)/(j/(Aq)) = A squared, which is 3 dB for 3 dB.
            const auto a = std::pow (10.0, c.gainDb / 40.0);
            return std::abs ((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0));
        }
        case Design::lowShelf:
        {
            const auto a = std::pow (10.0, c.gainDb / 40.0);
            // At s = 0 this is A*A (the full shelf), as s grows it tends to A/A = 1, and at s = j
            // the two magnitudes match, leaving A, which is half the dB gain.
            return std::abs (a * (s * s + (std::sqrt (a) / q) * s + a) / (a * s * s + (std::sqrt (a) / q) * s + 1.0));
        }
        case Design::highShelf:
        {
            const auto a = std::pow (10.0, c.gainDb / 40.0);
            // The mirror image of the low shelf: 1 at DC, A squared toward Nyquist, and A at the
            // design frequency.
            return std::abs (a * (a * s * s + (std::sqrt (a) / q) * s + 1.0) / (s * s + (std::sqrt (a) / q) * s + a));
        }
    }
    // Reached only for a value outside the enum.
    return 0.0;
}

// The designs the engine actually uses, plus one above the frequency limit.
const std::vector<Case> engineCases {
    { "tone low shelf", Design::lowShelf, 48000.0, 220.0, 0.6, -2.5 },
    { "tone high shelf", Design::highShelf, 44100.0, 1800.0, 0.6, 6.0 },
    { "clean pre-shelf", Design::highShelf, 96000.0, 2000.0, 0.6, 9.0 },
    { "presence peak", Design::peak, 48000.0, 3500.0, 0.8, 3.0 },
    { "edge high-pass", Design::highPass, 48000.0, 2500.0, 0.7071 },
    { "heavy low-cut", Design::highPass, 44100.0, 40.0, 0.7071 },
    { "edge low-pass", Design::lowPass, 48000.0, 5500.0, 0.7071 },
    { "low-pass above the limit", Design::lowPass, 8000.0, 5500.0, 0.7071 },
    { "reverb low-pass, resonant", Design::lowPass, 48000.0, 6500.0, 4.0 },
};
} // namespace

TEST (Biquad, DesignsMatchTheCookbookPrototypesAcrossTheBand)
{
    // Stops the loop below from passing with no cases.
    ASSERT_FALSE (engineCases.empty());

    for (const auto& c : engineCases)
    {
        const auto f = designed (c);

        // The 0.3 and 0.49 points scale with each case's rate, so all eight frequencies stay below
        // Nyquist, even at 8 kHz.
        for (const auto frequency :
             { 20.0, 100.0, 440.0, 1000.0, 2500.0, 3500.0, 0.3 * c.sampleRate, 0.49 * c.sampleRate })
        {
            const auto expected = cookbookMagnitude (c, frequency);
            // Comparing in dB makes the 1e-6 tolerance relative, so deep stopband values are
            // checked as tightly as the passband.
            EXPECT_NEAR (gainToDb (digitalMagnitude (f, frequency, c.sampleRate)), gainToDb (expected), 1.0e-6)
                << c.name << " at " << frequency << " Hz";
        }
    }
}

TEST (Biquad, KnownValuesAtTheDesignFrequencyAndBandEdges)
{
    const auto sr = 48000.0;

    Biquad lowPass;
    lowPass.setLowPass (sr, 1000.0, 2.0);
    EXPECT_NEAR (digitalMagnitude (lowPass, 1000.0, sr), 2.0, 1.0e-9); // Q at the corner
    EXPECT_NEAR (digitalMagnitude (lowPass, 0.0, sr), 1.0, 1.0e-12);

    Biquad highPass;
    highPass.setHighPass (sr, 1000.0, 0.7071);
    // With Q = 0.7071 the high-pass gain at the corner is about 0.7071, which is -3.0103 dB; the
    // loose tolerance covers Q not being exactly 1/sqrt(2).
    EXPECT_NEAR (gainToDb (digitalMagnitude (highPass, 1000.0, sr)), -3.0103, 1.0e-3);
    // 24000 Hz is Nyquist at 48 kHz, where z = -1.
    EXPECT_NEAR (digitalMagnitude (highPass, 24000.0, sr), 1.0, 1.0e-9);

    Biquad peak;
    peak.setPeak (sr, 3500.0, 0.8, 3.0);
    EXPECT_NEAR (gainToDb (digitalMagnitude (peak, 3500.0, sr)), 3.0, 1.0e-9);

    Biquad highShelf, lowShelf;
    highShelf.setHighShelf (sr, 1800.0, 0.6, 6.0);
    lowShelf.setLowShelf (sr, 220.0, 0.6, -2.5);
    EXPECT_NEAR (gainToDb (digitalMagnitude (highShelf, 24000.0, sr)), 6.0, 1.0e-9);
    EXPECT_NEAR (gainToDb (digitalMagnitude (highShelf, 0.0, sr)), 0.0, 1.0e-9);
    EXPECT_NEAR (gainToDb (digitalMagnitude (lowShelf, 0.0, sr)), -2.5, 1.0e-9);
    EXPECT_NEAR (gainToDb (digitalMagnitude (lowShelf, 24000.0, sr)), 0.0, 1.0e-9);
    // Half the shelf gain at the design frequency.
    EXPECT_NEAR (gainToDb (digitalMagnitude (highShelf, 1800.0, sr)), 3.0, 1.0e-9);
}

TEST (Biquad, FrequenciesAboveTheLimitAreDesignedAtPointFourFiveOfTheRate)
{
    const std::vector<Case> aboveLimit {
        { "low-pass", Design::lowPass, 8000.0, 5500.0, 0.7071 },
        { "high-pass", Design::highPass, 8000.0, 7999.0, 0.7071 },
        { "high shelf", Design::highShelf, 16000.0, 9000.0, 0.7, 5.0 },
        { "low shelf", Design::lowShelf, 8000.0, 4000.0, 0.6, -3.0 },
        { "peak", Design::peak, 8000.0, 1.0e6, 0.8, 12.0 },
    };
    // Keeps every one of the five designs in the clamp check.
    ASSERT_EQ (aboveLimit.size(), 5u);

    for (const auto& c : aboveLimit)
    {
        auto atLimit = c;
        atLimit.frequency = 0.45 * c.sampleRate;
        auto justBelow = c;
        justBelow.frequency = 0.44 * c.sampleRate;

        const auto a = designed (c).getCoefficients();
        // The designs must be bit-identical, so a frequency above the limit has to be replaced by
        // exactly 0.45 * fs; for the 16 kHz high shelf, 9000 Hz becomes 7200 Hz.
        const auto b = designed (atLimit).getCoefficients();
        const auto below = designed (justBelow).getCoefficients();
        EXPECT_EQ (a.b0, b.b0) << c.name;
        EXPECT_EQ (a.b1, b.b1) << c.name;
        EXPECT_EQ (a.b2, b.b2) << c.name;
        EXPECT_EQ (a.a1, b.a1) << c.name;
        EXPECT_EQ (a.a2, b.a2) << c.name;
        // A design at 0.44 * fs differs, which shows that the clamp does not cut in any lower.
        EXPECT_NE (below.a1, b.a1) << c.name << ": frequencies below the limit are kept";
    }
}

TEST (Biquad, DefaultAndZeroGainDesignsAreIdentity)
{
    // identities[0] is left default-constructed, so the default state is checked too.
    std::vector<Biquad> identities (4);
    identities[1].setHighShelf (48000.0, 1800.0, 0.6, 0.0);
    identities[2].setLowShelf (44100.0, 220.0, 0.6, 0.0);
    identities[3].setPeak (96000.0, 3500.0, 0.8, 0.0);

    const auto input = noise (2000, 0.9f);

    for (size_t n = 0; n < identities.size(); ++n)
    {
        auto& f = identities[n];
        const auto& k = f.getCoefficients();
        EXPECT_NEAR (k.b0, 1.0, 1.0e-15) << "filter " << n;
        // With b0 = 1, matching numerator and denominator coefficients make H(z) = 1 at every
        // frequency.
        EXPECT_NEAR (k.b1, k.a1, 1.0e-15) << "filter " << n;
        EXPECT_NEAR (k.b2, k.a2, 1.0e-15) << "filter " << n;

        double worst = 0.0;
        for (auto x : input)
            worst = std::max (worst, std::abs (f.processSample (x) - (double) x));
        EXPECT_LT (worst, 1.0e-12) << "filter " << n;
    }
}

// Checks the recursion itself, not just the coefficients: a sine through processSample settles at
// the cookbook amplitude, and reset returns the section to its fresh response.
TEST (Biquad, ProcessingSettlesAtTheDesignedMagnitudeAndResetClearsState)
{
    const Case c { "presence peak", Design::peak, 48000.0, 3500.0, 0.8, 3.0 };
    auto f = designed (c);

    for (const auto frequency : { 500.0, 3500.0, 9000.0 })
    {
        f.reset();
        // 9600 samples is 0.2 s at 48 kHz; the second half is measured after the start-up
        // transient has decayed.
        const auto in = sine (frequency, c.sampleRate, 9600, 0.5f);
        std::vector<float> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = (float) f.processSample (in[i]);

        // Last 4800 samples: steady state.
        const auto ratio = rms (out.data() + 4800, 4800) / rms (in.data() + 4800, 4800);
        EXPECT_NEAR (gainToDb (ratio), gainToDb (cookbookMagnitude (c, frequency)), 0.01) << frequency << " Hz";
    }

    // After reset, f must give the same impulse response as a freshly designed section, sample for
    // sample and exactly.
    Biquad fresh = designed (c);
    f.reset();
    for (int i = 0; i < 64; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        EXPECT_EQ (f.processSample (x), fresh.processSample (x)) << "sample " << i;
    }
}

TEST (Biquad, NonFiniteInputActsAsSilenceAndNeverLatches)
{
    const auto input = noise (600, 0.5f);

    for (const auto bad : nonFiniteValues())
    {
        Biquad withBad, withZero;
        // Q = 4 rings for a long time, so any NaN or infinity left in the state would show up in
        // the samples that follow.
        withBad.setLowPass (48000.0, 800.0, 4.0);
        withZero.setLowPass (48000.0, 800.0, 4.0);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto x = input[i];
            const auto a = withBad.processSample (i == 100 ? bad : x);
            const auto b = withZero.processSample (i == 100 ? 0.0f : x);
            ASSERT_TRUE (std::isfinite (a)) << "sample " << i;
            // Exact equality with the zero-fed twin at every sample, including after sample 100,
            // shows the bad value acted as 0 and left nothing in the state.
            ASSERT_EQ (a, b) << "sample " << i;
        }
    }
}
