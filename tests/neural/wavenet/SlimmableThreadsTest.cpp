/*
 * Runs a race between an audio thread that calls process on a slimmable fixture model in an
 * endless loop and the test thread that keeps calling setWidthRatio. Half of the changes are made
 * without waiting and half wait for the audio side to run two more blocks. At the end the test
 * checks that every output stayed finite, that enough blocks ran, that the last ratio's selection
 * is the one running, and that nothing is left staged.
 */
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/slimmable/SlimmableWavenet.h"

#include "tests/neural/wavenet/SlimmableTestModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace kerpow::test;
using neural::slimmable_wavenet::SlimmableWavenet;

// The control side changes the width while the audio side processes without pause. Built with
// ThreadSanitizer (label "tsan") this checks that the hand-over is free of data races.
TEST (SlimmableWavenetThreads, WidthChangesWhileAudioRuns)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    const auto model = neural::loadModel (waveNetModelFile (slimmableConfig(), slimmableWeights (12)));
    auto* slim = dynamic_cast<SlimmableWavenet*> (model.get());
    ASSERT_NE (slim, nullptr);
    constexpr int block = 64;
    slim->reset (48000.0, block);

    // These three atomics are the only state the two threads share apart from the model itself;
    // blocks counts finished process calls.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> allFinite { true };
    std::thread audio ([&] {
        const auto input = testSignal (block, 4);
        std::vector<float> output (block);
        const float* in[] = { input.data() };
        float* out[] = { output.data() };
        // The acquire load pairs with the release store of stop, so the loop ends soon after the
        // test thread asks it to.
        while (! stop.load (std::memory_order_acquire))
        {
            slim->process (in, out, block);
            for (const float sample : output)
                if (! std::isfinite (sample))
                    allFinite.store (false);
            blocks.fetch_add (1, std::memory_order_release);
        }
    });

    // The list holds twelve ratios, cycled four times over the 48 changes. The repeated 1.0 and
    // 0.5 entries ask for the selection that is already pending or running.
    const double ratios[] = { 0.0, 0.5, 1.0, 0.7, 0.2, 1.0, 1.0, 0.5, 0.5, 0.0, 0.9, 0.3 };
    for (int i = 0; i < 48; ++i)
    {
        slim->setWidthRatio (ratios[static_cast<std::size_t> (i) % std::size (ratios)]);
        // Let the audio side take some of the models over and leave others to be replaced.
        if (i % 3 != 0)
        {
            // Waiting for two more blocks, not one, ensures that at least one whole process call
            // began after the width changed, even if a block was already running when seen was
            // read.
            const long seen = blocks.load (std::memory_order_acquire);
            while (blocks.load (std::memory_order_acquire) < seen + 2)
                std::this_thread::yield();
        }
    }
    const double lastRatio = 0.3;
    slim->setWidthRatio (lastRatio);
    // The same wait lets the audio side take over the last staged model, which the checks on the
    // selection and the staged model rely on.
    const long seen = blocks.load (std::memory_order_acquire);
    while (blocks.load (std::memory_order_acquire) < seen + 2)
        std::this_thread::yield();
    stop.store (true, std::memory_order_release);
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (blocks.load(), 32);
    EXPECT_EQ (slim->getCurrentSelection(), slim->selectionForRatio (lastRatio));
    EXPECT_EQ (slim->peekStagedModel(), nullptr);
}

} // namespace
