#pragma once

#include "tests/engine/AmpTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kerpow::test
{

/** Both outputs of a channel, and what it left in its input buffer (its output before anything
    added on top, such as the Clean channel's reverb). */
struct ChannelOutput
{
    std::vector<float> left, right, dry;
};

template <typename ChannelType>
ChannelOutput runChannel (ChannelType& channel, const std::vector<float>& input, int blockSize)
{
    ChannelOutput out { std::vector<float> (input.size()), std::vector<float> (input.size()), input };
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        channel.process (out.dry.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

/** A prepared channel running either the embedded-shape fixture model or no model at all (so the
    result does not depend on which embedded model is built in). */
template <typename ChannelType>
std::unique_ptr<ChannelType> makeChannel (double rate, int blockSize, bool withFixtureModel)
{
    auto channel = std::make_unique<ChannelType>();
    const auto text = withFixtureModel ? embeddedShapeModelText (KERPOW_TEST_DATA_DIR) : std::string();
    EXPECT_EQ (channel->loadModelText (withFixtureModel ? text.data() : nullptr, text.size()), withFixtureModel);
    channel->prepare (rate, blockSize);
    return channel;
}

/** A reset clears every stage of a channel without a model, so a second run of the same input
    reproduces the first exactly. (A model's own history is deliberately not cleared by a reset.) */
template <typename ChannelType>
void expectResetRestartsIdentically()
{
    auto channel = makeChannel<ChannelType> (48000.0, 64, false);
    const auto input = pluckedNotes (48000.0, 0.5);
    const auto first = runChannel (*channel, input, 64);
    channel->reset();
    const auto second = runChannel (*channel, input, 64);
    ASSERT_GT (peakOf (first.left), 0.01f);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
}

} // namespace kerpow::test
