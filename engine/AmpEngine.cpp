#include "engine/AmpEngine.h"

#include "engine/CleanChannel.h"
#include "engine/HeavyChannel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kerpow
{
namespace
{
constexpr float ceiling = 0.977f;              // soft clipper output limit
constexpr float halfPi = 1.57079632679489661923f;
constexpr int toneStep = 32;             // samples between tone filter redesigns while gliding
constexpr float toneSnapDistance = 1.0e-4f;

/** How the Drive knob reaches a channel: dB of gain per unit of drive on each side of the centre,
    and the share of that gain taken back after the cabinet. */
struct DriveMapping
{
    float negativeDb, positiveDb, negativeCompensation, positiveCompensation;
};

/** Level correction per unit of tone, in dB, below and above the centre. */
struct ToneCompensation
{
    float below, above;
};

// Indexed by channel: Clean, Heavy.
constexpr DriveMapping driveMappings[numChannels] { { 12.0f, 12.0f, 0.75f, 0.64f },
                                                               { 24.0f, 9.0f, 0.0f, 0.0f } };
constexpr ToneCompensation toneCompensations[numChannels] { { 1.4f, -1.0f }, { -0.3f, 2.2f } };

float smoothingCoefficient (double rate, double seconds) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (rate * seconds)));
}

float volumeGain (float volumeDb) noexcept
{
    return volumeDb <= silentVolumeDb ? 0.0f : std::pow (10.0f, volumeDb / 20.0f);
}
} // namespace

AmpEngine::AmpEngine()
    : clean (std::make_unique<CleanChannel>()),
      heavy (std::make_unique<HeavyChannel>())
{
    slotFor (Channel::clean).channel = clean.get();
    slotFor (Channel::heavy).channel = heavy.get();
}

AmpEngine::~AmpEngine() = default;

void AmpEngine::prepare (double newSampleRate, int maxBlockSize)
{
    prepared = false;
    latencySamples = 0;
    if (! SampleRateRange::contains (newSampleRate))
        return;

    sampleRate = newSampleRate;
    maxBlock = std::max (16, maxBlockSize);

    inputLearner.prepare (sampleRate);

    const auto gainCoefficient = smoothingCoefficient (sampleRate, 0.030);

    for (int index = 0; index < numChannels; ++index)
    {
        auto& channel = *slots[(size_t) index].channel;
        channel.prepare (sampleRate, maxBlock);

        const auto& mapping = driveMappings[index];
        channel.negativeDriveDb = mapping.negativeDb;
        channel.positiveDriveDb = mapping.positiveDb;
        channel.negativeDriveCompensation = mapping.negativeCompensation;
        channel.positiveDriveCompensation = mapping.positiveCompensation;
        channel.preGain.coefficient = gainCoefficient;
        channel.postGain.coefficient = gainCoefficient;

        latencySamples = std::max (latencySamples, channel.getLatency());
    }

    for (auto& slot : slots)
    {
        slot.delay = latencySamples - slot.channel->getLatency();
        // Five spare samples keep the read position clear of the write position.
        slot.left.allocate (slot.delay + 5);
        slot.right.allocate (slot.delay + 5);
    }

    for (auto* scratch : { &workInput, &channelInput, &fadeLeft, &fadeRight })
        scratch->assign ((size_t) maxBlock, 0.0f);

    fadeLength = std::max (1, static_cast<int> (sampleRate * 0.06));
    outputGainCoefficient = smoothingCoefficient (sampleRate, 0.020);
    toneCoefficient = smoothingCoefficient (sampleRate / toneStep, 0.040);
    toneCompensationCoefficient = smoothingCoefficient (sampleRate, 0.060);

    // The models were warmed up by their own prepare.
    resetStages();
    prepared = true;
}

void AmpEngine::reset() noexcept
{
    if (! prepared)
        return;
    resetStages();
    for (auto& slot : slots)
        slot.channel->settleModel();
}

