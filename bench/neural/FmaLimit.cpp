/*
 * Measures the active kernel level's multiply-accumulate limit once per process, timing its limit
 * loop in processor time and keeping the fastest of several tries, so the benchmarks can state
 * their speed as a share of it.
 */
#include "bench/neural/FmaLimit.h"

#include "neural/dispatch/Dispatch.h"

#include <algorithm>
#include <ctime>

namespace kerpow::bench
{

namespace
{
constexpr int stepsPerCall = 4096;
}

double fmaLimitMacsPerCall()
{
    // At the plain x86-64 level, 12 chains of four floats make 48 per step, so a call of 4096
    // steps does 196608.
    return static_cast<double> (stepsPerCall) * neural::dispatch::kernels().fmaLimitMacsPerStep;
}

float runFmaLimit()
{
    return neural::dispatch::kernels().fmaLimit (stepsPerCall);
}

double fmaLimitPsPerMac()
{
    static const double limit = [] {
        // Processor time, as the benchmarks' own figures are, so time spent descheduled on a
        // shared machine counts in neither.
        constexpr int tries = 5, callsPerTry = 2000;
        // Feeding every result into a volatile keeps each call live, so the timed loop cannot be
        // dropped.
        volatile float sink = 0.0f;
        double best = 1.0e300;
        for (int t = 0; t < tries; ++t)
        {
            const std::clock_t start = std::clock();
            for (int c = 0; c < callsPerTry; ++c)
                sink = sink + runFmaLimit();
            const double seconds = static_cast<double> (std::clock() - start) / CLOCKS_PER_SEC;
            best = std::min (best, seconds * 1.0e12 / (callsPerTry * fmaLimitMacsPerCall()));
        }
        return best;
    }();
    return limit;
}

} // namespace kerpow::bench
