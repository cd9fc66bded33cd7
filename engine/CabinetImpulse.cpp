/*
 * Turns WAV bytes into a cabinet response and loads it into a convolution. fromWav reads the first
 * channel, zeroes non-finite samples and scales the whole response by normalisationGain, and it
 * falls back to a one-sample unit impulse on any failure. loadInto then resamples to the
 * processing rate if needed and hands the samples over. Call fromWav before loadInto, because
 * loadInto moves the samples out.
 */
#include "engine/CabinetImpulse.h"

#include "engine/FiniteSample.h"
#include "engine/Levels.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kerpow
{
namespace
{
constexpr int fftOrder = 15;
constexpr int fftSize = 1 << fftOrder; // 32768 points
constexpr int bandPoints = 48;

// A one-sample response of 1.0 at the given rate, flagged so callers can tell the fallback from a
// real file.
CabinetImpulse unitImpulse (double rate)
{
    CabinetImpulse impulse;
    impulse.samples.setSize (1, 1);
    impulse.samples.setSample (0, 0, 1.0f);
    impulse.sampleRate = rate;
    impulse.isUnitImpulse = true;
    return impulse;
}
} // namespace

CabinetImpulse CabinetImpulse::fromWav (const void* data, size_t sizeInBytes, double fallbackRate)
{
    if (data == nullptr || sizeInBytes == 0)
        return unitImpulse (fallbackRate);

    // The reader owns the stream; the stream only points at the bytes.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, sizeInBytes, false), true));

    // The sample count must fit an int for setSize and read; the rate test is written as "not
    // greater than zero" so that a NaN rate is refused as well.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || ! (reader->sampleRate > 0.0))
        return unitImpulse (fallbackRate);

    CabinetImpulse impulse;
    impulse.sampleRate = reader->sampleRate;
    const auto length = static_cast<int> (reader->lengthInSamples);
    impulse.samples.setSize (1, length);
    impulse.samples.clear();

    if (! reader->read (&impulse.samples, 0, length, 0, true, false))
        return unitImpulse (fallbackRate);

    auto* samples = impulse.samples.getWritePointer (0);
    for (int i = 0; i < length; ++i)
        samples[i] = finiteOrZero (samples[i]);

    // The gain is measured after the non-finite samples are zeroed, so a single NaN cannot turn
    // the gain into NaN.
    impulse.samples.applyGain (static_cast<float> (normalisationGain (samples, length, impulse.sampleRate)));
    return impulse;
}

double CabinetImpulse::normalisationGain (const float* impulse, int numSamples, double rate)
{
    // Real-only transform in place: room for 2 x fftSize floats, the full complex spectrum.
    std::vector<float> spectrum ((size_t) fftSize * 2, 0.0f);
    std::copy_n (impulse, std::min (numSamples, fftSize), spectrum.begin());

    juce::dsp::FFT fft (fftOrder);
    fft.performRealOnlyForwardTransform (spectrum.data(), false);

    auto sum = 0.0;

    for (int j = 0; j < bandPoints; ++j)
    {
        // j = 0 gives 200 Hz and j = 47 gives 200 x 20 = 4000 Hz, each point 20^(1/47) above the
        // one before. At 48000 Hz, 200 Hz falls in bin round(200 x 32768 / 48000) = 137.
        const auto frequency = 200.0 * std::pow (20.0, j / (double) (bandPoints - 1));
        // Clamped so that a response stored below 8 kHz cannot index past the spectrum.
        const auto bin = std::clamp ((int) std::lround (frequency * fftSize / rate), 0, fftSize - 1);
        // The real and imaginary parts of bin k sit at 2k and 2k + 1 in the interleaved output.
        const auto magnitude = std::hypot ((double) spectrum[(size_t) (2 * bin)],
                                           (double) spectrum[(size_t) (2 * bin + 1)]);
        // The 1e-9 keeps a silent bin from taking the log of zero, and -200 dB is the floor.
        sum += juce::Decibels::gainToDecibels (magnitude + 1.0e-9, -200.0);
    }

    const auto mean = sum / bandPoints;
    // The mean is negated, so a response that averages +6 dB over the band is scaled by the gain
    // for -6 dB.
    return gainForDb (-mean);
}

void CabinetImpulse::loadInto (PartitionedConvolution& convolution, double processingRate, int maxBlockSize)
{
    auto response = std::move (samples);
    if (sampleRate != processingRate)
    {
        // The resampler and gain the cabinets have always been heard through: a response at twice
        // the rate has twice the samples, and half the gain keeps its level.
        const auto step = sampleRate / processingRate;
        // Example: a 96000 Hz response of 1000 samples played at 48000 Hz has step 2, becomes 500
        // samples and is scaled by 2; std::max keeps at least one sample.
        const auto length = juce::roundToInt (std::max (1.0, response.getNumSamples() / step));
        juce::MemoryAudioSource source (response, false);
        juce::ResamplingAudioSource resampler (&source, false, 1);
        resampler.setResamplingRatio (step);
        resampler.prepareToPlay (length, sampleRate);
        juce::AudioBuffer<float> resampled (1, length);
        resampler.getNextAudioBlock ({ &resampled, 0, length });
        resampled.applyGain ((float) step);
        response = std::move (resampled);
    }
    convolution.prepare (maxBlockSize);
    convolution.loadImpulse (response.getReadPointer (0), response.getNumSamples());
}

} // namespace kerpow
