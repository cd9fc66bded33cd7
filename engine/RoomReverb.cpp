#include "engine/RoomReverb.h"

#include "engine/FastMath.h"
#include "engine/FiniteSample.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float twoPi = static_cast<float> (2.0 * pi);
constexpr std::array<double, RoomReverb::numLines> baseLengthsMs { 31.7, 37.3, 41.9, 47.3, 53.9, 61.1, 67.3, 73.7 };

// The 8-point Walsh-Hadamard transform in natural order, unscaled: butterflies (a, b) -> (a + b,
// a - b) over spans 1, 2 and 4, written out so that it compiles to straight-line code.
void hadamard (std::array<float, RoomReverb::numLines>& o) noexcept
{
    const auto butterfly = [&o] (size_t k, size_t span) {
        const auto a = o[k];
        const auto b = o[k + span];
        o[k] = a + b;
        o[k + span] = a - b;
    };
    butterfly (0, 1), butterfly (2, 1), butterfly (4, 1), butterfly (6, 1);
    butterfly (0, 2), butterfly (1, 2), butterfly (4, 2), butterfly (5, 2);
    butterfly (0, 4), butterfly (1, 4), butterfly (2, 4), butterfly (3, 4);
}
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
    }

    dampingCoefficient = t / (1.0 + t);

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

    dampingState = {};

    inputHighPass.reset();
    inputLowPass.reset();
    lfo1Phase = 0.0f;
    lfo2Phase = 1.7f;
}

void RoomReverb::process (const float* input, float* outLeft, float* outRight, int numSamples, float mix) noexcept
{
    for (int start = 0; start < numSamples; start += sweepChunk)
    {
        const auto n = std::min (sweepChunk, numSamples - start);
        sweep (n);
        processChunk (input + start, outLeft + start, outRight + start, n, mix);
    }
}

void RoomReverb::sweep (int n) noexcept
{
    // The modulated lines' delays for the next n samples, ahead of the loop that reads them: the
    // LFOs depend only on their own phases, and apart from it their sines run as vectors.
    for (int i = 0; i < n; ++i)
    {
        lfo1Phase += lfo1Increment;
        if (lfo1Phase > twoPi)
            lfo1Phase -= twoPi;
        lfo2Phase += lfo2Increment;
        if (lfo2Phase > twoPi)
            lfo2Phase -= twoPi;
        sweptDelays[0][(size_t) i] = lfo1Phase;
        sweptDelays[1][(size_t) i] = lfo2Phase;
    }
    for (size_t lfo = 0; lfo < sweptDelays.size(); ++lfo)
    {
        const auto length = (float) lineLengths[modulatedLines[lfo]];
        auto& delays = sweptDelays[lfo];
        for (int i = 0; i < n; ++i)
            delays[(size_t) i] = (fastMath::sineOfPhase (delays[(size_t) i]) + 1.0f) * modulationDepth * 0.5f + length;
    }
}

void RoomReverb::processChunk (const float* input, float* outLeft, float* outRight, int n, float mix) noexcept
{
    constexpr float hadamardScale = 0.35355338f; // 1 / sqrt(8): keeps the matrix lossless
    constexpr float injection = 0.35f;

    for (int i = 0; i < n; ++i)
    {
        const auto delayed = preDelay.readBack (preDelayLength);
        preDelay.push (finiteOrZero (input[i]));

        const auto x = static_cast<float> (
            inputLowPass.processSample (static_cast<float> (inputHighPass.processSample (delayed))));

        // Read every line before writing any, so an impulse needs a full line length to come back.
        // The modulated lines are read between two samples, swept by the LFOs.
        std::array<float, numLines> o;
        for (size_t j = 0; j < lines.size(); ++j)
            o[j] = lines[j].readBack (lineLengths[j]);
        for (size_t k = 0; k < modulatedLines.size(); ++k)
            o[modulatedLines[k]] = readBetween (lines[modulatedLines[k]], sweptDelays[k][(size_t) i]);

        // The one-pole low-pass in each loop, in double, then the line's feedback gain: the same
        // steps for all eight, which the compiler runs as vectors.
        for (size_t j = 0; j < lines.size(); ++j)
        {
            const auto v = ((double) o[j] - dampingState[j]) * dampingCoefficient;
            const auto y = v + dampingState[j];
            dampingState[j] = y + v;
            o[j] = static_cast<float> (y) * feedbackGains[j];
        }

        // Taps after damping and gain, before mixing; alternating signs decorrelate the sides.
        const auto left = o[0] - o[2] + o[4] - o[6];
        const auto right = o[1] - o[3] + o[5] - o[7];

        hadamard (o);

        for (size_t j = 0; j < lines.size(); ++j)
        {
            const auto mixed = o[j] * hadamardScale;
            lines[j].push ((j % 2 == 0) ? mixed - injection * x : mixed + injection * x);
        }

        outLeft[i] += left * mix;
        outRight[i] += right * mix;
    }
}

float RoomReverb::readBetween (const DelayLine& line, float delay) noexcept
{
    const auto k = static_cast<int> (delay);
    const auto frac = delay - (float) k;
    const auto a = line.readBack (k);
    const auto b = line.readBack (k + 1);
    return a + (b - a) * frac;
}

} // namespace kerpow
