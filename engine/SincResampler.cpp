#include "engine/SincResampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace kerpow
{

SincResampler::Result SincResampler::convert (const std::vector<float>& signal, double fromRate, double toRate)
{
    if (! (fromRate > 0.0) || ! (toRate > 0.0))
        return { {}, "sample rates must be positive" };
    if (signal.empty() || fromRate == toRate)
        return { signal, {} };

    const auto ratio = toRate / fromRate;
    const auto outputLength = std::max<long> (1, std::lround ((double) signal.size() * ratio));

    // The converter's own filter delay is taken up by feeding silence after the signal, so the
    // output starts where the input did and the response's tail is not cut short.
    std::vector<float> input (signal);
    input.resize (signal.size() + (size_t) std::ceil (512.0 / std::min (1.0, ratio)), 0.0f);
    std::vector<float> output ((size_t) outputLength + (size_t) std::ceil (512.0 * std::max (1.0, ratio)), 0.0f);

    SRC_DATA data {};
    data.data_in = input.data();
    data.input_frames = (long) input.size();
    data.data_out = output.data();
    data.output_frames = (long) output.size();
    data.end_of_input = 1;
    data.src_ratio = ratio;

    if (const auto status = src_simple (&data, SRC_SINC_BEST_QUALITY, 1); status != 0)
        return { {}, std::string ("resampling failed: ") + src_strerror (status) };

    output.resize ((size_t) std::min<long> (outputLength, data.output_frames_gen));
    if (output.empty())
        return { {}, "resampling gave no samples" };
    return { std::move (output), {} };
}

} // namespace kerpow
