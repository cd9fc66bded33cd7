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

    /** The factor by which what is left of a step shrinks at each of `rate` updates a second,
        for the same time constant: e^(-1 / (rate x seconds)). For glides written as
        target + (current - target) x factor, such as a detector with separate attack and
        release. */
    static float retentionFor (double rate, double seconds) noexcept
    {
        return static_cast<float> (std::exp (-1.0 / (rate * seconds)));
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
