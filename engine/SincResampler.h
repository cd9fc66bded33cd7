#pragma once

#include <string>
#include <vector>

namespace kerpow
{

/**
 * Changes the rate of a whole recorded signal (an impulse response) with libsamplerate's best
 * band-limited sinc converter, so nothing above the lower rate's Nyquist frequency folds back.
 * A whole-signal converter, not a streaming one: the output holds every input sample's
 * contribution, its length the input's scaled by the rate ratio (at least one sample).
 *
 * Any thread but the audio thread: allocates.
 */
class SincResampler
{
public:
    struct Result
    {
        std::vector<float> samples;
        std::string error; // one line; set when samples is empty
    };

    /** The signal at toRate (both rates in Hz and positive); the same samples when the rates
        match. */
    static Result convert (const std::vector<float>& signal, double fromRate, double toRate);
};

} // namespace kerpow
