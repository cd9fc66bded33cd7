/*
 * Runs the whole amp: each chunk passes through the input learner, the clean/heavy channel switch,
 * the tone stage and the output stage, in that order. Until a prepare succeeds, process only
 * writes silence. reset and prepare set needsSnap, so the next chunk starts the chosen channel and
 * snaps volume and tone instead of gliding to them.
 */
#include "engine/AmpEngine.h"

#include "engine/CleanChannel.h"
#include "engine/HeavyChannel.h"
#include "engine/OnePoleSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <initializer_list>

namespace kerpow
{

AmpEngine::AmpEngine()
    : clean (std::make_unique<CleanChannel>()),
      heavy (std::make_unique<HeavyChannel>()),
      channelSwitch ({ clean.get(), heavy.get() })
{}

AmpEngine::~AmpEngine() = default;

void AmpEngine::prepare (double newSampleRate, int maxBlockSize)
{
    prepared = false;
    latencySamples = 0;
    // A rate outside SampleRateRange leaves prepared false and the latency at 0 until a later
    // prepare succeeds.
    if (! SampleRateRange::contains (newSampleRate))
        return;

    sampleRate = newSampleRate;
    // Chunks hold at least 16 samples, even when the host reports a smaller block.
    maxBlock = std::max (16, maxBlockSize);

    inputLearner.prepare (sampleRate);
    // The engine's latency is whatever the channel switch reports for its channels.
    latencySamples = channelSwitch.prepare (sampleRate, maxBlock);

    // One 30 ms coefficient serves both gains of both channels.
    const auto gainCoefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.030);
    for (AmpChannel* channel : std::initializer_list<AmpChannel*> { clean.get(), heavy.get() })
    {
        channel->preGain.coefficient = gainCoefficient;
        channel->postGain.coefficient = gainCoefficient;
    }

    workInput.assign ((size_t) maxBlock, 0.0f);
    toneStage.prepare (sampleRate);
    outputStage.prepare (sampleRate);

    // The models were warmed up by their own prepare.
    resetStages();
    prepared = true;
}

void AmpEngine::reset() noexcept
{
    if (! prepared)
        return;
    resetStages();
    // settleModel is costly, so only reset calls it; prepare relies on the models' own warm-up.
    clean->settleModel();
    heavy->settleModel();
}

void AmpEngine::resetStages() noexcept
{
    inputLearner.reset();
    channelSwitch.reset();
    toneStage.reset();
    needsSnap = true;
}

const ModelHost& AmpEngine::getModelHost (Channel channel) const noexcept
{
    return channel == Channel::clean ? clean->getModelHost() : heavy->getModelHost();
}

void AmpEngine::process (const float* input, float* outLeft, float* outRight, int numSamples,
                         const AmpControls& controls) noexcept
{
    if (! prepared)
    {
        // A negative numSamples writes nothing.
        std::fill_n (outLeft, std::max (0, numSamples), 0.0f);
        std::fill_n (outRight, std::max (0, numSamples), 0.0f);
        return;
    }

    // Denormals would otherwise stall long decays (reverb tails, a gain gliding to 0) just above 0.
    const juce::ScopedNoDenormals noDenormals;

    // Drive is clamped and sent once per call, not once per chunk.
    const auto drive = std::clamp (controls.drive, -1.0f, 1.0f);
    clean->setDrive (drive);
    heavy->setDrive (drive);
    toneStage.setTarget (controls.tone, controls.channel);

    // workInput holds only maxBlock samples, so larger host blocks are split: 1000 samples with
    // maxBlock 512 run as 512 and then 488.
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        const auto n = std::min (maxBlock, numSamples - start);
        processChunk (input + start, outLeft + start, outRight + start, n, controls);
    }
}

void AmpEngine::processChunk (const float* input, float* outLeft, float* outRight, int n,
                              const AmpControls& controls) noexcept
{
    // The first chunk after a reset snaps using that call's controls, so output starts at the
    // current channel, volume and tone.
    if (needsSnap)
    {
        channelSwitch.start (controls.channel);
        outputStage.reset (controls.volumeDb);
        toneStage.snapToTarget();
        needsSnap = false;
    }

    inputLearner.applyPending();
    for (int i = 0; i < n; ++i)
        workInput[(size_t) i] = inputLearner.processSample (input[i]);

    channelSwitch.process (workInput.data(), outLeft, outRight, n, controls.channel);
    toneStage.process (outLeft, outRight, n);

    // outputRms holds only the last chunk's level, and blockCounter counts chunks rather than host
    // blocks.
    outputRms.store (outputStage.process (outLeft, outRight, n, controls.volumeDb), std::memory_order_relaxed);
    blockCounter.fetch_add (1);
}

} // namespace kerpow
