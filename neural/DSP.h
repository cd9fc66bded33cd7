#pragma once

namespace neural
{

/**
 * Base of every neural amplifier model.
 *
 * A model is built once from a model file, told the host sample rate and the largest block it will
 * be handed (`reset`), optionally warmed up on silence, and then turns blocks of float samples into
 * blocks of float samples (`process`).
 *
 * Threads: one thread at a time. The preparing thread calls `reset` (and so `warmUp` and
 * `setMaxBlockSize`, which allocate); the audio thread calls `process`, which never allocates,
 * locks or throws. Callers must not let `reset` overlap `process`.
 */
class DSP
{
public:
    /** Throws std::runtime_error "Channel counts must be positive" when either count is below 1.
        @param expectedSampleRate  training rate in Hz, or -1.0 when the model file states none. */
    DSP (int numInputChannels, int numOutputChannels, double expectedSampleRate);

    virtual ~DSP();

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    /** Feeds `warmUpSampleCount()` samples of silence through `process` in full blocks so that the
        internal histories settle. Sets the block size to 4096 first if it was never set.
        Allocates temporary buffers: preparation thread only. Overrides still call this for the work. */
    virtual void warmUp();

    /** Turns numFrames samples per channel into numFrames samples per channel.
        @param input   numInputChannels pointers, each to numFrames floats.
        @param output  numOutputChannels pointers, each to numFrames floats; may alias the input.
        @param numFrames  1 .. getMaxBlockSize(); larger counts are the caller's fault (unchecked).
        Base behaviour: copies input channel c to output channel c for c below both counts and
        zero-fills the remaining outputs. Audio thread; never allocates. */
    virtual void process (const float* const* input, float* const* output, int numFrames) noexcept;

    /** Samples of silence `warmUp` has to feed; the base needs none. */
    virtual int warmUpSampleCount() const;

    /** Stores the sample rate (Hz), sizes every buffer through `setMaxBlockSize`, then runs `warmUp`
        when `getWarmUpOnReset()` is set. The only way callers change rate or block size.
        Allocates: preparation thread only. */
    virtual void reset (double sampleRate, int maxBlockSize);

    /** Whether `reset` ends with `warmUp` (default true). Models owning a nested model forward it. */
    virtual void setWarmUpOnReset (bool shouldWarmUp);

    /** Records the largest frame count of any later `process` call. Overrides call this first,
        then size their own buffers (they allocate). Preparation thread only. */
    virtual void setMaxBlockSize (int newMaxBlockSize);

    bool getWarmUpOnReset() const noexcept { return warmUpOnReset; }

    /** Metadata setters, used by the loader right after construction. Levels are in dBu and are
        stored as float; loudness is stored as given. */
    void setLoudness (double newLoudness) noexcept;
    void setInputLevel (double levelDbu) noexcept;
    void setOutputLevel (double levelDbu) noexcept;

    /** Training sample rate in Hz, -1.0 when not stated. */
    double getExpectedSampleRate() const noexcept { return expectedSampleRate; }
    int getNumInputChannels() const noexcept { return numInputChannels; }
    int getNumOutputChannels() const noexcept { return numOutputChannels; }

    /** Rate of the last `reset` in Hz (-1.0 before the first); `getHaveSampleRate` tells whether
        `reset` has run at all. */
    double getSampleRate() const noexcept { return sampleRate; }
    bool getHaveSampleRate() const noexcept { return haveSampleRate; }

    /** Largest frames per `process` call; 0 until set. */
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    bool getHasLoudness() const noexcept { return hasLoudness; }
    double getLoudness() const noexcept { return loudness; }
    bool getHasInputLevel() const noexcept { return hasInputLevel; }
    float getInputLevel() const noexcept { return inputLevel; }
    bool getHasOutputLevel() const noexcept { return hasOutputLevel; }
    float getOutputLevel() const noexcept { return outputLevel; }

protected:
    bool hasLoudness = false;
    double loudness = 0.0;
    double expectedSampleRate;
    bool haveSampleRate = false;
    double sampleRate = -1.0;
    int maxBlockSize = 0;
    bool warmUpOnReset = true;
    int numInputChannels;
    int numOutputChannels;
    bool hasInputLevel = false;
    float inputLevel = 0.0f;
    bool hasOutputLevel = false;
    float outputLevel = 0.0f;
};

} // namespace neural
