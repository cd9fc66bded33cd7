#pragma once

#include <cmath>

namespace kerpow
{

/**
 * A one-pole glide towards a target: current += (target - current) x coefficient at every step.
 * All members are plain values; nothing allocates.
 */
struct OnePoleSmoother
{
    float current = 1.0f, target = 1.0f, coefficient = 1.0f;

    /** The coefficient with which a glide updated `rate` times a second covers 1 - 1/e of a step
        in `seconds`. */
    static float coefficientFor (double rate, double seconds) noexcept
    {
        return static_cast<float> (1.0 - std::exp (-1.0 / (rate * seconds)));
    }

    /** Advances one step and returns the new current value. */
    float next() noexcept
    {
        current += (target - current) * coefficient;
        return current;
    }

    void snapToTarget() noexcept { current = target; }
};

} // namespace kerpow
