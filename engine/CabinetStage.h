#pragma once

#include "engine/PartitionedConvolution.h"
#include "engine/UserImpulse.h"

#include <cstddef>
#include <optional>

namespace kerpow
{

/**
 * A channel's cabinet as a stage of its own: an impulse response and the convolution that plays
 * it, so a new cabinet can be built and prepared away from the audio thread and swapped in
 * whole (StageSwap).
 *
 * A built-in cabinet is read from its WAV bytes at every prepare and brought to the host rate by
 * the interpolating resampler it has always been heard through. A player's cabinet is brought
 * there by the band-limited sinc resampler.
 *
 * Threads: construction and prepare allocate and run off the audio thread; reset and process run
 * on the audio thread and never allocate, lock or throw.
 */
class CabinetStage
{
public:
    /** A built-in cabinet from WAV bytes that outlive the stage (an embedded resource). Unreadable
        or null bytes give the unit impulse. */
    CabinetStage (const char* wavData, std::size_t sizeInBytes);

    /** A cabinet of the player's. */
    explicit CabinetStage (UserImpulse impulse);

    /** Builds the response for `sampleRate` Hz and prepares the convolution for one channel and
        runs of up to maxBlockSize samples; the response is active from the next process call.
        Allocates. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Clears the convolution's tail. */
    void reset() noexcept;

    /** Convolves in place. NaN and infinite samples are taken as 0 first, so they cannot linger in
        the overlap state. Nothing happens before the first prepare. */
    void process (float* samples, int numSamples) noexcept;

    /** How many input samples each output sample is computed from (PartitionedConvolution::getReach);
        0 before prepare. */
    int getReach() const noexcept { return convolution.getReach(); }

    /** The player's response, or nothing for a built-in cabinet. */
    const std::optional<UserImpulse>& getUserImpulse() const noexcept { return user; }

private:
    const char* wav = nullptr;
    std::size_t wavSize = 0;
    std::optional<UserImpulse> user;
    PartitionedConvolution convolution;
    bool prepared = false;
};

} // namespace kerpow
