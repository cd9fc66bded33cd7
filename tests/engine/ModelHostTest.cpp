/*
 * Tests how ModelHost runs a neural model at 48 kHz when the device runs at another rate. At 48
 * kHz, and at 48000.4 and 47999.6 Hz, samples pass straight through with no latency. At other
 * rates the host resamples to 48 kHz, runs the model in runs no longer than getModelBlockSize,
 * resamples back and reports the delay this adds as latency. RecordingModel acts as a model with
 * one sample of memory that records its call sizes, its frame count and any non-finite input. run
 * drives a host in fixed blocks over a copy of a signal.
 */
#include "engine/ModelHost.h"
#include "engine/Biquad.h"
#include "tests/engine/TestSignals.h"
#include "tests/engine/TinyWaveNet.h"

#include <gtest/gtest.h>

#include <memory>

using kerpow::ModelHost;
using namespace kerpow::test;

namespace
{
// A model with one sample of memory (y = x + 0.5 y[-1]), so anything that reached its state
// would stay there, and a record of what it was handed.
class RecordingModel final : public neural::DSP
{
public:
    // One input and one output channel. The -1.0 rate is what the test of a model stating no rate
    // relies on, and the host then reports 48 kHz for it.
    RecordingModel() : DSP (1, 1, -1.0) {}

    void process (const float* const* input, float* const* output, int numFrames) noexcept override
    {
        // largestCall lets the tests check that the host never hands over more frames than the
        // model block it sized.
        largestCall = std::max (largestCall, numFrames);
        frames += numFrames;
        for (int i = 0; i < numFrames; ++i)
        {
            // Recorded before the sample enters the feedback, so any non-finite input is caught.
            sawNonFinite = sawNonFinite || ! std::isfinite (input[0][i]);
            // Feedback with coefficient 0.5: an impulse of 1 gives 1, 0.5, 0.25 and so on, so one
            // bad sample would leave a trace in every later output.
            previous = input[0][i] + 0.5f * previous;
            output[0][i] = previous;
        }
    }

    int largestCall = 0;
    long frames = 0;
    bool sawNonFinite = false;
    float previous = 0.0f;
};

// Processes a copy in place, block by block, with the last block holding the remainder. For
// example, 3000 samples in blocks of 512 give five full blocks and one of 440.
std::vector<float> run (ModelHost& host, std::vector<float> signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        host.process (signal.data() + start, (int) std::min ((size_t) blockSize, signal.size() - start));
    return signal;
}

// Noise low-passed well below both Nyquist rates, so resampling keeps it intact.
std::vector<float> bandLimitedNoise (int numSamples, double sampleRate)
{
    auto signal = noise (numSamples, 0.5f, 4242u);
    // Three passes of a second-order 4 kHz low-pass give a steep roll-off far below 22.05 kHz, the
    // lowest Nyquist frequency among the tested rates.
    for (int pass = 0; pass < 3; ++pass)
    {
        // A new filter on each pass, so each pass starts from zero state.
        kerpow::Biquad lowPass;
        lowPass.setLowPass (sampleRate, 4000.0, 0.7071);
        for (auto& x : signal)
            x = (float) lowPass.processSample (x);
    }
    return signal;
}

// Device rates other than 48 kHz, at which the host resamples.
const std::vector<double> resampledRates { 44100.0, 88200.0, 96000.0 };
} // namespace

TEST (ModelHost, AtFortyEightKilohertzNothingIsResampledOrDelayed)
{
    for (const auto rate : { 48000.0, 48000.4, 47999.6 })
    {
        ModelHost bare;
        bare.prepare (rate, 512);
        EXPECT_FALSE (bare.isResampling()) << rate;
        EXPECT_EQ (bare.latency, 0) << rate;
        // ceil(512 / ratio) + 16: just below 48 kHz the ratio is below 1 and the block one larger.
        EXPECT_EQ (bare.getModelBlockSize(), rate < 48000.0 ? 529 : 528) << rate;

        // Without a model the host must return the input bit for bit, with no delay.
        const auto input = noise (3000, 0.7f);
        EXPECT_EQ (run (bare, input, 512), input) << rate;

        // A model sees every sample once, in order, in runs of at most the model block.
        ModelHost host;
        auto model = std::make_unique<RecordingModel>();
        auto* recorder = model.get();
        host.setModel (std::move (model));
        host.prepare (rate, 512);
        // The reference model runs over the whole input in one call. The host's blocked output
        // must equal it exactly, so splitting the input into runs must not skip, repeat or reorder
        // any sample.
        RecordingModel reference;
        std::vector<float> expected (input.size());
        const float* in[] = { input.data() };
        float* out[] = { expected.data() };
        reference.process (in, out, (int) input.size());

        EXPECT_EQ (run (host, input, 1000), expected) << rate;
        EXPECT_EQ (recorder->frames, (long) input.size());
        EXPECT_LE (recorder->largestCall, host.getModelBlockSize());
    }
}

