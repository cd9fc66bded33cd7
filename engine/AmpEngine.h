#pragma once

#include "engine/Biquad.h"
#include "engine/Controls.h"
#include "engine/DelayLine.h"
#include "engine/InputLevelLearner.h"
#include "audio/SampleRateRange.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kerpow
{

class AmpChannel;
class CleanChannel;
class HeavyChannel;

/**
 * The whole signal path behind the processor: automatic input gain, the two amp channels with a
 * click-free 60 ms equal-power crossfade between them, the shared tone shelves with their level
 * compensation, the smoothed output volume and a soft clipper. Mono in, left/right out.
 *
 * Threads: construction, prepare and reset run while audio is stopped (construction parses both
 * embedded models, prepare allocates). process runs on the audio thread only and never allocates,
 * locks or throws. outputRms and blockCounter are written by the audio thread and read by the
 * editor; the learned input level crosses threads inside inputLearner.
 */
class AmpEngine
{
public:
    /** RMS of the last chunk's output (both sides), linear. Stored with relaxed ordering. */
    std::atomic<float> outputRms { 0.0f };

    /** Incremented once after every processed chunk; a counter that stops moving means no audio. */
    std::atomic<int> blockCounter { 0 };

    AmpEngine();
    ~AmpEngine();

    AmpEngine (const AmpEngine&) = delete;
    AmpEngine& operator= (const AmpEngine&) = delete;

    /** Prepares the learner and both channels for the rate (Hz) and largest chunk (at least 16;
        the processor passes 16..2048), lines the two channels up in time, then resets.
        Allocates; audio stopped. A rate outside SampleRateRange allocates nothing and leaves the
        engine unprepared: it then outputs silence until a later prepare succeeds. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Whether the last prepare succeeded. Until then reset does nothing and process outputs
        silence, whatever order a host calls them in. */
    bool isPrepared() const noexcept { return prepared; }

    /** Clears all audio state, the models' histories included (the learned input level survives);
        the next chunk snaps every smoother to its target and starts on the requested channel
        without a crossfade, exactly as after prepare. Never allocates, but settling the models
        costs about as much as 0.2 s of audio: call it while playback is stopped. */
    void reset() noexcept;

    /** Processes numSamples mono input samples into outLeft and outRight, in chunks of at most the
        prepared block size. drive and tone in -1..+1 (clamped), volumeDb in dB (at or below
        silentVolumeDb is silence). The input may not alias the outputs. Unprepared, it writes
        zeros. Audio thread; never allocates. */
    void process (const float* input, float* outLeft, float* outRight, int numSamples, Channel channel,
                  float volumeDb, float drive, float tone) noexcept;

    /** Total latency in samples, reported to the host; valid after prepare. */
    int latencySamples = 0;

    /** Input level estimator and automatic input gain. */
    InputLevelLearner inputLearner;

    /** The two channels, for tests and tools that hand a channel another model before prepare. */
    CleanChannel& getCleanChannel() noexcept { return *clean; }
    HeavyChannel& getHeavyChannel() noexcept { return *heavy; }

    /** Inspection, for tests and tools. */
    Channel getCurrentChannel() const noexcept { return currentChannel; }
    bool isCrossfading() const noexcept { return switching; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getAlignmentDelay (Channel channel) const noexcept { return slotFor (channel).delay; }
    int getDelayLineLength (Channel channel) const noexcept { return slotFor (channel).left.getLength(); }
    int getMaxBlockSize() const noexcept { return maxBlock; }
    float getOutputGain() const noexcept { return outputGain; }
    float getToneCurrent() const noexcept { return toneCurrent; }

    /** The output soft clipper: unchanged up to 0.7 in magnitude, then a rational curve that joins
        with slope 1 and reaches its ceiling of 0.977 with slope 0 at 1.531. */
    static float softClip (float v) noexcept;

private:
    struct ChannelSlot
    {
        AmpChannel* channel = nullptr;
        DelayLine left, right;
        int delay = 0;   // samples added so this channel lines up with the slowest one
    };

    ChannelSlot& slotFor (Channel channel) noexcept { return slots[(size_t) channel]; }
    const ChannelSlot& slotFor (Channel channel) const noexcept { return slots[(size_t) channel]; }
    void resetStages() noexcept;
    void processChunk (const float* input, float* outLeft, float* outRight, int n, Channel requested,
                       float volumeDb) noexcept;
    void renderSlot (Channel channel, float* outLeft, float* outRight, int n) noexcept;
    void processToneStage (float* outLeft, float* outRight, int n) noexcept;
    void updateToneFilters (float x) noexcept;
    void snapChannelGains (AmpChannel& channel) noexcept;
    void clearSlotDelay (ChannelSlot& slot) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 512;
    bool prepared = false;
    std::unique_ptr<CleanChannel> clean;
    std::unique_ptr<HeavyChannel> heavy;
    std::array<ChannelSlot, numChannels> slots;
    std::vector<float> workInput, channelInput, fadeLeft, fadeRight;
    Channel currentChannel = Channel::heavy;
    bool switching = false;
    Channel fromChannel = Channel::heavy, toChannel = Channel::heavy;
    int fadePosition = 0;
    int fadeLength = 2880;
    float outputGain = 1.0f;
    float outputGainCoefficient = 1.0f;
    bool needsSnap = true;
    Biquad lowShelfLeft, lowShelfRight, highShelfLeft, highShelfRight;
    float toneTarget = 0.0f, toneCurrent = 0.0f;
    float toneCoefficient = 1.0f;
    float toneCompensationCurrent = 1.0f, toneCompensationTarget = 1.0f, toneCompensationCoefficient = 1.0f;
};

} // namespace kerpow
