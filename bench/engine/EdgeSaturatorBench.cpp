#include "bench/engine/PerSample.h"
#include "engine/EdgeSaturator.h"
#include "tests/engine/Plucks.h"

#include <benchmark/benchmark.h>

#include <vector>

// The Clean edge path's band-limited saturation over blocks of 64 samples of a plucked note driven
// well into the curve, as the channel runs it sample by sample.
static void EdgeSaturatorProcess (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    kerpow::EdgeSaturator saturator;
    saturator.prepare (rate);
    auto notes = kerpow::test::renderPlucks ({ { 330.0, 0.0, 0.6, 1.0, 2u } }, rate, (int) rate, 1.0e-4);
    for (auto& x : notes)
        x *= 16.0f;

    size_t position = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < block; ++i)
            sum += saturator.process (notes[(position + (size_t) i) % notes.size()]);
        position = (position + block) % notes.size();
        benchmark::DoNotOptimize (sum);
    }
    kerpow::bench::reportPerSample (state, block);
}
BENCHMARK (EdgeSaturatorProcess)->Unit (benchmark::kMicrosecond);
