/*
 * Builds an A2 fast model and a general WaveNet from one JSON configuration and one weight vector,
 * then times them side by side with std::clock, summing their two processor times separately over
 * all iterations. The counters at the end turn those sums into nanoseconds per sample, a speed-up,
 * picoseconds per multiply-accumulate and a share of the limit from fmaLimitPsPerMac. Widths 3 and
 * 8 are each run at blocks of 64 and 512.
 */
#include "bench/neural/FmaLimit.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/a2_fast/A2FastModel.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

// The A2 fast model against the general WaveNet built from the same configuration and weights.
// Both run in the same benchmark, alternating in runs of a few blocks, so that the reported
// speed-up (general time / fast time) comes from one run on one machine state. Times are
// processor time, like the limit's they are compared with.

namespace
{
using neural::wavenet::a2_fast::A2FastModel;
using nlohmann::json;

// The layer array takes its kernel sizes, dilations, layer count and head taps from the a2_fast
// constants, so the general parser builds a network of the same shape as the fast model it is
// compared with.
json a2Config (int width)
{
    using namespace neural::wavenet::a2_fast;
    const json leaky { { "type", "LeakyReLU" }, { "negative_slope", 0.01 } };
    const json layer {
        { "input_size", 1 },
        { "condition_size", 1 },
        { "channels", width },
        { "bottleneck", width },
        { "kernel_sizes", kernelSizes },
        { "dilations", dilations },
        { "activation", std::vector<json> (numLayers, leaky) },
        { "layer1x1", { { "active", true }, { "groups", 1 } } },
        { "head", { { "out_channels", 1 }, { "kernel_size", headTaps }, { "bias", true } } },
    };
    return { { "layers", { layer } }, { "head", nullptr }, { "head_scale", 0.02 } };
}

// The count is what both models are given: width weights first, then for each layer width * width
// * k taps, 3 * width more and a width-by-width 1x1, then 16 * width + 2 at the end.
std::vector<float> randomWeights (int width)
{
    int count = width;
    for (const int k : neural::wavenet::a2_fast::kernelSizes)
        count += width * width * k + 3 * width + width * width;
    count += 16 * width + 2;

    // Seeding with the width gives the same weights on every run for a given width.
    std::mt19937 generator (static_cast<unsigned> (width));
    std::uniform_real_distribution<float> uniform (-0.1f, 0.1f);
    std::vector<float> weights (static_cast<size_t> (count));
    for (auto& weight : weights)
        weight = uniform (generator);
    return weights;
}

// Multiply-accumulates per sample: every layer's taps, mixin and 1x1, the rechannel and the head.
double macsPerSample (int width)
{
    // Starts with the rechannel (width) and the head (headTaps per channel); each layer adds its
    // k-tap convolution, a mixin of width and its width-by-width 1x1.
    double macs = width + neural::wavenet::a2_fast::headTaps * width;
    for (const int k : neural::wavenet::a2_fast::kernelSizes)
        macs += k * width * width + width + width * width;
    return macs;
}

std::unique_ptr<neural::DSP> fastModel (int width, const std::vector<float>& weights)
{
    // Any width other than 3 gets the eight-channel model; the benchmark passes only 3 and 8.
    if (width == 3)
        return std::make_unique<A2FastModel<3>> (weights, 48000.0);
    return std::make_unique<A2FastModel<8>> (weights, 48000.0);
}

void fastAgainstGeneral (benchmark::State& state)
{
    const int width = static_cast<int> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    const auto weights = randomWeights (width);

    auto fast = fastModel (width, weights);
    auto general = neural::wavenet::parseWaveNetConfig (a2Config (width), 48000.0)->create (weights, 48000.0);
    fast->reset (48000.0, block);
    general->reset (48000.0, block);

    std::vector<float> input (static_cast<size_t> (block));
    // Both models process this same fixed block each time, so neither sees easier data than the
    // other.
    for (size_t t = 0; t < input.size(); ++t)
        input[t] = 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (t)));
    std::vector<float> output (input.size());
    const float* in[] = { input.data() };
    float* out[] = { output.data() };

    // Eight blocks per run lengthen each interval between clock readings.
    constexpr int blocksPerRun = 8;
    std::clock_t fastTime = 0, generalTime = 0;
    for (auto _ : state)
    {
        const std::clock_t start = std::clock();
        for (int i = 0; i < blocksPerRun; ++i)
            fast->process (in, out, block);
        benchmark::DoNotOptimize (output.data());
        const std::clock_t middle = std::clock();
        for (int i = 0; i < blocksPerRun; ++i)
            general->process (in, out, block);
        benchmark::DoNotOptimize (output.data());
        const std::clock_t end = std::clock();
        // Both models write into the same output buffer; only their times are kept apart.
        fastTime += middle - start;
        generalTime += end - middle;
    }

    const double samples = static_cast<double> (state.iterations()) * blocksPerRun * block;
    const auto nanoseconds = [] (std::clock_t time) { return static_cast<double> (time) * 1.0e9 / CLOCKS_PER_SEC; };
    const double fastPsPerMac = nanoseconds (fastTime) * 1.0e3 / (samples * macsPerSample (width));
    state.counters["fast_ns_per_sample"] = nanoseconds (fastTime) / samples;
    state.counters["general_ns_per_sample"] = nanoseconds (generalTime) / samples;
    state.counters["speedup"] = nanoseconds (generalTime) / nanoseconds (fastTime);
    state.counters["fast_ps_per_MAC"] = fastPsPerMac;
    // The limit's picoseconds per multiply-accumulate over the fast model's: a 50 ps limit against
    // 100 ps measured gives 50 percent.
    state.counters["fast_pct_of_limit"] = 100.0 * kerpow::bench::fmaLimitPsPerMac() / fastPsPerMac;
}
} // namespace

BENCHMARK (fastAgainstGeneral)
    ->ArgNames ({ "width", "block" })
    ->ArgsProduct ({ { 3, 8 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);
