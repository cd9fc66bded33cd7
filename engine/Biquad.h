#pragma once

#include "engine/FiniteSample.h"

namespace kerpow
{

/**
 * One second-order filter section in transposed direct form II, computed in double precision,
 * with the five RBJ cookbook designs the amp engine uses.
 *
 * Every design first limits its frequency to at most 0.45 x the sample rate, so a design asked for
 * above that is made at 0.45 x the rate instead. Frequencies are in Hz, rates in Hz. Designs and
 * processing never allocate and may run on the audio thread (the tone stage redesigns while
 * gliding). A default section passes its input unchanged.
 */
class Biquad
{
public:
    /** Coefficients already divided by a0. */
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Cookbook HPF. */
    void setHighPass (double sampleRate, double frequency, double q) noexcept;

    /** Cookbook LPF. */
    void setLowPass (double sampleRate, double frequency, double q) noexcept;

    /** Cookbook highShelf with A = 10^(gainDb / 40); the shelf term 2 sqrt(A) alpha takes alpha
        from Q, not from a slope. */
    void setHighShelf (double sampleRate, double frequency, double q, double gainDb) noexcept;

    /** Cookbook lowShelf, shelf term as in setHighShelf. */
    void setLowShelf (double sampleRate, double frequency, double q, double gainDb) noexcept;

    /** Cookbook peakingEQ with A = 10^(gainDb / 40): gainDb at the centre. */
    void setPeak (double sampleRate, double frequency, double q, double gainDb) noexcept;

    void setCoefficients (const Coefficients& newCoefficients) noexcept { coefficients = newCoefficients; }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    /** Clears the two state values; the coefficients stay. */
    void reset() noexcept { z1 = z2 = 0.0; }

    /** Filters one sample. The float input is widened to double; the caller converts the result
        back to float. A NaN or infinite input is taken as 0, so the state always stays finite. */
    double processSample (float input) noexcept
    {
        const auto x = static_cast<double> (finiteOrZero (input));
        const auto& k = coefficients;
        const auto y = k.b0 * x + z1;
        z1 = k.b1 * x - k.a1 * y + z2;
        z2 = k.b2 * x - k.a2 * y;
        return y;
    }

private:
    Coefficients coefficients;
    double z1 = 0.0, z2 = 0.0;
};

} // namespace kerpow
