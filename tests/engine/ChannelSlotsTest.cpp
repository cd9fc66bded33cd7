/*
 * Tests for ChannelSlots. Model and cabinet files are built on a BackgroundLoader and swapped in
 * through processModel and processCabinet without allocating on the audio side. A refused or
 * missing file leaves the current model and the slot's file in place. A rate change during a load
 * still ends with a model prepared for the new rate. The built-in model read as a file sounds the
 * same, and reloading it while playing fades over without a step. The Channel fixture holds the
 * slots, a loader whose callback calls collect, and a locked list of outcomes; playUntilSettled
 * drives audio blocks until no swap is pending.
 */
#include "engine/ChannelSlots.h"
#include "engine/HeavyChannel.h"
#include "tests/audio/WavBuilder.h"
#include "tests/engine/AmpTestSupport.h"
#include "tests/engine/TestSignals.h"
#include "tests/support/AllocationCounter.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using kerpow::BackgroundLoader;
using kerpow::ChannelSlots;
using Slot = ChannelSlots::Slot;
using namespace kerpow::test;

namespace
{
struct Channel
{
    // Returns only the byte count that BinaryData reports for the named resource; the data
    // pointers come straight from BinaryData's members.
    int size (const char* name)
    {
        int n = 0;
        BinaryData::getNamedResource (name, n);
        return n;
    }

    // The slots start from the embedded amp model text and cabinet WAV, the ones useBuiltIn later
    // returns to.
    ChannelSlots slots { BinaryData::heavy_amp_json, (size_t) size ("heavy_amp_json"), BinaryData::heavy_cab_wav,
                         (size_t) size ("heavy_cab_wav") };
    // Done callbacks can run on the loader's thread, so appends to outcomes are serialised by this
    // mutex.
    std::mutex lock;
    std::vector<ChannelSlots::Outcome> outcomes;
    BackgroundLoader loader { [this] { slots.collect(); } }; // destroyed first: its jobs use the slots

    // Returns a done callback that appends each outcome under the lock. The tests count and
    // inspect the outcomes only once playUntilSettled has returned.
    ChannelSlots::Done record()
    {
        return [this] (const ChannelSlots::Outcome& o) {
            std::lock_guard<std::mutex> guard (lock);
            outcomes.push_back (o);
        };
    }

    /** Plays blocks through model and cabinet until every load and swap is done; returns the
        audio thread's allocations. */
    long playUntilSettled (int block)
    {
        std::vector<float> buffer ((size_t) block);
        long allocations = 0;
        // Gives up after 10000 blocks, about 2.56 million samples at 256 per block.
        for (int i = 0; i < 10000; ++i)
        {
            // Cycles the input through 0, 0.1 and 0.2 so the model and cabinet never see one fixed
            // block.
            std::fill (buffer.begin(), buffer.end(), 0.1f * (float) (i % 3));
            // Counts only the allocations made during the two process calls, that is on the audio
            // side.
            AllocationCounter counter;
            slots.processModel (buffer.data(), block);
            slots.processCabinet (buffer.data(), block);
            allocations += counter.count();
            // A false from isSwapping can come while a job is still running, so the loader is
            // drained and the check is repeated; only a false after waitUntilIdle ends the loop.
            if (i > 10 && ! slots.isSwapping())
            {
                loader.waitUntilIdle();
                if (! slots.isSwapping())
                    return allocations;
            }
        }
        ADD_FAILURE() << "the slots never settled";
        return allocations;
    }
};

// Wraps a copy of the bytes in a shared, read-only buffer with the name that outcome messages and
// getFile report; the Bytes overload below does the same.
ChannelSlots::File file (const std::string& name, const std::string& bytes)
{
    return { name, std::make_shared<const std::vector<char>> (bytes.begin(), bytes.end()) };
}

ChannelSlots::File file (const std::string& name, const Bytes& bytes)
{
    return { name, std::make_shared<const std::vector<char>> (bytes.begin(), bytes.end()) };
}
} // namespace

