#pragma once

#include "engine/Controls.h"
#include "engine/DelayLine.h"

#include <array>
#include <vector>

namespace kerpow
{

class AmpChannel;

/**
 * Runs the requested amp channel, lining both channels up in time, and moves from one to the
 * other with a click-free 60 ms equal-power crossfade during which both run. A request that
 * changes during a crossfade waits until the running one has finished.
 *
 * Threads: prepare allocates while audio is stopped; reset, start and process run on the audio
 * thread and never allocate, lock or throw.
 */
class ChannelSwitch
{
public:
    /** The channels to switch between, indexed by Channel; they outlive this object. */
    explicit ChannelSwitch (const std::array<AmpChannel*, numChannels>& channelsToSwitch);

    /** Prepares both channels for the rate (Hz) and chunks of up to maxBlockSize samples, then
        sizes the delays that line them up and the crossfade. Returns the latency of both, in
        samples. Allocates; ends unreset (the engine resets every stage together). */
    int prepare (double sampleRate, int maxBlockSize);

    /** Resets both channels, snaps their gains and clears the alignment delays; no crossfade runs
        afterwards. */
    void reset() noexcept;

    /** Makes the channel the current one at once, without a crossfade, and snaps both channels'
        gains to their targets (the first chunk after a reset). */
    void start (Channel channel) noexcept;

    /** Renders n samples of input (at most the prepared block size; left untouched) through the
        current channel, or through both while a crossfade runs, which a requested channel other
        than the current one starts. */
    void process (const float* input, float* outLeft, float* outRight, int n, Channel requested) noexcept;

    Channel getCurrentChannel() const noexcept { return currentChannel; }
    bool isCrossfading() const noexcept { return switching; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getAlignmentDelay (Channel channel) const noexcept { return slotFor (channel).delay; }
    int getDelayLineLength (Channel channel) const noexcept { return slotFor (channel).left.getLength(); }

private:
    struct ChannelSlot
    {
        AmpChannel* channel = nullptr;
        DelayLine left, right;
        int delay = 0; // samples added so this channel lines up with the slowest one
    };

    ChannelSlot& slotFor (Channel channel) noexcept { return slots[(size_t) channel]; }
    const ChannelSlot& slotFor (Channel channel) const noexcept { return slots[(size_t) channel]; }
    void render (Channel channel, const float* input, float* outLeft, float* outRight, int n) noexcept;
    static void snapGains (AmpChannel& channel) noexcept;
    static void clearDelay (ChannelSlot& slot) noexcept;

    std::array<ChannelSlot, numChannels> slots;
    std::vector<float> channelInput, fadeLeft, fadeRight;
    // The crossfade's weights at each of its samples and after its end: sin and cos of the angle.
    std::vector<float> fadeInWeights, fadeOutWeights;
    Channel currentChannel = Channel::heavy;
    bool switching = false;
    Channel fromChannel = Channel::heavy, toChannel = Channel::heavy;
    int fadePosition = 0;
    int fadeLength = 2880;
};

} // namespace kerpow