TEST (ModelHost, ResamplingSizesFollowTheDeviceRate)
{
    struct Case
    {
        double rate;
        int maxBlock, modelBlock;
    };
    // Worked: 512 / (44100 / 48000) = 557.3, ceil 558, +16 = 574. 512 / 1.8375 = 278.6, ceil 279,
    // +16 = 295. 512 / 2 = 256, +16 = 272. For a maximum of 3, it is first raised to 16: ceil(16 /
    // 0.91875) = 18, +16 = 34.
    const std::vector<Case> cases {
        { 44100.0, 512, 574 }, // ceil(512 / 0.91875) + 16
        { 88200.0, 512, 295 },
        { 96000.0, 512, 272 },
        { 44100.0, 3, 34 }, // the block is at least 16
    };
    ASSERT_EQ (cases.size(), 4u);

    for (const auto& c : cases)
    {
        ModelHost host;
        host.prepare (c.rate, c.maxBlock);
        EXPECT_TRUE (host.isResampling()) << c.rate;
        EXPECT_DOUBLE_EQ (host.getRatio(), c.rate / 48000.0);
        EXPECT_EQ (host.getModelBlockSize(), c.modelBlock) << c.rate << " / " << c.maxBlock;
        EXPECT_EQ (host.getOutputFill(), 8) << "primed with silence after prepare";
    }
}

TEST (ModelHost, TheMeasuredLatencyIsPositiveRepeatableAndIsTheRealDelay)
{
    // Whole multiples of 48 kHz of 3 and more, where the converter can step over a lone impulse,
    // and 176.4 kHz, where the impulse's peak sat two samples late.
    auto rates = resampledRates;
    rates.insert (rates.end(), { 144000.0, 176400.0, 192000.0, 384000.0 });
    for (const auto rate : rates)
    {
        ModelHost host;
        host.prepare (rate, 512);
        const auto latency = host.latency;
        EXPECT_GT (latency, 0) << rate;
        // Writes each rate's latency into the test report, so the value can be read even when the
        // test passes.
        RecordProperty ("latency_at_" + std::to_string ((int) rate), latency);

        // Preparing again, and preparing a second host, must give the same value, so the latency
        // depends only on the preparation and not on earlier state.
        host.prepare (rate, 512);
        EXPECT_EQ (host.latency, latency) << rate << ": same on every prepare";
        ModelHost other;
        other.prepare (rate, 512);
        EXPECT_EQ (other.latency, latency) << rate << ": same for every host";

        // The resampled-and-back signal lines up best with the input at exactly that delay.
        const auto input = bandLimitedNoise (16384, rate);
        for (const auto blockSize : { 512, 100 })
        {
            // Each block size starts from a reset host, so both runs are compared from the same
            // starting state.
            host.reset();
            const auto output = run (host, input, blockSize);
            ASSERT_EQ (output.size(), input.size());

            auto bestLag = -1;
            auto bestError = 1.0e30;
            // Tries lags 0 to 199 and keeps the one with the least squared error, ignoring the
            // first 1024 input samples. Only a strictly smaller error replaces the current best,
            // so on a tie the earlier lag wins.
            for (int lag = 0; lag < 200; ++lag)
            {
                double error = 0.0;
                for (size_t i = 1024; i + (size_t) lag < output.size(); ++i)
                    error += std::pow ((double) output[i + (size_t) lag] - input[i], 2.0);
                if (error < bestError)
                {
                    bestError = error;
                    bestLag = lag;
                }
            }
            EXPECT_EQ (bestLag, latency) << rate << " Hz in blocks of " << blockSize;
            // RMS error per compared sample, relative to the input's RMS. Below -20 dB means the
            // aligned output is within 10 % of the input in amplitude.
            const auto residualDb = gainToDb (std::sqrt (bestError / (double) (input.size() - 1024 - (size_t) bestLag))
                                              / rms (input.data() + 1024, (int) input.size() - 1024));
            EXPECT_LT (residualDb, -20.0) << rate << " Hz in blocks of " << blockSize;
        }
    }
}

TEST (ModelHost, AModelStatingNoRateRunsAtFortyEightKilohertz)
{
    for (const auto rate : resampledRates)
    {
        ModelHost host;
        auto model = std::make_unique<RecordingModel>();
        auto* recorder = model.get();
        host.setModel (std::move (model));
        host.prepare (rate, 512);

        EXPECT_EQ (host.getModel()->getSampleRate(), 48000.0);
        EXPECT_EQ (host.getModel()->getMaxBlockSize(), host.getModelBlockSize());

        // One second at the device rate is one second (48000 frames) for the model.
        run (host, noise ((int) rate, 0.5f), 512);
        // One second of device samples must become about 48000 model frames, with 64 frames of
        // slack.
        EXPECT_NEAR ((double) recorder->frames, 48000.0, 64.0) << rate;
        EXPECT_LE (recorder->largestCall, host.getModelBlockSize()) << rate;
    }
}

