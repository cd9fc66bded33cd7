/*
 * Prepares every engine stage at three rates, then runs them as an audio thread would for 60
 * blocks of changing size under an AllocationCounter and expects no allocation and only finite
 * outputs. Per sample, the learner, gate, shelf and edge saturator feed each other; per block, two
 * BareChannels, one with a model and one without, then the reverb, work on the same left and right
 * buffers. Every tenth block everything is reset, and the shelf is redesigned as a low shelf.
 */
#include "engine/Biquad.h"
#include "engine/EdgeSaturator.h"
#include "engine/InputLevelLearner.h"
#include "engine/NoiseGate.h"
#include "engine/RoomReverb.h"
#include "tests/engine/BareChannel.h"
#include "tests/engine/TestSignals.h"
#include "tests/engine/TinyWaveNet.h"
#include "tests/engine/WavBytes.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace kerpow;
using namespace kerpow::test;

// Every stage is prepared first (that allocates), then processed and reset the way the audio
// thread does it, in blocks of changing size; not one heap allocation may happen in that loop.
TEST (StageAllocation, NoStageAllocatesWhileProcessingOrResetting)
{
    constexpr int maxBlock = 512;
    // A cabinet of 2000 noise samples as WAV bytes at 48 kHz, which both channels load at every
    // rate.
    const auto cabinet = wavBytes ({ noise (2000, 0.3f) }, 48000.0);
    const auto model = tinyWaveNetText();

    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        NoiseGate gate;
        gate.prepare (rate, { -72.0f, -48.0f, 12.0f, 5.0f, 0.3f, 25.0f, 70.0f, -90.0f, 1.5f });
        Biquad shelf;
        shelf.setHighShelf (rate, 1800.0, 0.6, 6.0);
        RoomReverb reverb;
        reverb.prepare (rate, 1.6f, 5200.0f, 1.0f, 16.0f);
        EdgeSaturator edge;
        edge.prepare (rate);
        auto learner = std::make_unique<InputLevelLearner>();
        learner->prepare (rate);
        BareChannel withModel (cabinet), withoutModel (cabinet);
        ASSERT_TRUE (withModel.loadModelText (model.data(), model.size())) << "the test model must load";
        withModel.prepare (rate, maxBlock);
        withoutModel.prepare (rate, maxBlock);

        auto input = noise (maxBlock, 0.4f);
        // The NaN at index 3 reaches the stages in every block of 4 or more samples, so their
        // handling of non-finite input runs inside the counted loop too.
        input[3] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> work (maxBlock), channelInput (maxBlock), left (maxBlock), right (maxBlock);
        const int blockSizes[] { maxBlock, 1, 17, 256, 511 };

        // Made only after all preparation, so it counts just the processing and resetting below.
        AllocationCounter counter;

        for (int block = 0; block < 60; ++block)
        {
            const auto n = blockSizes[block % 5];

            for (int i = 0; i < n; ++i)
            {
                auto x = learner->processSample (input[(size_t) i]);
                x = gate.processSample (x);
                work[(size_t) i] = (float) shelf.processSample (x);
                left[(size_t) i] = edge.process (16.0f * work[(size_t) i]);
            }

            for (auto* channel : { &withModel, &withoutModel })
            {
                // Each channel gets its own fresh copy of work, so the input it sees is the same
                // whichever channel ran first, and work itself stays as it is for the reverb.
                std::copy_n (work.begin(), n, channelInput.begin());
                channel->process (channelInput.data(), left.data(), right.data(), n);
            }
            reverb.process (work.data(), left.data(), right.data(), n, 0.12f);

            // True for blocks 9, 19, ... 59: six rounds of resets, each followed by blocks of
            // every size.
            if (block % 10 == 9)
            {
                // A learned level is stored and then applied, as the audio thread takes a pending
                // value, right before the reset.
                learner->pendingLearnedDb.store (-20.0f);
                learner->applyPending();
                learner->reset();
                gate.reset();
                shelf.reset();
                shelf.setLowShelf (rate, 220.0, 0.6, -2.5); // the tone stage redesigns on the audio thread
                reverb.reset();
                edge.reset();
                withModel.reset();
                withoutModel.reset();
            }
        }

        EXPECT_EQ (counter.count(), 0) << rate << " Hz";
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << rate << " Hz";
    }
}
