// Hosts call the plug-in in every order their format allows, some of them before anything was
// prepared (a scanner that only switches processing off, a host that plays at once). None of
// those orders may crash, and the calls that come on the audio thread never allocate.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <limits>
#include <memory>

using kerpow::test::ProcessorTest;

namespace
{
constexpr int blockSize = 256;

struct Run
{
    float peak = 0.0f;
    bool finite = true;
};

// A loud block through the processor; what came out.
Run playBlock (KerpowAudioProcessor& processor, int blockIndex)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (blockIndex * blockSize + i)));

    Run run;
    {
        kerpow::test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0) << "processBlock allocated";
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
        {
            run.finite = run.finite && std::isfinite (buffer.getSample (c, i));
            run.peak = std::max (run.peak, std::abs (buffer.getSample (c, i)));
        }
    return run;
}
} // namespace

// Each word is one host call: prepare (at 48 kHz or 44.1 kHz), play (a few blocks), reset,
// release, save, restore, editor (created and dropped), suspend and resume.
TEST_F (ProcessorTest, EveryCallOrderIsSafeAndAudioCallsNeverAllocate)
{
    const char* const orders[] {
        "reset",           // a VST3 scanner: setProcessing(false) only
        "play reset play", // a host that plays before it prepares
        "restore reset editor save play",
        "reset reset prepare48 play",
        "prepare48 reset reset play",
        "prepare48 release release play reset play",
        "prepare48 play release prepare44 play", // a rate change between two activations
        "prepare48 prepare48 play prepare44 prepare44 play",
        "editor prepare48 play editor restore play save reset play",
        "prepare48 suspend play resume reset play",
        "save restore restore prepare44 release reset play",
    };

    for (const auto* order : orders)
    {
        SCOPED_TRACE (order);
        KerpowAudioProcessor processor;
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        bool prepared = false;
        int blockIndex = 0;
        float lastPeak = 0.0f;
        for (const auto& call : juce::StringArray::fromTokens (order, " ", ""))
        {
            if (call.startsWith ("prepare"))
            {
                processor.prepareToPlay (call == "prepare48" ? 48000.0 : 44100.0, blockSize);
                prepared = true;
            }
            else if (call == "play")
            {
                for (int b = 0; b < 20; ++b)
                {
                    const auto run = playBlock (processor, blockIndex++);
                    ASSERT_TRUE (run.finite);
                    if (! prepared)
                    {
                        ASSERT_EQ (run.peak, 0.0f) << "unprepared output must be silence";
                    }
                    lastPeak = run.peak;
                }
            }
            else if (call == "reset")
            {
                kerpow::test::AllocationCounter counter;
                processor.reset();
                EXPECT_EQ (counter.count(), 0) << "reset allocated";
            }
            else if (call == "release")
                processor.releaseResources();
            else if (call == "save")
                processor.getStateInformation (saved);
            else if (call == "restore")
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
            else if (call == "editor")
                std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded()).reset();
            else if (call == "suspend" || call == "resume")
                processor.suspendProcessing (call == "suspend");
            else
                FAIL() << "unknown call " << call;
        }

        if (prepared)
        {
            EXPECT_GT (lastPeak, 0.01f) << "a prepared processor plays";
        }
    }
}

// Rates far outside what any interface runs at (a damaged file, a confused host) leave the
// processor silent and allocate nothing; the edges of the range play.
TEST_F (ProcessorTest, RatesOutsideTheSupportedRangeGiveSilenceWithoutAllocating)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        double rate;
        bool plays;
    } cases[] {
        { 0.0, false },          { 1.0, false }, { 7999.0, false },   { -48000.0, false }, { 768001.0, false },
        { 2147483647.0, false }, { nan, false }, { infinity, false }, { 8000.0, true },    { 768000.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        KerpowAudioProcessor processor;
        {
            kerpow::test::AllocationCounter counter;
            processor.prepareToPlay (c.rate, blockSize);
            if (! c.plays)
            {
                EXPECT_EQ (counter.count(), 0) << "prepare allocated at a refused rate";
            }
        }
        EXPECT_EQ (processor.engine.isPrepared(), c.plays);
        if (! c.plays)
        {
            EXPECT_EQ (processor.getLatencySamples(), 0);
        }

        float peak = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            const auto run = playBlock (processor, b);
            ASSERT_TRUE (run.finite);
            peak = std::max (peak, run.peak);
        }
        EXPECT_EQ (peak > 0.01f, c.plays) << "peak " << peak;

        kerpow::test::AllocationCounter counter;
        processor.reset();
        EXPECT_EQ (counter.count(), 0);
    }

    // A refused rate after a good one silences the processor until the next good prepare.
    KerpowAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    processor.prepareToPlay (1.0, blockSize);
    EXPECT_EQ (playBlock (processor, 0).peak, 0.0f);
    processor.prepareToPlay (44100.0, blockSize);
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b)
        peak = std::max (peak, playBlock (processor, b).peak);
    EXPECT_GT (peak, 0.01f);
}
