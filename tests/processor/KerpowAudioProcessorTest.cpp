/*
 * Tests KerpowAudioProcessor as a host sees it: which bus layouts it accepts, its default
 * parameters and their texts, how stereo input and mono output are mixed, how long blocks are
 * split for the engine, and that processing allocates nothing. It also checks that a reset after
 * loud playing and a half-done crossfade leaves output identical to a fresh instance given the
 * same saved state, and that the tuner mutes output without being saved. Helpers such as
 * fillGuitarLike and setParameter come from the ProcessorTest support header.
 */
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

using kerpow::test::ProcessorTest;
namespace parameterIds = kerpow::parameterIds;

namespace
{
using Set = juce::AudioChannelSet;

// A layout of exactly one input bus and one output bus, the only shape these tests ask about.
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Walks a's sample count, so b must hold at least as many samples; the two channel indices may
// differ.
float maxAbsDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    float worst = 0.0f;
    for (int i = 0; i < a.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (a.getSample (channelA, i) - b.getSample (channelB, i)));
    return worst;
}
} // namespace

// All four mono and stereo combinations are accepted; below, a 5.1 output, a three-channel input
// and a disabled output are each refused.
TEST_F (ProcessorTest, AcceptsMonoAndStereoBusesOnly)
{
    KerpowAudioProcessor processor;
    for (const auto& in : { Set::mono(), Set::stereo() })
        for (const auto& out : { Set::mono(), Set::stereo() })
            EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutOf (in, out)));

    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (Set::discreteChannels (3), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::disabled())));
}

TEST_F (ProcessorTest, StartsOnHeavyWithCentredKnobsAndUnityOutput)
{
    KerpowAudioProcessor processor;
    // Channel 1 is the default here; 0 selects Clean, as the mono output test uses it.
    EXPECT_EQ (processor.apvts.getRawParameterValue (parameterIds::channel)->load(), 1.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue (parameterIds::drive)->load(), 5.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue (parameterIds::tone)->load(), 5.0f);
    // Stored normalised with a skew, so 0 dB comes back within float rounding.
    EXPECT_NEAR (processor.apvts.getRawParameterValue (parameterIds::volume)->load(), 0.0f, 1e-5f);

    // The display names differ from the parameter IDs: the channel shows as "Preset" and the
    // volume as "Output", in dB.
    EXPECT_EQ (processor.apvts.getParameter (parameterIds::channel)->getName (64), "Preset");
    EXPECT_EQ (processor.apvts.getParameter (parameterIds::volume)->getName (64), "Output");
    EXPECT_EQ (processor.apvts.getParameter (parameterIds::volume)->getLabel(), "dB");
    EXPECT_EQ (processor.getName(), "Kerpow");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 1.6);
}

TEST_F (ProcessorTest, ParameterTextsReadAndParseBothWays)
{
    KerpowAudioProcessor processor;
    auto* volume = processor.apvts.getParameter (parameterIds::volume);
    auto* drive = processor.apvts.getParameter (parameterIds::drive);
    // textOf goes from a plain value to the normalised one before asking for text; valueOf does
    // the reverse, so both directions are checked in plain units.
    const auto textOf = [] (juce::RangedAudioParameter* p, float v) { return p->getText (p->convertTo0to1 (v), 64); };
    const auto valueOf = [] (juce::RangedAudioParameter* p, const char* text) {
        return p->convertFrom0to1 (p->getValueForText (text));
    };

    // The bottom of the volume range, -60, is shown as "-inf dB" rather than a number.
    EXPECT_EQ (textOf (volume, -60.0f), "-inf dB");
    EXPECT_EQ (textOf (volume, -12.3f), "-12.3 dB");
    EXPECT_EQ (textOf (volume, 0.0f), "0.0 dB");
    EXPECT_EQ (textOf (drive, 5.0f), "5.0");

    // Parsing ignores case, leading spaces and the unit, and "-inf" maps back to the bottom of the
    // range.
    EXPECT_FLOAT_EQ (valueOf (volume, "-INF"), -60.0f);
    EXPECT_FLOAT_EQ (valueOf (volume, "   -inf dB"), -60.0f);
    EXPECT_FLOAT_EQ (valueOf (volume, "3 dB"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (drive, "7.5"), 7.5f);

    // 0 dB sits at mid-travel of the Output knob.
    EXPECT_NEAR (volume->convertTo0to1 (0.0f), 0.5f, 1e-4f);
}

TEST_F (ProcessorTest, StereoInputIsMixedToMonoBeforeTheEngine)
{
    // Opposite channels cancel, so the engine must hear exactly what silence gives.
    KerpowAudioProcessor opposite, silent;
    juce::MidiBuffer midi;
    for (auto* p : { &opposite, &silent })
        p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            a.setSample (0, i, 1.0f);
            a.setSample (1, i, -1.0f);
        }
        // The buffer is cleared every block because processBlock leaves its output in it.
        b.clear();
        opposite.processBlock (a, midi);
        silent.processBlock (b, midi);
        // Exact equality: a left of 1 and a right of -1 must cancel to a zero engine input with no
        // rounding residue.
        ASSERT_EQ (maxAbsDifference (a, 0, b, 0), 0.0f);
        ASSERT_EQ (maxAbsDifference (a, 1, b, 1), 0.0f);
    }
}