void AmpEngine::resetStages() noexcept
{
    inputLearner.reset();

    for (auto& slot : slots)
    {
        slot.channel->reset();
        snapChannelGains (*slot.channel);
        clearSlotDelay (slot);
    }

    for (auto* filter : { &lowShelfLeft, &lowShelfRight, &highShelfLeft, &highShelfRight })
        filter->reset();

    switching = false;
    needsSnap = true;
}

void AmpEngine::clearSlotDelay (ChannelSlot& slot) noexcept
{
    slot.left.clear();
    slot.right.clear();
}

void AmpEngine::snapChannelGains (AmpChannel& channel) noexcept
{
    channel.preGain.snapToTarget();
    channel.postGain.snapToTarget();
}

void AmpEngine::process (const float* input, float* outLeft, float* outRight, int numSamples, Channel requested,
                         float volumeDb, float drive, float tone) noexcept
{
    if (! prepared)
    {
        std::fill_n (outLeft, std::max (0, numSamples), 0.0f);
        std::fill_n (outRight, std::max (0, numSamples), 0.0f);
        return;
    }

    // Denormals would otherwise stall long decays (reverb tails, a gain gliding to 0) just above 0.
    const juce::ScopedNoDenormals noDenormals;

    const auto d = std::clamp (drive, -1.0f, 1.0f);
    for (auto& slot : slots)
    {
        auto& channel = *slot.channel;
        const auto negative = d < 0.0f;
        const auto driveDb = d * (negative ? channel.negativeDriveDb : channel.positiveDriveDb);
        const auto compensation = negative ? channel.negativeDriveCompensation : channel.positiveDriveCompensation;
        channel.preGain.target = std::pow (10.0f, driveDb / 20.0f);
        channel.postGain.target = std::pow (10.0f, -compensation * driveDb / 20.0f);
    }

    const auto t = std::clamp (tone, -1.0f, 1.0f);
    toneTarget = t;
    const auto& row = toneCompensations[(size_t) requested];
    const auto m = t < 0.0f ? -t * row.below : t * row.above;
    toneCompensationTarget = std::pow (10.0f, -0.7f * m / 20.0f);

    for (int start = 0; start < numSamples; start += maxBlock)
    {
        const auto n = std::min (maxBlock, numSamples - start);
        processChunk (input + start, outLeft + start, outRight + start, n, requested, volumeDb);
    }
}

void AmpEngine::processChunk (const float* input, float* outLeft, float* outRight, int n, Channel requested,
                              float volumeDb) noexcept
{
    if (needsSnap)
    {
        currentChannel = requested;
        outputGain = volumeGain (volumeDb);
        for (auto& slot : slots)
            snapChannelGains (*slot.channel);
        toneCurrent = toneTarget;
        updateToneFilters (toneCurrent);
        toneCompensationCurrent = toneCompensationTarget;
        needsSnap = false;
    }

    std::copy (input, input + n, workInput.begin());

    inputLearner.applyPending();
    for (int i = 0; i < n; ++i)
        workInput[(size_t) i] = inputLearner.processSample (workInput[(size_t) i]);

    // A request that changes during a crossfade waits until the running one has finished.
    if (! switching && requested != currentChannel)
    {
        switching = true;
        fromChannel = currentChannel;
        toChannel = requested;
        fadePosition = 0;

        auto& incoming = slotFor (toChannel);
        incoming.channel->reset();
        snapChannelGains (*incoming.channel);
        clearSlotDelay (incoming);
    }

    if (! switching)
    {
        renderSlot (currentChannel, outLeft, outRight, n);
    }
    else
    {
        renderSlot (fromChannel, outLeft, outRight, n);
        renderSlot (toChannel, fadeLeft.data(), fadeRight.data(), n);

        // Equal power: sin^2 + cos^2 = 1 keeps the loudness of uncorrelated channels steady.
        for (int i = 0; i < n; ++i)
        {
            const auto a = std::min ((float) (fadePosition + i) / (float) fadeLength, 1.0f) * halfPi;
            const auto in = std::sin (a), out = std::cos (a);
            outLeft[i] = in * fadeLeft[(size_t) i] + out * outLeft[i];
            outRight[i] = in * fadeRight[(size_t) i] + out * outRight[i];
        }

        fadePosition += n;
        if (fadePosition >= fadeLength)
        {
            switching = false;
            currentChannel = toChannel;
        }
    }

    processToneStage (outLeft, outRight, n);

    const auto target = volumeGain (volumeDb);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        outputGain += (target - outputGain) * outputGainCoefficient;
        // Without fused multiply-add the step flushes to zero near the bottom of the float
        // range and the glide would stall at about 1e-35 instead of reaching silence.
        if (std::abs (target - outputGain) < 1.0e-9f)
            outputGain = target;
        const auto left = softClip (outputGain * outLeft[i]);
        const auto right = softClip (outputGain * outRight[i]);
        outLeft[i] = left;
        outRight[i] = right;
        sum += ((double) left * left + (double) right * right) * 0.5;
    }

    outputRms.store ((float) std::sqrt (sum / std::max (1, n)), std::memory_order_relaxed);
    blockCounter.fetch_add (1);
}

