#pragma once

#include "engine/ChannelSlots.h"
#include "engine/DriveMapping.h"
#include "engine/ModelHost.h"
#include "engine/OnePoleSmoother.h"

#include <juce_dsp/juce_dsp.h>

#include <cstddef>

namespace kerpow
{

/**
 * Base of the two amplifier channels: what both share is a model host running the neural amp at
 * its training rate and a cabinet convolution, each the built-in one or a file of the player's
 * (ChannelSlots), the sample rate, and the smoothed gains through which the
 * engine's Drive knob reaches the channel. Each channel names its embedded model and cabinet
 * resources, which the base loads, and its drive mapping.
 *
 * Threads: construction and prepare allocate and run while audio is stopped. reset and process
 * run on the audio thread (the engine resets the incoming channel of a crossfade there), so
 * neither may allocate, lock or throw.
 */
class AmpChannel
{
public:
    virtual ~AmpChannel();

    /** Replaces the model with another model file's JSON text (tools and tests); returns whether
        it loaded, with the reason in getModelHost().getLoadError() when not. Call before prepare.
        Allocates. */
    bool loadModelText (const char* text, size_t length) { return slots.getModelHost().load (text, length); }

    /** Prepares every stage for the device rate (Hz) and runs of up to maxBlockSize samples;
        loads the cabinet and ends in the reset state. Allocates. */
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;

    /** Clears all audio state (model host queues, cabinet tail, the channel's own stages); the
        loaded model and impulse response stay. */
    virtual void reset() noexcept = 0;

    /** Clears the model's own history too (see ModelHost::settleModel): costly, so only for a
        reset while playback is stopped. Never allocates. */
    void settleModel() noexcept { slots.getModelHost().settleModel(); }

    /** Turns numSamples of mono input (which it may overwrite) into the left and right outputs;
        the three must not overlap (a channel may work in its outputs before it writes them). */
    virtual void process (float* input, float* outLeft, float* outRight, int numSamples) noexcept = 0;

    /** Delay of the channel in device samples: its model host's `latency`. Valid after prepare. */
    int getLatency() const noexcept { return slots.getModelHost().latency; }

    const ModelHost& getModelHost() const noexcept { return slots.getModelHost(); }

    /** The amp model and cabinet slots, for loading the player's files into. */
    ChannelSlots& getSlots() noexcept { return slots; }
    const ChannelSlots& getSlots() const noexcept { return slots; }

    /** Length of the crossfade between the channels, and to a newly loaded model or cabinet. */
    static constexpr double crossfadeSeconds = 0.06;

    /** Sets the targets of preGain and postGain for a drive in -1..+1 through the channel's drive
        mapping. Never allocates. */
    void setDrive (float drive) noexcept
    {
        const auto gains = mapping.gainsFor (drive);
        preGain.target = gains.pre;
        postGain.target = gains.post;
    }

protected:
    /** Loads the embedded model resource by name ("heavy_amp_json"); without it, or when it does
        not load, the channel runs without a model and the host keeps the reason. A null name
        loads no model. The cabinet resource is loaded at every prepareModelAndCabinet; a missing
        one gives the unit impulse. Allocates. */
    AmpChannel (const char* modelResourceName, const char* cabinetResourceName, const DriveMapping& driveMapping);

    /** The part of every channel's prepare that the base owns: the model host and the cabinet for
        the rate (Hz) and runs of up to maxBlockSize samples. Allocates. */
    void prepareModelAndCabinet (double sampleRate, int maxBlockSize);

    /** Runs the samples through the model host in place (see ModelHost::process). */
    void processModel (float* samples, int numSamples) noexcept { slots.processModel (samples, numSamples); }

    /** Convolves the samples in place with the cabinet; nothing happens before the first
        prepare. NaN and infinite samples are taken as 0 first, so they cannot linger in the
        convolution's overlap state. */
    void processCabinet (float* samples, int numSamples) noexcept { slots.processCabinet (samples, numSamples); }

    /** Takes the built-in cabinet from other WAV bytes (read, normalised to 0 dB between 200 Hz
        and 4 kHz, or a unit impulse when unreadable), which must outlive the channel; it plays
        from the next prepare. For tools and tests. */
    void useCabinetWav (const char* wavData, size_t sizeInBytes) { slots.setBuiltInCabinet (wavData, sizeInBytes); }

    /** The part of every channel's reset that the base owns: the model host and the cabinet. */
    void resetModelAndCabinet() noexcept;

    ChannelSlots slots;
    double sampleRate = 48000.0;

private:
    DriveMapping mapping;

public:
    /** Gain before the model and after the cabinet; the engine sets targets and coefficients
        (30 ms) and snaps them after a reset, the channel advances them once per sample. */
    OnePoleSmoother preGain, postGain;
};

} // namespace kerpow
