#pragma once

#include "audio/SampleRateRange.h"
#include "engine/ChannelSwitch.h"
#include "engine/Controls.h"
#include "engine/InputLevelLearner.h"
#include "engine/OutputStage.h"
#include "engine/ToneStage.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kerpow
{

class CleanChannel;
class HeavyChannel;
class ModelHost;

/**
 * The whole signal path behind the processor: automatic input gain, the two amp channels with a
 * click-free 60 ms equal-power crossfade between them (ChannelSwitch), the shared tone shelves with
 * their level compensation (ToneStage), the smoothed output volume and a soft clipper
 * (OutputStage). Mono in, left/right out.
 *
 * Threads: construction, prepare and reset run while audio is stopped (construction parses both
 * embedded models, prepare allocates). process runs on the audio thread only and never allocates,
 * locks or throws. outputRms and blockCounter are written by the audio thread and read by the
 * editor; the learned input level crosses threads through the learner's atomics.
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
        prepared block size, as the controls ask (see AmpControls). The input may not alias the
        outputs. Unprepared, it writes zeros. Audio thread; never allocates. */
    void process (const float* input, float* outLeft, float* outRight, int numSamples,
                  const AmpControls& controls) noexcept;

    /** Total latency in samples, reported to the host; valid after prepare. */
    int latencySamples = 0;

    /** Input level estimator and automatic input gain. */
    InputLevelLearner inputLearner;

    /** The input level learned so far, dBFS, as saved with the state. Any thread. */
    float getLearnedInputDb() const noexcept { return inputLearner.learnedDb.load(); }

    /** Hands over a learned level (dBFS) that a restored state carries: the next chunk starts
        from it. NaN withdraws a level not yet taken. Any thread; never allocates. */
    void restoreLearnedInputDb (float levelDb) noexcept { inputLearner.pendingLearnedDb.store (levelDb); }

    /** The model host of a channel, to report whether its model loaded. */
    const ModelHost& getModelHost (Channel channel) const noexcept;

    /** The two channels, for tests and tools that hand a channel another model before prepare. */
    CleanChannel& getCleanChannel() noexcept { return *clean; }
    HeavyChannel& getHeavyChannel() noexcept { return *heavy; }

    /** Inspection, for tests and tools. */
    Channel getCurrentChannel() const noexcept { return channelSwitch.getCurrentChannel(); }
    bool isCrossfading() const noexcept { return channelSwitch.isCrossfading(); }
    int getFadeLength() const noexcept { return channelSwitch.getFadeLength(); }
    int getAlignmentDelay (Channel channel) const noexcept { return channelSwitch.getAlignmentDelay (channel); }
    int getDelayLineLength (Channel channel) const noexcept { return channelSwitch.getDelayLineLength (channel); }
    int getMaxBlockSize() const noexcept { return maxBlock; }
    float getOutputGain() const noexcept { return outputStage.getGain(); }
    float getToneCurrent() const noexcept { return toneStage.getCurrent(); }

private:
    void resetStages() noexcept;
    void processChunk (const float* input, float* outLeft, float* outRight, int n, const AmpControls& controls) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 512;
    bool prepared = false;
    std::unique_ptr<CleanChannel> clean;
    std::unique_ptr<HeavyChannel> heavy;
    ChannelSwitch channelSwitch;
    ToneStage toneStage;
    OutputStage outputStage;
    std::vector<float> workInput;
    bool needsSnap = true;
};

} // namespace kerpow