TEST (ChannelSlots, FilesLoadOffTheAudioThreadAndSwapInWithoutAllocatingThere)
{
    Channel channel;
    channel.slots.prepare (44100, 256, 0.06);
    // Keeps the built-in host's address so a later check can show the loaded model replaced it.
    const auto* builtIn = &channel.slots.getModelHost();

    channel.slots.load (Slot::model, file ("mine.json", embeddedShapeModelText (KERPOW_TEST_DATA_DIR)), channel.loader,
                        channel.record());
    // A two-channel, 96 kHz, 24-bit cabinet file, at a rate the host does not run at.
    channel.slots.load (Slot::cabinet, file ("room.wav", wav ({ pcmTag, 2, 96000, 24 }, tones (2, 4800))),
                        channel.loader, channel.record());
    EXPECT_EQ (channel.playUntilSettled (256), 0);

    ASSERT_EQ (channel.outcomes.size(), 2u);
    for (const auto& o : channel.outcomes)
        EXPECT_TRUE (o.loaded) << o.name << ": " << o.message;
    EXPECT_NE (&channel.slots.getModelHost(), builtIn);
    // The ratio is the host's rate over the model's: 44100 / 48000 = 0.91875 here, and 96000 /
    // 48000 = 2 in the rate-change test below.
    EXPECT_EQ (channel.slots.getModelHost().getRatio(), 44100.0 / 48000.0) << "prepared for the host's rate";
    EXPECT_EQ (channel.slots.getFile (Slot::model)->name, "mine.json");
    EXPECT_EQ (channel.slots.getFile (Slot::cabinet)->name, "room.wav");

    // Back to the built-in ones: the slots hold no file again.
    channel.slots.useBuiltIn (Slot::model, channel.loader);
    channel.slots.useBuiltIn (Slot::cabinet, channel.loader);
    EXPECT_EQ (channel.playUntilSettled (256), 0);
    EXPECT_FALSE (channel.slots.getFile (Slot::model).has_value());
    EXPECT_FALSE (channel.slots.getFile (Slot::cabinet).has_value());
}

TEST (ChannelSlots, ARefusedFileKeepsTheSoundAndTheSlot)
{
    Channel channel;
    channel.slots.prepare (48000, 128, 0.06);
    // Loaded without a callback, so outcomes holds only the three refused loads that follow.
    channel.slots.load (Slot::model, file ("good.json", embeddedShapeModelText (KERPOW_TEST_DATA_DIR)), channel.loader);
    channel.playUntilSettled (128);
    const auto* good = &channel.slots.getModelHost();

    channel.slots.load (Slot::model, file ("bad.json", std::string ("{\"version\": \"0.5.0\"}")), channel.loader,
                        channel.record());
    channel.slots.load (Slot::cabinet, file ("bad.wav", std::string ("RIFF....")), channel.loader, channel.record());
    // A path that does not exist; its message carries only the file name, not the folder.
    channel.slots.loadFromDisk (Slot::model, "no-such-folder/missing.json", channel.loader, channel.record());
    EXPECT_EQ (channel.playUntilSettled (128), 0);

    ASSERT_EQ (channel.outcomes.size(), 3u);
    EXPECT_EQ (channel.outcomes[2].message, "missing.json: cannot open the file");
    for (const auto& o : channel.outcomes)
    {
        EXPECT_FALSE (o.loaded) << o.name;
        EXPECT_NE (o.message.find (o.name), std::string::npos) << o.message;
    }
    // The same host object is still playing, so none of the refused files replaced it.
    EXPECT_EQ (&channel.slots.getModelHost(), good);
    EXPECT_EQ (channel.slots.getFile (Slot::model)->name, "good.json");
    // The cabinet slot never held a file, and the refused one does not fill it.
    EXPECT_FALSE (channel.slots.getFile (Slot::cabinet).has_value());
}

TEST (ChannelSlots, AFileLoadingAcrossARateChangeIsPreparedForTheNewRate)
{
    // The host changes rate and block size (audio stopped) while the file is being built and
    // offered: whichever comes first, what plays is prepared for the new rate.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        Channel channel;
        channel.slots.prepare (48000, 256, 0.06);
        channel.slots.load (Slot::model, file ("mine.json", embeddedShapeModelText (KERPOW_TEST_DATA_DIR)),
                            channel.loader, channel.record());
        // Waits 0, 5, 10, 15 or 20 ms, so the second prepare lands at a different point of the
        // background build on each attempt.
        std::this_thread::sleep_for (std::chrono::milliseconds (attempt * 5));
        channel.slots.prepare (96000, 512, 0.06);
        channel.loader.waitUntilIdle();
        channel.playUntilSettled (512);

        ASSERT_EQ (channel.outcomes.size(), 1u);
        EXPECT_TRUE (channel.outcomes[0].loaded);
        // 96000 / 48000 = 2, whether the file was prepared before or after the rate change.
        EXPECT_EQ (channel.slots.getModelHost().getRatio(), 2.0) << attempt;
        EXPECT_EQ (channel.slots.getFile (Slot::model)->name, "mine.json");
    }
}

