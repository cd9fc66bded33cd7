#include "engine/AmpEngine.h"
#include "engine/CleanChannel.h"
#include "engine/HeavyChannel.h"
#include "engine/OutputStage.h"
#include "tests/engine/AmpTestSupport.h"
#include "tests/engine/TestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string>

using kerpow::AmpControls;
using kerpow::AmpEngine;
using kerpow::Channel;
using kerpow::OutputStage;
using namespace kerpow::test;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

enum class Models
{
    none,    // both channels without a model: linear apart from gates and the Clean extras
    fixture, // both channels run the embedded-shape WaveNet fixture (random weights)
    embedded // the trained models built into the plug-in
};

std::unique_ptr<AmpEngine> makeEngine (double rate, int blockSize, Models models = Models::none)
{
    auto engine = std::make_unique<AmpEngine>();
    if (models == Models::embedded)
    {
        EXPECT_TRUE (engine->getCleanChannel().getModelHost().hasModel())
            << engine->getCleanChannel().getModelHost().getLoadError();
        EXPECT_TRUE (engine->getHeavyChannel().getModelHost().hasModel())
            << engine->getHeavyChannel().getModelHost().getLoadError();
    }
    else
    {
        const auto text = models == Models::fixture ? embeddedShapeModelText (KERPOW_TEST_DATA_DIR) : std::string();
        const auto* data = models == Models::fixture ? text.data() : nullptr;
        EXPECT_EQ (engine->getCleanChannel().loadModelText (data, text.size()), models == Models::fixture);
        EXPECT_EQ (engine->getHeavyChannel().loadModelText (data, text.size()), models == Models::fixture);
    }
    engine->prepare (rate, blockSize);
    return engine;
}

/** Runs the input through the engine in calls of callSize samples (0: one call), asking for the
    settings that settingsAt gives for each call's first sample. */
Stereo render (AmpEngine& engine, const std::vector<float>& input, int callSize,
               const std::function<AmpControls (size_t)>& settingsAt)
{
    Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    const auto step = callSize > 0 ? (size_t) callSize : input.size();
    for (size_t start = 0; start < input.size(); start += step)
    {
        const auto n = (int) std::min (step, input.size() - start);
        engine.process (input.data() + start, out.left.data() + start, out.right.data() + start, n, settingsAt (start));
    }
    return out;
}

Stereo render (AmpEngine& engine, const std::vector<float>& input, int callSize, AmpControls settings = {})
{
    return render (engine, input, callSize, [settings] (size_t) { return settings; });
}

float dbToGainF (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

TEST (AmpEngine, PreparesTheAlignmentAndA60MillisecondCrossfade)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto engine = makeEngine (rate, 256);
        EXPECT_EQ (engine->getFadeLength(), (int) (rate * 0.06)) << rate;
        EXPECT_EQ (engine->latencySamples, engine->getHeavyChannel().getLatency()) << rate;
        EXPECT_EQ (engine->latencySamples, engine->getCleanChannel().getLatency()) << rate;
        if (rate == 48000.0)
            EXPECT_EQ (engine->latencySamples, 0);
        else
            EXPECT_GT (engine->latencySamples, 0) << rate;

        // Both channels resample alike, so neither needs padding: 0 + 5 rounds up to 8.
        for (const auto channel : { Channel::clean, Channel::heavy })
        {
            EXPECT_EQ (engine->getAlignmentDelay (channel), 0) << rate;
            EXPECT_EQ (engine->getDelayLineLength (channel), 8) << rate;
        }
    }
    EXPECT_EQ (makeEngine (48000.0, 256)->getFadeLength(), 2880);
}

