#pragma once

#include "engine/AmpChannel.h"
#include "engine/Biquad.h"
#include "engine/EdgeSaturator.h"
#include "engine/NoiseGate.h"
#include "engine/OnePoleSmoother.h"
#include "engine/RoomReverb.h"

#include <cstddef>

namespace kerpow
{

/**
 * The clean channel. Before the model: adaptive gate, an RMS compressor (2.2:1 above -26 dB with
 * an 8 dB knee) and a 2 kHz treble shelf. After the cabinet: a presence peak, a band-limited
 * saturation mixed in quietly (the edge path), an air shelf, and a stereo room reverb, which is
 * the only difference between the left and right outputs.
 *
 * Threads: construction (parses the embedded model) and prepare allocate and run while audio is
 * stopped; reset and process run on the audio thread and never allocate.
 */
class CleanChannel final : public AmpChannel
{
public:
    /** A gentle gate: slower, and it only closes by 36 dB so clean decays are not chopped. */
    static constexpr NoiseGateSettings gateSettings { -80.0f, -56.0f, 12.0f, 4.0f, 1.0f, 60.0f, 250.0f, -36.0f, 1.5f };

    /** 12 dB per unit of drive either way; the output takes back 75% of a cut and 64% of a boost,
        so the knob changes the character more than the loudness. */
    static constexpr DriveMapping driveMapping { 12.0f, 12.0f, 0.75f, 0.64f };

    /** Loads the embedded "clean_amp.json"; without it the channel runs without a model. */
    CleanChannel();

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* input, float* outLeft, float* outRight, int numSamples) noexcept override;

    /** The compressor's current gain reduction in dB (0 or negative), for tests and meters. */
    float getGainReductionDb() const noexcept { return gainReduction; }

    /** The edge path's saturation curve: s (27 + s^2) / (27 + 9 s^2) for s in -3..+3. */
    static float edgeCurve (float s) noexcept { return EdgeSaturator::curve (s); }

private:
    /** The compressor over a block in place, with numSamples floats of scratch. */
    void compress (float* samples, float* scratch, int numSamples) noexcept;
    float addEdge (float x) noexcept;

    NoiseGate gate;
    float compressorThreshold = -26.0f;            // dB RMS
    float compressorSlope = -6.0f / 11.0f;         // 2.2:1
    float compressorKnee = 8.0f;                   // dB
    float compressorMakeup = 2.0f;                 // dB
    OnePoleSmoother detector { 0.0f, 0.0f, 1.0f }; // mean square of the input
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float gainReduction = 0.0f; // dB
    Biquad preShelf, presencePeak, airShelf;
    Biquad edgeHighPass, edgeLowPass, edgeOutputHighPass1, edgeOutputHighPass2;
    EdgeSaturator edgeSaturator;
    float edgeAmount = 1.0f;
    RoomReverb reverb;
    float inputTrim = 1.0f;
    float outputTrim = 1.0f;
    float reverbMix = 0.12f;
};

} // namespace kerpow
