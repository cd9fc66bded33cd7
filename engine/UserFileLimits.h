#pragma once

#include <cstddef>
#include <string>

namespace kerpow
{

/** What a file the player loads into a channel (an amp model or a cabinet impulse response) may
    be. Beyond these it is refused with a message and the channel keeps what it had. */
struct UserFileLimits
{
    /** Bytes of one file, as loaded and as embedded in a saved state: the largest common model
        shapes stay well below it, and a session holding four such files stays a size hosts save
        without complaint. */
    static constexpr std::size_t maxFileBytes = std::size_t { 16 } << 20;

    /** Seconds of an impulse response: far beyond any cabinet or room, and a convolution that
        stays affordable on the audio thread. */
    static constexpr double maxImpulseSeconds = 10.0;

    /** Level below the response's peak under which leading samples are silence and trimmed, in dB. */
    static constexpr double leadingSilenceDb = -60.0;

    /** The reason a file of `bytes` bytes is refused ("the file is 17 MB; files up to 16 MB are
        loaded"), or empty when it is within maxFileBytes. */
    static std::string sizeFault (std::size_t bytes)
    {
        // Rounded up, so a file just past the limit never reads as the limit itself.
        const auto megabytes = [] (std::size_t n) {
            return std::to_string ((n + (std::size_t { 1 } << 20) - 1) >> 20) + " MB";
        };
        if (bytes <= maxFileBytes)
            return {};
        return "the file is " + megabytes (bytes) + "; files up to " + megabytes (maxFileBytes) + " are loaded";
    }
};

} // namespace kerpow
