#include "engine/OutputStage.h"

#include "engine/Controls.h"
#include "engine/Levels.h"
#include "engine/SoftClipCurve.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr float ceiling = 0.977f; // soft clipper output limit

float volumeGain (float volumeDb) noexcept
{
    return volumeDb <= silentVolumeDb ? 0.0f : gainForDb (volumeDb);
}
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    gain.coefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.020);
}

void OutputStage::reset (float volumeDb) noexcept
{
    gain.current = volumeGain (volumeDb);
}

float OutputStage::process (float* left, float* right, int n, float volumeDb) noexcept
{
    gain.target = volumeGain (volumeDb);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        gain.next();
        // Without fused multiply-add the step flushes to zero near the bottom of the float
        // range and the glide would stall at about 1e-35 instead of reaching silence.
        if (std::abs (gain.target - gain.current) < 1.0e-9f)
            gain.snapToTarget();
        const auto l = softClip (gain.current * left[i]);
        const auto r = softClip (gain.current * right[i]);
        left[i] = l;
        right[i] = r;
        sum += ((double) l * l + (double) r * r) * 0.5;
    }
    return (float) std::sqrt (sum / std::max (1, n));
}

float OutputStage::softClip (float v) noexcept
{
    const auto magnitude = std::abs (v);
    if (magnitude <= 0.7f)
        return v;

    const auto t = std::min ((magnitude - 0.7f) / 0.277f, 3.0f);
    const auto y = softClipCurve (t);
    // y never exceeds 1 in exact arithmetic; the min keeps float rounding from passing the ceiling.
    return std::copysign (std::min (0.7f + 0.277f * y, ceiling), v);
}

} // namespace kerpow