TEST_F (ProcessorTest, MonoOutputCarriesTheAverageOfLeftAndRight)
{
    KerpowAudioProcessor stereo, mono;
    // Both layouts have a mono input; only the output bus differs, so the mono instance should
    // carry the average of the stereo instance's two sides.
    ASSERT_TRUE (mono.setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    ASSERT_TRUE (stereo.setBusesLayout (layoutOf (Set::mono(), Set::stereo())));
    for (auto* p : { &stereo, &mono })
    {
        setParameter (*p, parameterIds::channel, 0.0f); // Clean: its reverb makes left and right differ
        p->prepareToPlay (48000.0, 256);
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> s (2, 256), m (1, 256);
    for (int block = 0; block < 40; ++block)
    {
        fillGuitarLike (s, 48000.0, block * 256);
        s.clear (1, 0, 256); // a mono input bus: only channel 0 is input
        // The comparison assumes fillGuitarLike writes the same signal into channel 0 of both
        // buffers for the same start sample.
        fillGuitarLike (m, 48000.0, block * 256);
        stereo.processBlock (s, midi);
        mono.processBlock (m, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (m.getSample (0, i), 0.5f * (s.getSample (0, i) + s.getSample (1, i)), 1e-6f);
    }
}

TEST_F (ProcessorTest, LongBlocksRunInChunksOf2048)
{
    KerpowAudioProcessor processor;
    processor.prepareToPlay (48000.0, 4096); // clamped to 2048 for the engine
    juce::AudioBuffer<float> buffer (2, 5000);
    fillGuitarLike (buffer, 48000.0);
    juce::MidiBuffer midi;

    // Read before the call, so only the engine blocks run by this one processBlock are counted.
    const int before = processor.engine.blockCounter.load();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.engine.blockCounter.load() - before, 3); // 2048 + 2048 + 904
}

TEST_F (ProcessorTest, ProcessesWithoutAllocatingAndReportsItsLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        KerpowAudioProcessor processor;
        processor.prepareToPlay (rate, 256);
        // The latency reported to the host must be the engine's; at 48 kHz it is zero.
        EXPECT_EQ (processor.getLatencySamples(), processor.engine.latencySamples);
        if (rate == 48000.0)
        {
            EXPECT_EQ (processor.getLatencySamples(), 0);
        }

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double energy = 0.0;
        // The counter spans all 200 blocks, so the channel switch at block 100 and the tuner
        // showing from block 150 must not allocate either.
        kerpow::test::AllocationCounter counter;
        for (int block = 0; block < 200; ++block)
        {
            // Stored straight into the raw value, the way the audio thread would see a host
            // change, without going through the parameter's notifications.
            if (block == 100)
                processor.apvts.getRawParameterValue (parameterIds::channel)->store (0.0f); // switch mid-run
            if (block == 150)
                processor.tuner.setShowing (true); // the tuner's copy and mute
            fillGuitarLike (buffer, rate, block * 256);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
                energy += buffer.getSample (0, i) * buffer.getSample (0, i);
            }
        }
        EXPECT_EQ (counter.count(), 0) << rate << " Hz";
        // Only channel 0 is summed; the tuner mutes the last 50 blocks, so the energy comes from
        // the first 150.
        EXPECT_GT (energy, 1.0) << rate << " Hz";
    }
}