// Drive reaches each channel through its own mapping; out-of-range drive is clamped, and the first
// chunk after prepare starts with every channel gain at its target.
TEST (AmpEngine, MapsDriveOntoEachChannelAndSnapsTheGainsOnTheFirstChunk)
{
    struct Case
    {
        float drive;
        double cleanPreDb, cleanPostDb, heavyPreDb, heavyPostDb;
    };
    const Case cases[] {
        { -1.0f, -12.0, 9.0, -24.0, 0.0 }, { -0.5f, -6.0, 4.5, -12.0, 0.0 }, { 0.0f, 0.0, 0.0, 0.0, 0.0 },
        { 0.5f, 6.0, -3.84, 4.5, 0.0 },    { 1.0f, 12.0, -7.68, 9.0, 0.0 },  { 4.0f, 12.0, -7.68, 9.0, 0.0 },
        { -3.0f, -12.0, 9.0, -24.0, 0.0 },
    };

    const auto input = pluckedNotes (48000.0, 0.01, 0.05f);
    for (const auto& c : cases)
    {
        auto engine = makeEngine (48000.0, 512);
        render (*engine, input, 0, AmpControls { Channel::heavy, 0.0f, c.drive, 0.0f });

        const auto check = [&c] (const kerpow::AmpChannel& channel, double preDb, double postDb, const char* name) {
            EXPECT_NEAR (channel.preGain.target, dbToGain (preDb), 1.0e-5 * dbToGain (preDb))
                << name << " drive " << c.drive;
            EXPECT_NEAR (channel.postGain.target, dbToGain (postDb), 1.0e-5 * dbToGain (postDb))
                << name << " drive " << c.drive;
            EXPECT_EQ (channel.preGain.current, channel.preGain.target) << name << " drive " << c.drive;
            EXPECT_EQ (channel.postGain.current, channel.postGain.target) << name << " drive " << c.drive;
        };
        check (engine->getCleanChannel(), c.cleanPreDb, c.cleanPostDb, "clean");
        check (engine->getHeavyChannel(), c.heavyPreDb, c.heavyPostDb, "heavy");
    }
}

