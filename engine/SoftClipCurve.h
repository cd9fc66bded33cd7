#pragma once

namespace kerpow
{

/** The engine's saturation curve, s (27 + s^2) / (27 + 9 s^2): a rational stand-in for tanh with
    slope 1 at 0 that reaches 1 with slope 0 at s = 3; callers keep s within -3..+3. */
inline float softClipCurve (float s) noexcept
{
    return s * (27.0f + s * s) / (27.0f + 9.0f * s * s);
}

} // namespace kerpow
