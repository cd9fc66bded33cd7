#pragma once

#include <cstddef>
#include <vector>

namespace neural
{

/**
 * A block of equally long channels with the arrays of channel pointers that `DSP::process` takes.
 * Building and resizing allocate; the pointers stay valid until the next `resize` (moving the
 * block keeps them valid, so copying is not offered).
 */
class ChannelBlock
{
public:
    ChannelBlock() = default;

    ChannelBlock (int numChannels, int numFrames, float value = 0.0f) { resize (numChannels, numFrames, value); }

    ChannelBlock (const ChannelBlock&) = delete;
    ChannelBlock& operator= (const ChannelBlock&) = delete;
    ChannelBlock (ChannelBlock&&) = default;
    ChannelBlock& operator= (ChannelBlock&&) = default;

    /** numChannels channels of numFrames samples, all set to value. Allocates. */
    void resize (int numChannels, int numFrames, float value = 0.0f)
    {
        channels.assign (static_cast<std::size_t> (numChannels),
                         std::vector<float> (static_cast<std::size_t> (numFrames), value));
        readPointers.clear();
        writePointers.clear();
        for (auto& channel : channels)
        {
            readPointers.push_back (channel.data());
            writePointers.push_back (channel.data());
        }
    }

    int getNumChannels() const noexcept { return static_cast<int> (channels.size()); }

    float* channel (int index) noexcept { return writePointers[static_cast<std::size_t> (index)]; }
    const float* channel (int index) const noexcept { return readPointers[static_cast<std::size_t> (index)]; }

    /** For `process`'s input and output arguments. */
    const float* const* read() const noexcept { return readPointers.data(); }
    float* const* write() noexcept { return writePointers.data(); }

private:
    std::vector<std::vector<float>> channels;
    std::vector<const float*> readPointers;
    std::vector<float*> writePointers;
};

} // namespace neural
