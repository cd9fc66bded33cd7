#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace neural::wavenet::a2_fast
{

/**
 * History of frames of W floats in a power-of-two ring, followed by a mirror of the ring's first
 * maxBlock frames. Any run of up to maxBlock consecutive frames that starts below the capacity can
 * therefore be read as plain contiguous memory, with no wrap test per frame.
 *
 * The capacity is at least maxBlock + extent, so after appending a block of n frames, those n
 * frames and the extent frames before them are all still held.
 *
 * Model thread only. `reset` allocates; the rest never does.
 */
template <int W>
class FrameRing
{
public:
    /** Silences the ring for blocks of up to maxBlock frames reaching back extent frames.
        Allocates. */
    void reset (int maxBlock, int extentFrames)
    {
        extent = extentFrames;
        mirror = maxBlock;
        capacity = 1;
        while (capacity < maxBlock + extent)
            capacity *= 2;
        mask = capacity - 1;
        frames.assign (static_cast<size_t> (capacity + mirror) * W, 0.0f);
        writePos = extent;
    }

    /** Appends n frames (n <= maxBlock), W floats each, and keeps the mirror in step.
        Never allocates. */
    void append (const float* block, int n) noexcept
    {
        const int first = std::min (n, capacity - writePos);
        std::memcpy (writableFrame (writePos), block, sizeof (float) * static_cast<size_t> (first * W));
        const int rest = n - first;
        if (rest > 0)
            std::memcpy (writableFrame (0), block + first * W, sizeof (float) * static_cast<size_t> (rest * W));

        // Only frames written below the mirror's length change the mirror.
        if (rest > 0)
            copyToMirror (0, rest);
        if (writePos < mirror)
            copyToMirror (writePos, std::min (writePos + first, mirror));

        writePos = (writePos + n) & mask;
    }

    /** Ring position of the first frame of the n frames just appended, moved back by delay
        frames; always below the capacity. */
    int runStart (int n, int delay) const noexcept { return (writePos - n - delay) & mask; }

    /** Frame at a ring position; runs of up to maxBlock frames from here are contiguous. */
    const float* frame (int position) const noexcept { return frames.data() + static_cast<size_t> (position) * W; }

    /** Keeps the newest frame; after silence it is the frame every position holds. */
    void takeSnapshot() noexcept { std::memcpy (snapshot.data(), frame ((writePos - 1) & mask), sizeof (float) * W); }

    /** Fills every frame, the mirror included, with the snapshot and rewinds to the start
        position, which is the state a full warm-up on silence reaches. Never allocates. */
    void refill() noexcept
    {
        for (int position = 0; position < capacity + mirror; ++position)
            std::memcpy (writableFrame (position), snapshot.data(), sizeof (float) * W);
        writePos = extent;
    }

    int getCapacity() const noexcept { return capacity; }
    int getWritePosition() const noexcept { return writePos; }

private:
    float* writableFrame (int position) noexcept { return frames.data() + static_cast<size_t> (position) * W; }

    void copyToMirror (int begin, int end) noexcept
    {
        if (end > begin)
            std::memcpy (writableFrame (capacity + begin), frame (begin),
                         sizeof (float) * static_cast<size_t> ((end - begin) * W));
    }

    std::vector<float> frames; // (capacity + mirror) frames of W floats
    std::array<float, static_cast<std::size_t> (W)> snapshot {};
    int extent = 0;
    int mirror = 0;
    int capacity = 1;
    int mask = 0;
    int writePos = 0;
};

} // namespace neural::wavenet::a2_fast