TEST (ModelHost, ResetRestartsThePathExactly)
{
    ModelHost host;
    host.prepare (44100.0, 256);
    const auto input = bandLimitedNoise (5000, 44100.0);

    const auto first = run (host, input, 256);
    // Processing moves the fill away from its primed 8, so the check after reset shows that reset
    // restored it.
    EXPECT_NE (host.getOutputFill(), 8);
    host.reset();
    EXPECT_EQ (host.getOutputFill(), 8);
    // Exact equality: after reset, the same input must give bit-identical output.
    EXPECT_EQ (run (host, input, 256), first);
}

TEST (ModelHost, LoadKeepsTheTextOfAModelAndForgetsAFailedOne)
{
    const auto text = tinyWaveNetText();

    ModelHost host;
    EXPECT_TRUE (host.load (text.data(), text.size()));
    EXPECT_TRUE (host.hasModel());
    EXPECT_EQ (host.getModelText(), text);
    EXPECT_EQ (host.getLoadError(), "");

    host.prepare (44100.0, 512);
    EXPECT_EQ (host.getModel()->getSampleRate(), 48000.0);
    const auto output = run (host, sine (440.0, 44100.0, 4410, 0.3f), 512);
    EXPECT_TRUE (allFinite (output));
    EXPECT_GT (rms (output.data(), (int) output.size()), 0.0);

    // A WaveNet text cut off inside its config object, so the JSON itself fails to parse.
    const std::string broken = R"({"version": "0.5.0", "architecture": "WaveNet", "config": {)";
    // Valid JSON that names the LSTM architecture; the error message must mention it.
    const std::string unknown = R"({"version": "0.5.0", "architecture": "LSTM", "config": {}, "weights": []})";
    struct Failure
    {
        std::string text, reasonMentions;
    };
    // Each failure follows a successful load, so these checks also show that the earlier model and
    // its text are dropped.
    for (const auto& bad : { Failure { broken, "parse" }, Failure { unknown, "LSTM" } })
    {
        EXPECT_FALSE (host.load (bad.text.data(), bad.text.size())) << bad.text;
        EXPECT_FALSE (host.hasModel());
        EXPECT_TRUE (host.getModelText().empty());
        EXPECT_NE (host.getLoadError().find (bad.reasonMentions), std::string::npos) << host.getLoadError();
    }
    // A null pointer with a nonzero size also fails and leaves an error message.
    EXPECT_FALSE (host.load (nullptr, 100));
    EXPECT_FALSE (host.getLoadError().empty());

    // Without a model the host still passes sound.
    host.prepare (48000.0, 512);
    const auto input = noise (1000, 0.5f);
    EXPECT_EQ (run (host, input, 512), input);
}

TEST (ModelHost, NonFiniteInputNeverReachesTheModel)
{
    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto bad : nonFiniteValues())
        {
            auto input = bandLimitedNoise (6000, rate);
            auto zeroed = input;
            // One non-finite sample in the middle of the signal; the other copy holds 0 at the
            // same place.
            input[1234] = bad;
            zeroed[1234] = 0.0f;

            std::vector<std::vector<float>> outputs;
            std::vector<bool> sawNonFinite;
            for (const auto* signal : { &input, &zeroed })
            {
                ModelHost host;
                auto model = std::make_unique<RecordingModel>();
                auto* recorder = model.get();
                host.setModel (std::move (model));
                host.prepare (rate, 256);
                outputs.push_back (run (host, *signal, 256));
                sawNonFinite.push_back (recorder->sawNonFinite);
            }

            EXPECT_FALSE (sawNonFinite[0]) << rate;
            EXPECT_TRUE (allFinite (outputs[0])) << rate;
            // Exact equality with the zeroed run: the host must treat the bad sample as 0 before
            // any stateful stage sees it.
            EXPECT_EQ (outputs[0], outputs[1]) << rate;
        }
    }
}

// A host may reset or run a plug-in before preparing it; the model, never sized for a block
// then, is not touched, and the output is silence.
TEST (ModelHost, BeforePrepareItLeavesTheModelAloneAndPlaysSilence)
{
    const auto text = tinyWaveNetText();
    ModelHost host;
    ASSERT_TRUE (host.load (text.data(), text.size()));

    // reset, settleModel and process are called on a host that has a model loaded but was never
    // prepared.
    host.reset();
    host.settleModel();
    std::vector<float> samples (300, 0.5f);
    host.process (samples.data(), (int) samples.size());
    // An input of 0.5 comes back as all zeros, so the host neither passed the input through nor
    // ran the model.
    EXPECT_EQ (samples, std::vector<float> (300, 0.0f));
}