void AmpEngine::renderSlot (Channel channel, float* outLeft, float* outRight, int n) noexcept
{
    auto& slot = slotFor (channel);

    // The channel may overwrite its input, and the other channel still needs it during a fade.
    std::copy (workInput.begin(), workInput.begin() + n, channelInput.begin());
    slot.channel->process (channelInput.data(), outLeft, outRight, n);

    if (slot.delay < 1)
        return;

    for (auto [line, samples] : { std::pair { &slot.left, outLeft }, std::pair { &slot.right, outRight } })
    {
        for (int i = 0; i < n; ++i)
        {
            line->push (samples[i]);
            samples[i] = line->readBack (slot.delay + 1);
        }
    }
}

void AmpEngine::processToneStage (float* outLeft, float* outRight, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        auto run = n - i;
        if (toneCurrent != toneTarget)
        {
            toneCurrent += (toneTarget - toneCurrent) * toneCoefficient;
            if (std::abs (toneTarget - toneCurrent) < toneSnapDistance)
                toneCurrent = toneTarget;
            updateToneFilters (toneCurrent);
            run = std::min (toneStep, run);
        }

        for (const auto end = i + run; i < end; ++i)
        {
            toneCompensationCurrent += (toneCompensationTarget - toneCompensationCurrent) * toneCompensationCoefficient;
            const auto left = (float) highShelfLeft.processSample ((float) lowShelfLeft.processSample (outLeft[i]));
            const auto right = (float) highShelfRight.processSample ((float) lowShelfRight.processSample (outRight[i]));
            outLeft[i] = left * toneCompensationCurrent;
            outRight[i] = right * toneCompensationCurrent;
        }
    }
}

void AmpEngine::updateToneFilters (float x) noexcept
{
    // Tone up: +6 dB of treble, -2.5 dB of bass; tone down: the reverse.
    for (auto* shelf : { &lowShelfLeft, &lowShelfRight })
        shelf->setLowShelf (sampleRate, 220.0, 0.6, -2.5 * x);
    for (auto* shelf : { &highShelfLeft, &highShelfRight })
        shelf->setHighShelf (sampleRate, 1800.0, 0.6, 6.0 * x);
}

float AmpEngine::softClip (float v) noexcept
{
    const auto magnitude = std::abs (v);
    if (magnitude <= 0.7f)
        return v;

    const auto t = std::min ((magnitude - 0.7f) / 0.277f, 3.0f);
    const auto y = t * (27.0f + t * t) / (27.0f + 9.0f * t * t);
    // y never exceeds 1 in exact arithmetic; the min keeps float rounding from passing the ceiling.
    return std::copysign (std::min (0.7f + 0.277f * y, ceiling), v);
}

} // namespace kerpow
