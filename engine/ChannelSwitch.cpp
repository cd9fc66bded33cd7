/*
 * Runs one amp channel per chunk, or two during a switch, and delays each channel by the gap
 * between its latency and the slowest one's so their outputs line up. prepare sizes those delays
 * and precomputes sine and cosine fade tables, and it must run before reset, start or process.
 * process starts a crossfade when the requested channel differs from the current one. It renders
 * the outgoing channel into the outputs and the incoming one into scratch, then mixes them with
 * the tables. render hands each channel its own copy of the input.
 */
#include "engine/ChannelSwitch.h"

#include "engine/AmpChannel.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kerpow
{
ChannelSwitch::ChannelSwitch (const std::array<AmpChannel*, numChannels>& channelsToSwitch)
{
    for (size_t index = 0; index < slots.size(); ++index)
        slots[index].channel = channelsToSwitch[index];
}

int ChannelSwitch::prepare (double sampleRate, int maxBlockSize)
{
    int latency = 0;
    for (auto& slot : slots)
    {
        slot.channel->prepare (sampleRate, maxBlockSize);
        latency = std::max (latency, slot.channel->getLatency());
    }

    for (auto& slot : slots)
    {
        // The slowest channel gets 0; for example, latencies of 64 and 16 give delays of 0 and 48.
        slot.delay = latency - slot.channel->getLatency();
        // Five spare samples keep the read position clear of the write position.
        slot.left.allocate (slot.delay + 5);
        slot.right.allocate (slot.delay + 5);
    }

    for (auto* scratch : { &channelInput, &fadeLeft, &fadeRight })
        scratch->assign ((size_t) maxBlockSize, 0.0f);

    // At least 1, so the weight loop never divides by zero and every fade can end.
    fadeLength = std::max (1, static_cast<int> (sampleRate * AmpChannel::crossfadeSeconds));
    // Computed once here instead of a sine and a cosine per sample, in double and rounded to
    // float, so that a platform's library would have to err in a double's last bits to change one.
    fadeInWeights.resize ((size_t) fadeLength + 1);
    fadeOutWeights.resize ((size_t) fadeLength + 1);
    // The inclusive end gives index fadeLength weights of sin 1 and cos near 0, the values held
    // after the fade.
    for (int position = 0; position <= fadeLength; ++position)
    {
        const auto a = (float) position / (float) fadeLength * fastMath::halfPi;
        fadeInWeights[(size_t) position] = (float) std::sin ((double) a);
        fadeOutWeights[(size_t) position] = (float) std::cos ((double) a);
    }
    return latency;
}

void ChannelSwitch::reset() noexcept
{
    for (auto& slot : slots)
    {
        slot.channel->reset();
        // Snapping keeps the smoothed gains from gliding in from values left before the reset.
        snapGains (*slot.channel);
        clearDelay (slot);
    }
    switching = false;
}

void ChannelSwitch::start (Channel channel) noexcept
{
    currentChannel = channel;
    for (auto& slot : slots)
        snapGains (*slot.channel);
}

void ChannelSwitch::snapGains (AmpChannel& channel) noexcept
{
    channel.preGain.snapToTarget();
    channel.postGain.snapToTarget();
}

void ChannelSwitch::clearDelay (ChannelSlot& slot) noexcept
{
    slot.left.clear();
    slot.right.clear();
}

void ChannelSwitch::process (const float* input, float* outLeft, float* outRight, int n, Channel requested) noexcept
{
    // A request that changes while switching is ignored here and checked again on the first chunk
    // after the fade ends.
    if (! switching && requested != currentChannel)
    {
        switching = true;
        fromChannel = currentChannel;
        toChannel = requested;
        fadePosition = 0;

        // The incoming channel starts from silence, so tails left from its last use never fade in.
        auto& incoming = slotFor (toChannel);
        incoming.channel->reset();
        snapGains (*incoming.channel);
        clearDelay (incoming);
    }

    if (! switching)
    {
        render (currentChannel, input, outLeft, outRight, n);
        return;
    }

    render (fromChannel, input, outLeft, outRight, n);
    render (toChannel, input, fadeLeft.data(), fadeRight.data(), n);

    // Equal power: sin^2 + cos^2 = 1 keeps the loudness of uncorrelated channels steady.
    for (int i = 0; i < n; ++i)
    {
        // Clamped so the chunk that crosses the end holds the final weights. With fadeLength 2880,
        // fadePosition 2870 and n 64, samples 10 to 63 use index 2880.
        const auto position = (size_t) std::min (fadePosition + i, fadeLength);
        const auto in = fadeInWeights[position], out = fadeOutWeights[position];
        outLeft[i] = in * fadeLeft[(size_t) i] + out * outLeft[i];
        outRight[i] = in * fadeRight[(size_t) i] + out * outRight[i];
    }

    fadePosition += n;
    // The fade ends only at a chunk boundary, so the last chunk may run both channels at full
    // weights past its end.
    if (fadePosition >= fadeLength)
    {
        switching = false;
        currentChannel = toChannel;
    }
}

void ChannelSwitch::render (Channel channel, const float* input, float* outLeft, float* outRight, int n) noexcept
{
    auto& slot = slotFor (channel);

    // The channel may overwrite its input, and the other channel still needs it during a fade.
    std::copy (input, input + n, channelInput.begin());
    slot.channel->process (channelInput.data(), outLeft, outRight, n);

    // The slowest channel needs no alignment and bypasses the ring.
    if (slot.delay < 1)
        return;

    for (auto [line, samples] : { std::pair { &slot.left, outLeft }, std::pair { &slot.right, outRight } })
    {
        for (int i = 0; i < n; ++i)
        {
            line->push (samples[i]);
            // After a push, readBack 1 is that sample, so delay + 1 returns it delayed by `delay`
            // samples.
            samples[i] = line->readBack (slot.delay + 1);
        }
    }
}

} // namespace kerpow
