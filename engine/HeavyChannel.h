#pragma once

#include "engine/AmpChannel.h"
#include "engine/Biquad.h"
#include "engine/NoiseGate.h"

#include <cstddef>

namespace kerpow
{

/**
 * The high-gain channel: adaptive gate, drive gain, neural amp model, cabinet, a 40 Hz low-cut and
 * the drive-compensation gain, with the mono result written to both sides.
 *
 * Threads: construction (parses the embedded model) and prepare allocate and run while audio is
 * stopped; reset and process run on the audio thread and never allocate.
 */
class HeavyChannel final : public AmpChannel
{
public:
    /** A tight gate: it closes fast and by 90 dB, so palm-muted stops are silent. */
    static constexpr NoiseGateSettings gateSettings { -72.0f, -48.0f, 12.0f, 5.0f, 0.3f, 25.0f, 70.0f, -90.0f, 1.5f };

    /** Up to 24 dB less or 9 dB more gain into the model, none of it taken back: the amp's own
        compression keeps the level in bounds. */
    static constexpr DriveMapping driveMapping { 24.0f, 9.0f, 0.0f, 0.0f };

    /** Loads the embedded "heavy_amp.json"; without it the channel runs without a model. */
    HeavyChannel();

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;

    /** Both outputs receive the same signal. */
    void process (float* input, float* outLeft, float* outRight, int numSamples) noexcept override;

private:
    NoiseGate gate;
    Biquad lowCut;
    float inputTrim = 1.0f;
    float outputTrim = 1.0f;
};

} // namespace kerpow