// A host's reset (playback stopped, processing switched off) leaves nothing of what was playing:
// reverb tails and their modulation, gate, cabinet, model history, a crossfade half done. What
// follows is exactly what a freshly prepared processor given this one's saved state (the learned
// level included) plays, through a channel switch too; and two renders through the one instance,
// each after restoring that state and a reset, are identical.
TEST_F (ProcessorTest, AfterAResetTheOutputIsAFreshProcessors)
{
    constexpr int block = 256;
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const float mode : { 0.0f, 1.0f })
        {
            KerpowAudioProcessor played;
            // Each combination of rate and channel gets its own instance, so no state carries over
            // between cases.
            played.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            // Loud playing, ending in the middle of a crossfade to the other channel.
            setParameter (played, parameterIds::channel, 1.0f - mode);
            for (int b = 0; b < 300; ++b)
            {
                if (b == 296)
                    setParameter (played, parameterIds::channel, mode);
                fillGuitarLike (buffer, rate, b * block);
                // A gain of 3 drives the gate, reverb and model history hard, so anything the
                // reset misses would show clearly.
                buffer.applyGain (3.0f);
                played.processBlock (buffer, midi);
            }
            ASSERT_TRUE (played.engine.isCrossfading());

            {
                kerpow::test::AllocationCounter counter;
                played.reset();
                EXPECT_EQ (counter.count(), 0);
            }

            juce::MemoryBlock state;
            // Saved after the reset, so the fresh instance receives exactly the state the played
            // one now holds.
            played.getStateInformation (state);
            KerpowAudioProcessor fresh;
            fresh.setStateInformation (state.getData(), (int) state.getSize());
            // State is restored before prepareToPlay, the order a host loading a session uses.
            fresh.prepareToPlay (rate, block);

            constexpr int blocks = 100;
            // Every render starts the input at sample 0 and switches channel at block 50, so every
            // render sees identical input and parameter changes.
            const auto render = [&] (KerpowAudioProcessor& processor) {
                juce::AudioBuffer<float> out (2, blocks * block), a (2, block);
                for (int k = 0; k < blocks; ++k)
                {
                    if (k == blocks / 2)
                        setParameter (processor, parameterIds::channel, 1.0f - mode); // a crossfade in the middle
                    fillGuitarLike (a, rate, k * block);
                    processor.processBlock (a, midi);
                    for (int c = 0; c < 2; ++c)
                        out.copyFrom (c, k * block, a, c, 0, block);
                }
                return out;
            };

            const auto first = render (played);
            const auto reference = render (fresh);
            // The first render left played on the other channel; restoring the saved state puts it
            // back before the reset and the second render.
            played.setStateInformation (state.getData(), (int) state.getSize());
            played.reset();
            const auto again = render (played);
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (maxAbsDifference (first, c, reference, c), 0.0f)
                    << rate << " Hz, mode " << mode << ", side " << c;
                EXPECT_EQ (maxAbsDifference (first, c, again, c), 0.0f) << rate << " Hz, mode " << mode << ", side " << c;
            }
            // A level check, so that the exact matches above cannot come from two silent renders.
            EXPECT_GT (first.getRMSLevel (0, 0, blocks * block), 0.01f) << rate << " Hz, mode " << mode;
        }
    }
}

// While the tuner shows, the output is silent (after the short fade) and the processor still
// allocates nothing; hidden again, the amp comes back. Whether it shows is never saved.
TEST_F (ProcessorTest, TunerMutesTheOutputAndIsNotSaved)
{
    constexpr double rate = 48000.0;
    KerpowAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    kerpow::TunerReading reading;
    // Each call restarts the signal at sample 0 and returns the louder side's peak for the last
    // block only, so a fade still in progress earlier does not count.
    const auto play = [&] (int blocks) {
        float peak = 0.0f;
        for (int block = 0; block < blocks; ++block)
        {
            fillGuitarLike (buffer, rate, block * 512);
            processor.processBlock (buffer, midi);
            peak = std::max (buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
            if (processor.tuner.isShowing())
                reading = processor.tuner.update(); // as the editor's frames do, on another thread
        }
        return peak; // of the last block
    };

    EXPECT_GT (play (40), 0.01f);

    processor.tuner.setShowing (true);
    // The last of 20 blocks being exactly silent means the mute's fade finishes within 20 blocks
    // of 512 frames.
    EXPECT_EQ (play (20), 0.0f);
    EXPECT_TRUE (reading.hasNote) << "the input reaches the tuner";
    EXPECT_EQ (reading.midiNote, 45) << "110 Hz is A2";

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    KerpowAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (restored.tuner.isShowing());
    // Neither the restored instance nor the saved text carries any tuner setting.
    EXPECT_FALSE (state.toString().containsIgnoreCase ("tuner"));

    processor.tuner.setShowing (false);
    // Ten blocks after hiding the tuner, the amp's output is back above the silence threshold.
    EXPECT_GT (play (10), 0.01f);
}
