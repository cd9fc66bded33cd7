#pragma once

namespace kerpow
{

/** The nine settings of an adaptive noise gate; each channel has its own set. */
struct NoiseGateSettings
{
    float minThresholdDb;       ///< lowest threshold allowed, dBFS
    float maxThresholdDb;       ///< highest threshold allowed and ceiling of the noise floor, dBFS
    float aboveFloorDb;         ///< threshold = noise floor + this, dB
    float hysteresisDb;         ///< the gate opens only above threshold + this, dB
    float openMs;               ///< time constant of the gain rising, ms
    float holdMs;               ///< time the gate stays open after the level drops below threshold, ms
    float closeMs;              ///< time constant of the gain falling, ms
    float rangeDb;              ///< gain while closed, dB
    float floorRiseDbPerSecond; ///< how fast the noise-floor estimate creeps upward, dB/s
};

/**
 * Adaptive noise gate: follows the noise floor of its own input and places its threshold a fixed
 * distance above it, within limits, with hysteresis and a hold time.
 *
 * prepare and reset run while audio is stopped (prepare computes every exponential; neither
 * allocates).
 * processSample runs on the audio thread: a few multiplies and compares, no allocation.
 */
class NoiseGate
{
public:
    /** Stores the rate (Hz) and settings, derives every coefficient, then resets. */
    void prepare (double sampleRate, const NoiseGateSettings& settings) noexcept;

    /** Open, gain 1, empty envelope, full hold, and a noise floor that puts the first threshold
        exactly at the minimum threshold. */
    void reset() noexcept;

    /** Gates one sample. A NaN or infinite input counts as silence and gives 0. */
    float processSample (float x) noexcept;

    /** Inspection, for tests and meters: current linear gain, open state, peak envelope and noise
        floor (linear), and the threshold the next sample is compared with (linear). */
    float getGain() const noexcept { return gain; }
    bool isOpen() const noexcept { return open; }
    float getEnvelope() const noexcept { return envelope; }
    float getNoiseFloor() const noexcept { return noiseFloor; }
    float getThreshold() const noexcept;
    int getHoldSamples() const noexcept { return holdSamples; }

private:
    double sampleRate = 48000.0;
    NoiseGateSettings settings {};
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, envelope = 0.0f;
    float openCoefficient = 1.0f, closeCoefficient = 1.0f;
    float floorRiseFactor = 1.0f, floorFallCoefficient = 1.0f;
    float minThreshold = 0.0f, maxThreshold = 0.0f, aboveFloorFactor = 1.0f, hysteresisFactor = 1.0f, closedGain = 0.0f;
    float noiseFloor = 0.0f;
    float gain = 1.0f;
    int holdSamples = 0, holdCounter = 0;
    bool open = true;
};

} // namespace kerpow