// The first chunk after prepare (and after any reset) is already at the requested channel, drive,
// volume, tone and tone compensation: nothing glides in from the defaults.
TEST (AmpEngine, FirstChunkStartsAtTheRequestedChannelAndEveryTarget)
{
    constexpr double rate = 48000.0;
    constexpr int block = 4096;
    // Quiet enough that nothing reaches the clipper.
    auto input = pluckedNotes (rate, 0.1, 0.05f);
    input.resize ((size_t) block);

    const auto firstChunk = [&] (AmpControls settings, const std::vector<float>& signal) {
        auto engine = makeEngine (rate, block);
        const auto out = render (*engine, signal, 0, settings);
        EXPECT_EQ (engine->getCurrentChannel(), settings.channel);
        EXPECT_FALSE (engine->isCrossfading());
        EXPECT_EQ (engine->getToneCurrent(), std::clamp (settings.tone, -1.0f, 1.0f));
        return out;
    };

    // 200 Hz and 5 kHz together; the tone stage comes after the channels, so the level of each in
    // the output over flat tone is the tone stage's gain there. 960 samples hold whole cycles of both.
    std::vector<float> twoTones (block);
    for (size_t i = 0; i < twoTones.size(); ++i)
        twoTones[i] = 0.03f
                    * (float) (std::sin (2.0 * pi * 200.0 * (double) i / rate)
                               + std::sin (2.0 * pi * 5000.0 * (double) i / rate));
    constexpr int window = 960;
    const auto levelDb = [] (const std::vector<float>& v, double frequency, int from) {
        return gainToDb (toneAmplitude (v.data() + from, window, frequency, rate));
    };

    for (const auto channel : { Channel::clean, Channel::heavy })
    {
        const auto plain = firstChunk ({ channel, 0.0f, 0.0f, 0.0f }, input);
        ASSERT_EQ (plain.left.size(), input.size());
        ASSERT_GT (peakOf (plain.left), 0.01f);
        ASSERT_LT (peakOf (plain.left), 0.5f);

        // Volume: every sample is scaled from the first one on.
        const auto quieter = firstChunk ({ channel, -9.0f, 0.0f, 0.0f }, input);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (quieter.left[i], plain.left[i] * dbToGainF (-9.0f), 1.0e-6f) << "sample " << i;

        // Tone +1 lifts 5 kHz against 200 Hz, -1 the reverse; the shelves and the level
        // compensation are at their targets from the first chunk on, so the gains 20 to 40 ms in are
        // those 60 to 80 ms in (a glide of 40 ms or more would still be far from them).
        const auto flat = firstChunk ({ channel, 0.0f, 0.0f, 0.0f }, twoTones);
        for (const float tone : { -1.0f, 1.0f })
        {
            const auto shaped = firstChunk ({ channel, 0.0f, 0.0f, tone }, twoTones);
            std::array<double, 2> tilt {};
            for (const auto& [k, from] : { std::pair { 0, 960 }, std::pair { 1, 2880 } })
            {
                const auto low = levelDb (shaped.left, 200.0, from) - levelDb (flat.left, 200.0, from);
                const auto high = levelDb (shaped.left, 5000.0, from) - levelDb (flat.left, 5000.0, from);
                tilt[(size_t) k] = high - low;
                if (k == 1)
                {
                    EXPECT_NEAR (low, levelDb (shaped.left, 200.0, 960) - levelDb (flat.left, 200.0, 960), 0.1) << tone;
                    EXPECT_NEAR (high, levelDb (shaped.left, 5000.0, 960) - levelDb (flat.left, 5000.0, 960), 0.1)
                        << tone;
                }
            }
            EXPECT_GT (tone * tilt[1], 6.0) << "tone " << tone;
            EXPECT_NEAR (tilt[0], tilt[1], 0.1) << "tone " << tone;
        }
    }

    // Heavy without a model is linear, so drive shows directly as gain on the very first samples.
    const auto flat = firstChunk ({ Channel::heavy, 0.0f, 0.0f, 0.0f }, input);
    const auto driven = firstChunk ({ Channel::heavy, 0.0f, 0.5f, 0.0f }, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (driven.left[i], flat.left[i] * dbToGainF (4.5f), 2.0e-6f) << "sample " << i;
}

// Switching channels, either way, blends cos (outgoing) and sin (incoming) over exactly 60 ms,
// with the incoming channel starting from its reset state.
TEST (AmpEngine, SwitchingIsASixtyMillisecondEqualPowerCrossfade)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int fade = 2880;

    // One silent sample first, so that the switch happens at a chunk boundary and a reference
    // engine can run the incoming channel from that same point.
    auto input = pluckedNotes (rate, 0.5, 0.1f);
    input.insert (input.begin(), 0.0f);

    const auto settingsFor = [] (Channel first, Channel then) {
        return [=] (size_t start) { return AmpControls { start == 0 ? first : then, -6.0f, 0.0f, 0.0f }; };
    };
    const auto renderSwitch = [&] (Channel first, Channel then) {
        auto engine = makeEngine (rate, block);
        Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
        // The silent sample alone, then calls of one block each.
        const auto settings = settingsFor (first, then);
        for (size_t start = 0; start < input.size();)
        {
            const auto n = start == 0 ? 1 : (int) std::min ((size_t) block, input.size() - start);
            engine->process (input.data() + start, out.left.data() + start, out.right.data() + start, n,
                             settings (start));
            start += (size_t) n;
        }
        return out;
    };

    struct Switch
    {
        Channel from, to;
    };
    for (const auto& s : { Switch { Channel::clean, Channel::heavy }, Switch { Channel::heavy, Channel::clean } })
    {
        const auto name = std::string (kerpow::channelName (s.from)) + " to " + kerpow::channelName (s.to);
        const auto outgoing = renderSwitch (s.from, s.from);
        const auto incoming = renderSwitch (s.to, s.to);
        const auto switched = renderSwitch (s.from, s.to);
        ASSERT_EQ (switched.left.size(), input.size());
        ASSERT_GT (input.size(), (size_t) (fade + 4 * block));
        // The two channels sound clearly different, so the blend below is a real check.
        ASSERT_GT (rms (incoming.left.data() + 1, fade), 0.01) << name;
        ASSERT_GT (std::abs (rms (incoming.left.data() + 1, fade) - rms (outgoing.left.data() + 1, fade)), 0.005) << name;

        constexpr float halfPi = 1.57079632679f;
        for (int k = 0; k < fade; ++k)
        {
            const auto i = (size_t) k + 1;
            const auto a = (float) k / fade * halfPi;
            for (const auto side : { &Stereo::left, &Stereo::right })
            {
                const auto expected = std::cos (a) * (outgoing.*side)[i] + std::sin (a) * (incoming.*side)[i];
                ASSERT_NEAR ((switched.*side)[i], expected, 2.0e-5f) << name << ", fade sample " << k;
            }
        }

        // At the midpoint both weights are cos(pi/4) = sin(pi/4) = 0.7071.
        const auto mid = (size_t) fade / 2 + 1;
        EXPECT_NEAR (switched.left[mid], 0.70710678f * (outgoing.left[mid] + incoming.left[mid]), 2.0e-5f) << name;

        // From 60 ms on only the incoming channel is heard.
        for (size_t i = (size_t) fade + 1; i < input.size(); ++i)
            ASSERT_NEAR (switched.left[i], incoming.left[i], 2.0e-5f) << name << ", sample " << i;
    }
}

