#include "engine/StageSwap.h"
#include "tests/engine/TestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using kerpow::StageSwap;
using namespace kerpow::test;

namespace
{
/** A stage that scales by its gain and counts the live instances, so a test can see which were
    deleted. */
struct GainStage
{
    static inline std::atomic<int> alive { 0 };

    explicit GainStage (float g) : gain (g) { ++alive; }
    ~GainStage() { --alive; }

    void prepare (double rate, int block) { preparedRate = rate, preparedBlock = block; }
    void reset() noexcept { ++resets; }
    void process (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] *= gain;
    }

    float gain;
    double preparedRate = 0;
    int preparedBlock = 0, resets = 0;
};

using Swap = StageSwap<GainStage>;

std::unique_ptr<GainStage> stage (float gain, const Swap::Preparation& p)
{
    auto s = std::make_unique<GainStage> (gain);
    s->prepare (p.sampleRate, p.maxBlockSize);
    return s;
}

void playInPlace (Swap& swap, std::vector<float>& x, int block)
{
    for (size_t start = 0; start < x.size(); start += (size_t) block)
        swap.process (x.data() + start, (int) std::min<size_t> ((size_t) block, x.size() - start));
}

std::vector<float> play (Swap& swap, std::vector<float> x, int block)
{
    playInPlace (swap, x, block);
    return x;
}
} // namespace

TEST (StageSwap, AnOfferedStageFadesInOverTheCrossfadeWithoutAllocating)
{
    constexpr double rate = 48000;
    constexpr int fade = 2880; // 60 ms
    Swap swap (std::make_unique<GainStage> (1.0f));
    swap.prepare (rate, 256, 0.06);
    const auto input = noise (3 * fade, 0.5f);

    // The old stage plays until the new one is offered; then the blend goes linearly from old to new.
    ASSERT_FALSE (swap.offer (stage (-2.0f, swap.getPreparation()), swap.getPreparation()));
    auto output = input;
    {
        AllocationCounter counter;
        playInPlace (swap, output, 100);
        EXPECT_EQ (counter.count(), 0);
    }
    for (int k = 0; k < 3 * fade; ++k)
    {
        const auto t = std::min (1.0, (double) k / fade);
        ASSERT_NEAR (output[(size_t) k], input[(size_t) k] * ((1 - t) - 2.0 * t), 1e-6) << k;
    }
    EXPECT_EQ (swap.getCurrent()->gain, -2.0f);
    EXPECT_FALSE (swap.isSwapping());

    // The old stage is freed by collect, off the audio thread, not by the audio thread.
    EXPECT_EQ (GainStage::alive.load(), 2);
    swap.collect();
    EXPECT_EQ (GainStage::alive.load(), 1);
}

TEST (StageSwap, OffersReplaceEachOtherAndMustMatchTheCurrentPreparation)
{
    Swap swap (std::make_unique<GainStage> (1.0f));
    swap.prepare (44100, 128, 0.01);
    const auto old = swap.getPreparation();

    // Two offers before the audio thread looks: the first is deleted unheard.
    ASSERT_FALSE (swap.offer (stage (2.0f, old), old));
    ASSERT_FALSE (swap.offer (stage (3.0f, old), old));
    EXPECT_EQ (GainStage::alive.load(), 2);

    // A new rate while one waits: it is taken and prepared again at once, and an offer made for
    // the old rate is refused.
    swap.prepare (96000, 512, 0.01);
    EXPECT_EQ (swap.getCurrent()->gain, 3.0f);
    EXPECT_EQ (swap.getCurrent()->preparedRate, 96000.0);
    EXPECT_EQ (swap.getCurrent()->preparedBlock, 512);
    EXPECT_NE (swap.offer (stage (4.0f, old), old), nullptr);
    EXPECT_EQ (GainStage::alive.load(), 1);

    // An uncollected stage holds the next swap back; the old one plays on meanwhile.
    ASSERT_FALSE (swap.offer (stage (5.0f, swap.getPreparation()), swap.getPreparation()));
    play (swap, std::vector<float> (2000, 1.0f), 512);
    ASSERT_FALSE (swap.offer (stage (6.0f, swap.getPreparation()), swap.getPreparation()));
    EXPECT_EQ (play (swap, { 1.0f }, 1)[0], 5.0f);
    swap.collect();
    play (swap, std::vector<float> (2000, 1.0f), 512);
    EXPECT_EQ (swap.getCurrent()->gain, 6.0f);
}

TEST (StageSwap, OffersFromAnotherThreadWhileAudioPlaysAreAllocationFreeOnTheAudioThread)
{
    Swap swap (std::make_unique<GainStage> (1.0f));
    swap.prepare (48000, 64, 0.001);
    std::atomic<bool> done { false };

    std::thread loader ([&] {
        for (int i = 0; ! done; ++i)
        {
            const auto p = swap.getPreparation();
            swap.offer (stage (i % 2 ? 1.0f : -1.0f, p), p);
            swap.collect();
            std::this_thread::yield();
        }
    });

    long allocations = 0;
    std::vector<float> block (64);
    for (int i = 0; i < 20000; ++i)
    {
        std::fill (block.begin(), block.end(), 0.25f);
        AllocationCounter counter;
        swap.process (block.data(), 64);
        allocations += counter.count();
        // Every stage scales by +-1, and a linear blend of two never exceeds either.
        ASSERT_LE (std::abs (block[63]), 0.25f);
    }
    done = true;
    loader.join();
    EXPECT_EQ (allocations, 0);
}
