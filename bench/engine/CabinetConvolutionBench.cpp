/*
 * Times one 7200-tap decaying noise response against one fixed block of noise, first in
 * kerpow::PartitionedConvolution across host blocks and partition sizes, then in JUCE's
 * dsp::Convolution across the same host blocks. Both benchmarks build the response from
 * cabinetResponse, process one host block per iteration and report the cost per sample through
 * reportPerSample.
 */
#include "bench/engine/PerSample.h"
#include "engine/PartitionedConvolution.h"
#include "tests/engine/TestSignals.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// A 7200-tap cabinet at 48 kHz, one channel, in host blocks of 16 to 256 samples: the partitioned
// convolution against JUCE's convolution, loaded as the channels' cabinet used it:
// one channel, no trimming, no normalising, prepared for the host block.
namespace
{
constexpr double rate = 48000.0;
constexpr int taps = 7200;

std::vector<float> cabinetResponse()
{
    auto response = kerpow::test::noise (taps, 1.0f, 99u);
    // The exponential envelope gives a cabinet-like decay: tap 0 keeps weight 1, tap 3600 about
    // e^-3 ≈ 0.05, the last tap about e^-6 ≈ 0.0025.
    for (int i = 0; i < taps; ++i)
        response[(size_t) i] *= (float) std::exp (-6.0 * i / taps);
    return response;
}

} // namespace

// Arguments: host block, partition (0: the one chosen for the response's length).
static void PartitionedCabinet (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    const auto response = cabinetResponse();
    kerpow::PartitionedConvolution convolution;
    // A partition argument of 0 leaves the choice to the convolution, going by the response's
    // length.
    convolution.prepare (block, (int) state.range (1));
    convolution.loadImpulse (response.data(), taps);
    auto signal = kerpow::test::noise (block, 0.5f);
    std::vector<float> output ((size_t) block);

    for (auto _ : state)
    {
        convolution.process (signal.data(), output.data(), block);
        benchmark::DoNotOptimize (output.data());
    }
    // Set from getPartitionSize after the loop, so the 0 runs are labelled with the partition
    // actually chosen.
    state.SetLabel ("partition " + std::to_string (convolution.getPartitionSize()));
    kerpow::bench::reportPerSample (state, block);
}
// Four host blocks times three partition settings make twelve runs.
BENCHMARK (PartitionedCabinet)->ArgsProduct ({ { 16, 64, 128, 256 }, { 0, 64, 256 } })->Unit (benchmark::kMicrosecond);

static void JuceCabinet (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    const auto response = cabinetResponse();
    juce::AudioBuffer<float> impulse (1, taps);
    impulse.copyFrom (0, 0, response.data(), taps);
    using juce::dsp::Convolution;
    Convolution convolution;
    convolution.loadImpulseResponse (std::move (impulse), rate, Convolution::Stereo::no, Convolution::Trim::no,
                                     Convolution::Normalise::no);
    convolution.prepare ({ rate, (juce::uint32) block, 1 });

    const auto signal = kerpow::test::noise (block, 0.5f);
    juce::AudioBuffer<float> buffer (1, block);
    for (auto _ : state)
    {
        // The buffer is refilled every iteration because processing replaces it in place;
        // otherwise each pass would convolve the previous output.
        buffer.copyFrom (0, 0, signal.data(), block);
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    kerpow::bench::reportPerSample (state, block);
}
// The same host blocks as the partitioned runs, with no partition argument, since JUCE picks its
// own.
BENCHMARK (JuceCabinet)->Arg (16)->Arg (64)->Arg (128)->Arg (256)->Unit (benchmark::kMicrosecond);