// Asking for the old channel again while a crossfade runs lets that crossfade finish; the return
// crossfade starts with the next chunk.
TEST (AmpEngine, AToggleDuringACrossfadeFinishesTheRunningOneFirst)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const auto input = pluckedNotes (rate, 0.5, 0.1f);

    auto steady = makeEngine (rate, block);
    auto toggled = makeEngine (rate, block);
    Stereo a { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    Stereo b = a;

    // Chunk 0 on Clean, chunk 1 asks for Heavy; from chunk 2 on the toggled engine asks for Clean.
    // The Heavy fade of 2880 samples ends with chunk 12 (samples 256 .. 3327).
    const int fadeEndChunk = 1 + (2880 + block - 1) / block - 1;
    for (int chunk = 0; chunk * block < (int) input.size(); ++chunk)
    {
        const auto start = (size_t) (chunk * block);
        const auto n = (int) std::min ((size_t) block, input.size() - start);
        steady->process (input.data() + start, a.left.data() + start, a.right.data() + start, n,
                         { chunk >= 1 ? Channel::heavy : Channel::clean });
        toggled->process (input.data() + start, b.left.data() + start, b.right.data() + start, n,
                          { chunk == 1 ? Channel::heavy : Channel::clean });

        if (chunk >= 1 && chunk < fadeEndChunk)
        {
            ASSERT_TRUE (toggled->isCrossfading()) << chunk;
        }
        else if (chunk == fadeEndChunk)
        {
            ASSERT_FALSE (toggled->isCrossfading());
            ASSERT_EQ (toggled->getCurrentChannel(), Channel::heavy);
        }
        else if (chunk == fadeEndChunk + 1)
        {
            ASSERT_TRUE (toggled->isCrossfading()) << "the return crossfade starts here";
        }
    }

    const auto fadeEnd = (size_t) ((fadeEndChunk + 1) * block);
    ASSERT_GT (input.size(), fadeEnd + block);
    for (size_t i = 0; i < fadeEnd; ++i)
        ASSERT_EQ (a.left[i], b.left[i]) << "sample " << i;
    EXPECT_GT (std::abs (rms (a.left.data() + fadeEnd, block) - rms (b.left.data() + fadeEnd, block)), 1.0e-4);

    // The return crossfade ends on Clean.
    EXPECT_FALSE (toggled->isCrossfading());
    EXPECT_EQ (toggled->getCurrentChannel(), Channel::clean);
}

// A call longer than the prepared block is cut into runs of at most that block.
TEST (AmpEngine, SevenHundredSamplesAtBlock256RunAs256And256And188)
{
    auto input = pluckedNotes (48000.0, 0.02, 0.2f);
    input.resize (700);
    ASSERT_EQ (input.size(), 700u);

    auto whole = makeEngine (48000.0, 256);
    const auto before = whole->blockCounter.load();
    const auto out = render (*whole, input, 0);
    EXPECT_EQ (whole->blockCounter.load() - before, 3);

    // outputRms describes the last run: samples 512 .. 699.
    double sum = 0.0;
    for (size_t i = 512; i < 700; ++i)
        sum += ((double) out.left[i] * out.left[i] + (double) out.right[i] * out.right[i]) * 0.5;
    EXPECT_NEAR (whole->outputRms.load(), std::sqrt (sum / 188.0), 1.0e-6);
    EXPECT_GT (whole->outputRms.load(), 0.0f);

    // And the result is that of three calls of 256, 256 and 188.
    auto split = makeEngine (48000.0, 256);
    Stereo parts { std::vector<float> (700), std::vector<float> (700) };
    for (const auto& [start, n] : { std::pair { 0, 256 }, std::pair { 256, 256 }, std::pair { 512, 188 } })
        split->process (input.data() + start, parts.left.data() + start, parts.right.data() + start, n,
                        { Channel::heavy });
    EXPECT_EQ (out.left, parts.left);
    EXPECT_EQ (out.right, parts.right);
}

