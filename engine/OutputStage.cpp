#include "engine/OutputStage.h"

#include "engine/Controls.h"
#include "engine/OnePoleSmoother.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr float ceiling = 0.977f; // soft clipper output limit

float volumeGain (float volumeDb) noexcept
{
    return volumeDb <= silentVolumeDb ? 0.0f : std::pow (10.0f, volumeDb / 20.0f);
}
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    coefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.020);
}

void OutputStage::snapTo (float volumeDb) noexcept
{
    gain = volumeGain (volumeDb);
}

float OutputStage::process (float* left, float* right, int n, float volumeDb) noexcept
{
    const auto target = volumeGain (volumeDb);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        gain += (target - gain) * coefficient;
        // Without fused multiply-add the step flushes to zero near the bottom of the float
        // range and the glide would stall at about 1e-35 instead of reaching silence.
        if (std::abs (target - gain) < 1.0e-9f)
            gain = target;
        const auto l = softClip (gain * left[i]);
        const auto r = softClip (gain * right[i]);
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
    const auto y = t * (27.0f + t * t) / (27.0f + 9.0f * t * t);
    // y never exceeds 1 in exact arithmetic; the min keeps float rounding from passing the ceiling.
    return std::copysign (std::min (0.7f + 0.277f * y, ceiling), v);
}

} // namespace kerpow
