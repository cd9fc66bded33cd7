// The embedded amp models' shape (2 layer arrays of 10 layers, 16 and 8 channels, kernel 3,
// dilations 1 to 512, Tanh, 13,802 weights) with random weights, block by block on one core, beside
// the core's multiply-accumulate limit at the same level.

#include "bench/neural/FmaLimit.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"

#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

namespace
{
// Multiply-accumulates per sample of the matrix products: a convolution of k taps from i to o
// channels costs k * i * o per frame.
constexpr double macsPerLayer (int channels, int kernel)
{
    return kernel * channels * channels + channels + channels * channels;
}
constexpr double macsPerSample = 1 * 16 + 10 * macsPerLayer (16, 3) + 16 * 8 // array 0: rechannel, layers, head
                               + 16 * 8 + 10 * macsPerLayer (8, 3) + 8 * 1;  // array 1
static_assert (macsPerSample == 13320.0);

void embeddedShape (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    if (! neural::wavenet::ensureWaveNetParserRegistered())
        throw std::runtime_error ("no WaveNet parser");
    const auto model = neural::loadModel (
        kerpow::test::waveNetModelFile (kerpow::test::embeddedShapeConfig(), kerpow::test::embeddedShapeWeights (1)));
    model->reset (48000.0, block);

    // A second of signal, cycled so the inputs are not all alike.
    const auto signal = kerpow::test::testSignal (48000, 3);
    std::vector<float> output (static_cast<size_t> (block));
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + static_cast<size_t> (block) > signal.size())
            position = 0;
        const float* in[] = { signal.data() + position };
        float* out[] = { output.data() };
        model->process (in, out, block);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
        position += static_cast<size_t> (block);
    }

    const double samples = static_cast<double> (state.iterations()) * block;
    using benchmark::Counter;
    state.counters["ns_per_sample"] = Counter (samples * 1e-9, Counter::kIsRate | Counter::kInvert);
    state.counters["realtime_x"] = Counter (samples / 48000.0, Counter::kIsRate);
    state.counters["GFLOPs"] = Counter (samples * 2.0 * macsPerSample * 1e-9, Counter::kIsRate);
    state.counters["ps_per_MAC"] = Counter (samples * macsPerSample * 1e-12, Counter::kIsRate | Counter::kInvert);
    state.counters["MACs_per_sample"] = macsPerSample;
    // The time the limit loop would take for the same multiply-accumulates, as a share of the time taken.
    state.counters["pct_of_limit"] = Counter (
        samples * macsPerSample * kerpow::bench::fmaLimitPsPerMac() * 1e-12 * 100.0, Counter::kIsRate);
    state.counters["limit_ps_per_MAC"] = kerpow::bench::fmaLimitPsPerMac();
}

// The limit itself: independent multiply-add chains at the active level, nothing loaded or stored.
void fmaLimit (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (kerpow::bench::runFmaLimit());
    const double macs = static_cast<double> (state.iterations()) * kerpow::bench::fmaLimitMacsPerCall();
    using benchmark::Counter;
    state.counters["GFLOPs"] = Counter (macs * 2.0 * 1e-9, Counter::kIsRate);
    state.counters["ps_per_MAC"] = Counter (macs * 1e-12, Counter::kIsRate | Counter::kInvert);
}
BENCHMARK (fmaLimit)->Unit (benchmark::kMicrosecond);

// Block sizes a host may use; bench/neural/plot_block_sizes.py draws the cost against them.
BENCHMARK (embeddedShape)
    ->Arg (1)
    ->Arg (8)
    ->Arg (16)
    ->Arg (32)
    ->Arg (64)
    ->Arg (128)
    ->Arg (256)
    ->Arg (512)
    ->Arg (1024)
    ->Unit (benchmark::kMicrosecond);

} // namespace