TEST (AmpEngine, MinusSixtyDecibelsIsExactSilence)
{
    constexpr double rate = 48000.0;
    const auto input = pluckedNotes (rate, 3.0, 0.3f);

    // Right after prepare: silent from the first sample.
    {
        auto engine = makeEngine (rate, 256);
        const auto out = render (*engine, input, 256, AmpControls { Channel::clean, -60.0f, 0.0f, 0.0f });
        EXPECT_EQ (peakOf (out.left), 0.0f);
        EXPECT_EQ (peakOf (out.right), 0.0f);
        EXPECT_EQ (engine->outputRms.load(), 0.0f);
    }

    // Turned down while playing: a 20 ms glide that ends at exactly 0.
    {
        auto engine = makeEngine (rate, 240);
        const auto turnDownAt = (size_t) rate / 2;
        const auto out = render (*engine, input, 240, [&] (size_t start) {
            return AmpControls { Channel::heavy, start < turnDownAt ? 0.0f : -60.0f, 0.0f, 0.0f };
        });
        EXPECT_GT (peakOf (out.left, 0, turnDownAt), 0.05f);

        auto probe = makeEngine (rate, 240);
        render (*probe, std::vector<float> (turnDownAt), 0, AmpControls { Channel::heavy, 0.0f, 0.0f, 0.0f });
        render (*probe, std::vector<float> (960), 0, AmpControls { Channel::heavy, -60.0f, 0.0f, 0.0f });
        EXPECT_NEAR (probe->getOutputGain(), std::exp (-1.0f), 0.01f) << "one time constant after 20 ms";

        const auto silentFrom = turnDownAt + (size_t) (2.0 * rate);
        EXPECT_EQ (peakOf (out.left, silentFrom), 0.0f);
        EXPECT_EQ (peakOf (out.right, silentFrom), 0.0f);
        EXPECT_EQ (engine->outputRms.load(), 0.0f);
    }
}

TEST (AmpEngine, SoftClipperJoinsSmoothlyAndNeverPassesItsCeiling)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] { { 0.0f, 0.0f },     { 0.5f, 0.5f },   { 0.7f, 0.7f },     { -0.7f, -0.7f },
                         { 1.531f, 0.977f }, { 2.0f, 0.977f }, { 1.0e6f, 0.977f }, { -1.0e6f, -0.977f } };
    for (const auto& c : cases)
        EXPECT_NEAR (OutputStage::softClip (c.in), c.out, 1.0e-5f) << c.in;

    // Slope 1 where it leaves the linear part, slope 0 where it reaches the ceiling.
    const auto slope = [] (float x) {
        return (OutputStage::softClip (x + 1.0e-3f) - OutputStage::softClip (x)) / 1.0e-3f;
    };
    EXPECT_NEAR (slope (0.7f), 1.0f, 0.01f);
    EXPECT_NEAR (slope (1.531f - 1.0e-3f), 0.0f, 0.01f);

    float previous = 0.0f;
    for (float x = 0.0f; x < 3.0f; x += 1.0e-3f)
    {
        const auto y = OutputStage::softClip (x);
        ASSERT_GE (y, previous) << x;
        ASSERT_LE (y, 0.977f) << x;
        previous = y;
    }
}

// Full-scale input at full drive, treble and volume, on both channels and through a crossfade.
TEST (AmpEngine, FullScaleInputNeverExceedsTheClipperCeiling)
{
    for (const auto models : { Models::none, Models::embedded })
        for (const auto rate : { 44100.0, 48000.0 })
        {
            auto engine = makeEngine (rate, 256, models);
            auto input = noise ((int) rate, 1.0f);
            for (int i = 0; i < (int) rate / 2; ++i)
                input[(size_t) i] = (i / 100) % 2 == 0 ? 1.0f : -1.0f; // full-scale square
            const auto out = render (*engine, input, 256, [&] (size_t start) {
                return AmpControls { start < (size_t) rate / 3 ? Channel::heavy : Channel::clean, 12.0f, 1.0f, 1.0f };
            });
            EXPECT_GT (peakOf (out.left), 0.7f) << rate << ": the clipper is at work";
            EXPECT_LE (peakOf (out.left), 0.977f) << rate;
            EXPECT_LE (peakOf (out.right), 0.977f) << rate;
        }
}

TEST (AmpEngine, HeavyIsIdenticalOnBothSidesAndCleanIsStereo)
{
    const auto input = pluckedNotes (44100.0, 1.0, 0.3f);
    for (const auto channel : { Channel::heavy, Channel::clean })
    {
        auto engine = makeEngine (44100.0, 128, Models::fixture);
        const auto out = render (*engine, input, 100, AmpControls { channel, -3.0f, 0.3f, -0.4f });
        ASSERT_GT (rms (out.left.data(), (int) out.left.size()), 1.0e-3);
        if (channel == Channel::heavy)
            EXPECT_EQ (out.left, out.right);
        else
            EXPECT_NE (out.left, out.right);
    }
}

