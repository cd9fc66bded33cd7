#include "engine/RoomReverb.h"

#include "engine/FiniteSample.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float twoPi = 6.28318530717958647692f;
constexpr std::array<double, RoomReverb::numLines> baseLengthsMs { 31.7, 37.3, 41.9, 47.3, 53.9, 61.1, 67.3, 73.7 };
} // namespace

void RoomReverb::prepare (double newSampleRate, float decaySeconds, float dampingHz, float size, float preDelayMs)
{
    sampleRate = newSampleRate;
    modulationDepth = static_cast<float> (sampleRate * 0.0003);

    const auto t = std::tan (pi * std::min (0.45 * sampleRate, (double) dampingHz) / sampleRate);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto length = static_cast<int> (baseLengthsMs[i] * 0.001 * sampleRate * size);
        lineLengths[i] = length;
        // Room for the modulated reads, which look up to depth + 1 samples further back.
        lines[i].allocate (static_cast<int> (modulationDepth) + 8 + length);
        feedbackGains[i] = static_cast<float> (std::pow (10.0, -3.0 * length / (decaySeconds * sampleRate)));
        damping[i].g = t / (1.0 + t);
    }

    preDelayLength = std::max (1, static_cast<int> (preDelayMs * 0.001 * sampleRate));
    preDelay.allocate (preDelayLength + 6);

    inputHighPass.setHighPass (sampleRate, 220.0, 0.7071);
    inputLowPass.setLowPass (sampleRate, 6500.0, 0.7071);

    lfo1Increment = static_cast<float> (2.0 * pi * 0.31 / sampleRate);
    lfo2Increment = static_cast<float> (2.0 * pi * 0.47 / sampleRate);

    reset();
}

void RoomReverb::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    preDelay.clear();

    for (auto& d : damping)
        d.s = 0.0;

    inputHighPass.reset();
    inputLowPass.reset();
    lfo1Phase = 0.0f;
    lfo2Phase = 1.7f;
}

void RoomReverb::process (const float* input, float* outLeft, float* outRight, int numSamples, float mix) noexcept
{
    constexpr float hadamardScale = 0.35355338f; // 1 / sqrt(8): keeps the matrix lossless
    constexpr float injection = 0.35f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto delayed = preDelay.readBack (preDelayLength);
        preDelay.push (finiteOrZero (input[i]));

        const auto x = static_cast<float> (
            inputLowPass.processSample (static_cast<float> (inputHighPass.processSample (delayed))));

        lfo1Phase += lfo1Increment;
        if (lfo1Phase > twoPi)
            lfo1Phase -= twoPi;
        lfo2Phase += lfo2Increment;
        if (lfo2Phase > twoPi)
            lfo2Phase -= twoPi;

        std::array<float, numLines> o;

        // Read every line before writing any, so an impulse needs a full line length to come back.
        for (size_t j = 0; j < lines.size(); ++j)
        {
            float r;

            if (j == 1 || j == 6)
            {
                const auto phase = j == 1 ? lfo1Phase : lfo2Phase;
                const auto delay = (std::sin (phase) + 1.0f) * modulationDepth * 0.5f + (float) lineLengths[j];
                const auto k = static_cast<int> (delay);
                const auto frac = delay - (float) k;
                const auto a = lines[j].readBack (k);
                const auto b = lines[j].readBack (k + 1);
                r = a + (b - a) * frac;
            }
            else
            {
                r = lines[j].readBack (lineLengths[j]);
            }

            auto& d = damping[j];
            const auto v = ((double) r - d.s) * d.g;
            const auto y = v + d.s;
            d.s = y + v;
            o[j] = static_cast<float> (y) * feedbackGains[j];
        }

        // Taps after damping and gain, before mixing; alternating signs decorrelate the sides.
        const auto left = o[0] - o[2] + o[4] - o[6];
        const auto right = o[1] - o[3] + o[5] - o[7];

        for (size_t span = 1; span < o.size(); span *= 2)
            for (size_t start = 0; start < o.size(); start += 2 * span)
                for (size_t k = start; k < start + span; ++k)
                {
                    const auto a = o[k];
                    const auto b = o[k + span];
                    o[k] = a + b;
                    o[k + span] = a - b;
                }

        for (size_t j = 0; j < lines.size(); ++j)
        {
            const auto mixed = o[j] * hadamardScale;
            lines[j].push ((j % 2 == 0) ? mixed - injection * x : mixed + injection * x);
        }

        outLeft[i] += left * mix;
        outRight[i] += right * mix;
    }
}

} // namespace kerpow
