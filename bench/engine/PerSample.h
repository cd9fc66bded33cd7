#pragma once

#include <benchmark/benchmark.h>

namespace kerpow::bench
{
/** Reports seconds per host sample for a benchmark that processes `block` samples an iteration
    (printed with an SI prefix, n for nanoseconds). */
inline void reportPerSample (benchmark::State& state, int block)
{
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace kerpow::bench