TEST (ChannelSlots, TheBuiltInModelsFileLoadedAsAFileSoundsTheSameToTheBit)
{
    int size = 0;
    const auto* text = BinaryData::getNamedResource ("heavy_amp_json", size);
    ASSERT_NE (text, nullptr);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        kerpow::HeavyChannel builtIn, fromFile;
        {
            // An idle callback and a scope that ends here: the loader is destroyed before either
            // channel is prepared or plays.
            BackgroundLoader loader ({});
            fromFile.getSlots().load (Slot::model, file ("heavy_amp.json", std::string (text, (size_t) size)), loader);
            loader.waitUntilIdle();
        }
        builtIn.prepare (rate, 256);
        fromFile.prepare (rate, 256);
        ASSERT_TRUE (fromFile.getSlots().getFile (Slot::model).has_value());
        // Two distinct hosts, so the comparison below plays two separate instances built from the
        // same text.
        ASSERT_NE (&fromFile.getModelHost(), &builtIn.getModelHost());

        const auto render = [&] (kerpow::HeavyChannel& channel) {
            auto input = pluckedNotes (rate, 0.5);
            std::vector<float> left (input.size()), right (input.size());
            for (size_t start = 0; start < input.size(); start += 256)
            {
                const auto n = (int) std::min<size_t> (256, input.size() - start);
                channel.process (input.data() + start, left.data() + start, right.data() + start, n);
            }
            return left;
        };
        EXPECT_EQ (render (fromFile), render (builtIn)) << rate;
    }
}

// Old and new agree but for the new model's history, which fills during the fade and the model's
// reach (4092 samples), and whose small difference the cabinet carries on for its reach (longer than
// its 7200 samples: see PartitionedConvolution::getReach): no step, and once those have passed the
// very same output. Compared at the slots' output: a channel's low cut after them is a recursive
// filter whose double-precision state keeps a rounding-level difference (about 1e-13) for good
// once it has seen one, which now and then turns the last bit of a sample.
TEST (ChannelSlots, LoadingTheSameFileWhilePlayingFadesWithoutAStepAndThenMatchesToTheBit)
{
    int size = 0;
    const auto* text = BinaryData::getNamedResource ("heavy_amp_json", size);
    constexpr double rate = 48000;
    constexpr int block = 128;
    Channel reference, swapped;
    reference.slots.prepare (rate, block, kerpow::AmpChannel::crossfadeSeconds);
    swapped.slots.prepare (rate, block, kerpow::AmpChannel::crossfadeSeconds);

    // Both channels get identical copies of the input, which they process in place.
    auto a = pluckedNotes (rate, 1.0);
    auto b = a;
    for (size_t start = 0; start < a.size(); start += block)
    {
        // The reload is requested at sample 1280, block 10, and waited for, so the swap starts in
        // that block.
        if (start == 1280)
        {
            swapped.slots.load (Slot::model, file ("heavy_amp.json", std::string (text, (size_t) size)), swapped.loader);
            swapped.loader.waitUntilIdle();
        }
        for (auto* channel : { &reference, &swapped })
        {
            auto* samples = (channel == &reference ? a : b).data() + start;
            channel->slots.processModel (samples, block);
            channel->slots.processCabinet (samples, block);
        }
    }

    // Sum of the load point, the crossfade in samples, the model's 4092-sample reach and the
    // cabinet's reach; past it the outputs must be bit-identical.
    const auto settled = 1280 + (size_t) (kerpow::AmpChannel::crossfadeSeconds * rate) + 4092
                       + (size_t) swapped.slots.getCabinet().getReach();
    ASSERT_TRUE (swapped.slots.getFile (Slot::model).has_value());
    // Makes sure some samples remain for the exact comparison.
    ASSERT_LT (settled, a.size());
    for (size_t i = 0; i < settled; ++i)
        ASSERT_NEAR (b[i], a[i], 0.02f) << i;
    for (size_t i = settled; i < a.size(); ++i)
        ASSERT_EQ (b[i], a[i]) << i;
}
