/*
 * Three in-place steps that move a value towards a target each frame: an exact critically damped
 * spring, a sub-stepped damped spring, and a plain proportional approach.
 */
#include "editor/SpringMotion.h"

#include <algorithm>
#include <cmath>

namespace kerpow::ui
{

void criticalStep (float& x, float& v, float target, float omega, float dt) noexcept
{
    const auto d = x - target;
    const auto e = std::exp (-omega * dt);
    const auto k = d * omega + v;
    x = (k * dt + d) * e + target;
    v = (v - k * omega * dt) * e;
}

void springStep (float& x, float& v, float target, float omega, float zeta, float dt) noexcept
{
    constexpr float maxStep = 1.0f / 240.0f;
    auto remaining = dt;
    while (remaining > 0.0f)
    {
        // A 1/60 s frame runs as four steps of 1/240 s, and the velocity is updated before the
        // position.
        const auto h = std::min (remaining, maxStep);
        v += (-omega * omega * (x - target) - 2.0f * zeta * omega * v) * h;
        x += v * h;
        remaining -= h;
    }
}

void approach (float& x, float target, float rate, float dt) noexcept
{
    // The factor is clamped at 1, so a long frame lands on the target instead of passing it.
    x += (target - x) * std::min (rate * dt, 1.0f);
}

} // namespace kerpow::ui
