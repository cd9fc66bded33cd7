#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kerpow
{

/**
 * A delay of whole samples on a power-of-two ring: push one sample, read any sample up to the
 * ring's length back. allocate runs while audio is stopped; everything else is audio-thread safe
 * and never allocates.
 */
class DelayLine
{
public:
    /** Sizes the ring to the power of two at or above minimumLength and clears it. Allocates. */
    void allocate (int minimumLength)
    {
        buffer.assign ((size_t) juce::nextPowerOfTwo (std::max (1, minimumLength)), 0.0f);
        mask = (int) buffer.size() - 1;
        writeIndex = 0;
    }

    /** Zeroes the ring and restarts writing at its start. */
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    /** The sample pushed `delay` pushes ago: 1 is the latest, up to the length. */
    float readBack (int delay) const noexcept { return buffer[(size_t) ((writeIndex - delay) & mask)]; }

    void push (float value) noexcept
    {
        buffer[(size_t) writeIndex] = value;
        writeIndex = (writeIndex + 1) & mask;
    }

    int getLength() const noexcept { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;
};

} // namespace kerpow
