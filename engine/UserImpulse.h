#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kerpow
{

/**
 * A cabinet impulse response from a file of the player's: read through the hostile-file guarded
 * audio reader, folded to one channel and its leading silence trimmed, kept at the file's own rate
 * so it can be brought to whatever rate the host runs at, where its level is normalised as the
 * built-in cabinets' are (CabinetImpulse::normalisationGain).
 *
 * Everything here allocates and runs on a loading thread or the message thread.
 */
struct UserImpulse
{
    /** Mono and trimmed, at sampleRate, as stored. Never empty. */
    std::vector<float> samples;
    double sampleRate = 48000.0; // Hz, the file's
    /** One line on how the file's channels were used ("stereo: the mean of both channels"); empty
        for a mono file. */
    std::string note;

    /** Reads WAV bytes (8, 16, 24 or 32-bit integer or float, mono or stereo, any rate the reader
        takes, up to UserFileLimits::maxImpulseSeconds). A stereo file gives its first channel
        when both are the same and their mean when they differ. Refuses, with a reason starting
        with the name (in `error`), files too large, unreadable, with more than two channels,
        too long or silent. */
    static std::optional<UserImpulse> read (const void* data, std::size_t size, const std::string& name,
                                            std::string& error);

    /** The response at `rate` Hz through the band-limited sinc resampler, normalised there: a
        response's level depends on its rate (twice the samples, twice the sum), so it is
        normalised after resampling, not before. Allocates. */
    std::vector<float> atRate (double rate) const;
};

} // namespace kerpow