// NaN and infinite input samples are heard as silent samples and leave no trace: the output is
// exactly that of the same input with zeros in their place.
TEST (AmpEngine, NonFiniteInputNeverLatches)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        auto input = pluckedNotes (rate, 1.0, 0.3f);
        auto zeroed = input;
        const auto bad = nonFiniteValues();
        for (size_t i = 1000; i < input.size(); i += 7919)
            for (size_t k = 0; k < 64 && i + k < input.size(); ++k)
            {
                input[i + k] = bad[k % bad.size()];
                zeroed[i + k] = 0.0f;
            }

        for (const auto channel : { Channel::heavy, Channel::clean })
        {
            const auto heavy = channel == Channel::heavy;
            auto withBad = makeEngine (rate, 256, Models::fixture);
            auto withZeros = makeEngine (rate, 256, Models::fixture);
            const AmpControls settings { channel, 0.0f, 0.5f, 0.5f };
            const auto out = render (*withBad, input, 256, settings);
            const auto reference = render (*withZeros, zeroed, 256, settings);

            ASSERT_TRUE (allFinite (out.left) && allFinite (out.right)) << rate << " heavy " << heavy;
            EXPECT_GT (rms (out.left.data() + out.left.size() / 2, (int) out.left.size() / 2), 1.0e-3);
            EXPECT_EQ (out.left, reference.left) << rate << " heavy " << heavy;
            EXPECT_EQ (out.right, reference.right) << rate << " heavy " << heavy;
            EXPECT_TRUE (std::isfinite (withBad->outputRms.load()));
        }
    }
}

// A restored learned level posted to the mailbox takes effect at the next chunk.
TEST (AmpEngine, AppliesARestoredInputLevelAtTheNextChunk)
{
    auto engine = makeEngine (48000.0, 256);
    engine->inputLearner.pendingLearnedDb.store (-30.0f);
    render (*engine, std::vector<float> (256), 0);
    EXPECT_EQ (engine->inputLearner.getEstimateDb(), -29.75f);
    EXPECT_EQ (engine->inputLearner.learnedDb.load(), -29.75f);
    EXPECT_NEAR (engine->inputLearner.getGain(), dbToGain (17.75), 1.0e-4);
}

// The tone knob glides: the shelves are redesigned every 32 samples until the tone is within 1e-4
// of its target, after which it sits exactly on it.
TEST (AmpEngine, ToneGlidesToItsTargetAndStops)
{
    auto engine = makeEngine (48000.0, 64);
    const auto quiet = std::vector<float> (64, 0.0f);
    render (*engine, quiet, 0, AmpControls { Channel::heavy, 0.0f, 0.0f, -1.0f });
    EXPECT_EQ (engine->getToneCurrent(), -1.0f);

    int samples = 0;
    float previous = -1.0f;
    while (engine->getToneCurrent() != 1.0f && samples < 48000)
    {
        render (*engine, quiet, 0, AmpControls { Channel::heavy, 0.0f, 0.0f, 1.0f });
        samples += 64;
        ASSERT_GT (engine->getToneCurrent(), previous);
        previous = engine->getToneCurrent();
    }
    // 40 ms time constant: 2 / 1e-4 takes about ln(20000) = 9.9 time constants, ~400 ms.
    EXPECT_GT (samples, (int) (0.3 * 48000));
    EXPECT_LT (samples, (int) (0.5 * 48000));
}

// The whole signal path allocates nothing on the audio thread: steady play, a crossfade, a toggle
// during it, gliding knobs, a restored level, a long call and non-finite input.
TEST (AmpEngine, ProcessNeverAllocates)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        auto engine = makeEngine (rate, 256, Models::fixture);
        auto input = pluckedNotes (rate, 1.0, 0.3f);
        input[500] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> left (input.size()), right (input.size());

        long allocations = -1;
        {
            AllocationCounter counter;
            size_t start = 0;
            int call = 0;
            while (start < input.size())
            {
                const auto n = (int) std::min ((size_t) (call % 5 == 4 ? 2048 : 256), input.size() - start);
                if (call == 20)
                    engine->restoreLearnedInputDb (-24.0f);
                const auto channel = call < 10 || call == 12 || call > 30 ? Channel::heavy : Channel::clean;
                const AmpControls controls { channel, call < 25 ? 0.0f : -60.0f, call < 15 ? -0.5f : 0.8f,
                                             call < 8 ? -1.0f : 1.0f };
                engine->process (input.data() + start, left.data() + start, right.data() + start, n, controls);
                start += (size_t) n;
                ++call;
            }
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0) << rate;
        EXPECT_GT (rms (left.data(), (int) left.size()), 1.0e-3) << rate;
    }
}
