/*
 * Reads a player's impulse-response file into a mono response and later brings it to a host's
 * rate. read refuses oversized, unreadable, many-channel, overlong or silent files, folds stereo
 * to one channel, trims leading samples below a threshold under the peak, and clears error on
 * success. atRate resamples the stored samples and scales them by the cabinet normalisation gain
 * for the target rate.
 */
#include "engine/UserImpulse.h"

#include "audio/AudioFileReader.h"
#include "engine/CabinetImpulse.h"
#include "engine/FiniteSample.h"
#include "engine/SincResampler.h"
#include "engine/UserFileLimits.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
// Sets error to the name, a colon and the reason, and returns no impulse.
std::optional<UserImpulse> refuse (std::string& error, const std::string& name, const std::string& reason)
{
    error = name + ": " + reason;
    return std::nullopt;
}
} // namespace

std::optional<UserImpulse> UserImpulse::read (const void* data, std::size_t size, const std::string& name,
                                              std::string& error)
{
    if (const auto fault = UserFileLimits::sizeFault (size); ! fault.empty())
        return refuse (error, name, fault);

    auto read = audio::AudioFileReader::readMemory (data, size, name);
    if (! read.contents)
    {
        error = read.error;
        return std::nullopt;
    }
    auto& contents = *read.contents;

    if (contents.numChannels() > 2)
        return refuse (error, name,
                       std::to_string (contents.numChannels())
                           + " channels; impulse responses are read in mono or stereo");
    // For example, 480001 frames at 48000 Hz last 10.00002 s, which is over the limit, and the
    // message rounds that up to 11 s.
    const auto seconds = (double) contents.numFrames() / contents.sampleRate;
    if (seconds > UserFileLimits::maxImpulseSeconds)
        return refuse (error, name,
                       "the response lasts " + std::to_string ((int) std::ceil (seconds)) + " s; up to "
                           + std::to_string ((int) UserFileLimits::maxImpulseSeconds) + " s are loaded");

    UserImpulse impulse;
    impulse.sampleRate = contents.sampleRate;
    auto& mono = contents.channels[0];
    if (contents.numChannels() == 2)
    {
        const auto& second = contents.channels[1];
        // When the channels are equal, the first channel is kept unchanged; otherwise channel 0 is
        // overwritten in place with the per-sample mean, which becomes the mono response.
        if (mono == second)
        {
            impulse.note = "stereo with equal channels: the first channel";
        }
        else
        {
            impulse.note = "stereo: the mean of both channels";
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] = 0.5f * (mono[i] + second[i]);
        }
    }
    for (auto& x : mono)
        x = finiteOrZero (x);

    float peak = 0.0f;
    for (const auto x : mono)
        peak = std::max (peak, std::abs (x));
    // Refusing a zero peak also guarantees that the search below finds at least the peak sample,
    // so samples is never empty.
    if (! (peak > 0.0f))
        return refuse (error, name, "the response is silent");

    // Leading silence only delays the cabinet; the first sample above the threshold starts it.
    const auto threshold = peak * (float) std::pow (10.0, UserFileLimits::leadingSilenceDb / 20.0);
    // At -60 dB the threshold is a thousandth of the peak: with a peak of 0.5, the first sample of
    // magnitude 0.0005 or more begins the response.
    const auto start = std::find_if (mono.begin(), mono.end(),
                                     [threshold] (float x) { return std::abs (x) >= threshold; });
    impulse.samples.assign (start, mono.end());

    error.clear();
    return impulse;
}

std::vector<float> UserImpulse::atRate (double rate) const
{
    // The rates are checked by the reader and the host, so the conversion only fails for want of
    // memory; the response at its own rate is then still better than none.
    auto converted = SincResampler::convert (samples, sampleRate, rate);
    auto response = converted.samples.empty() ? samples : std::move (converted.samples);
    const auto gain = CabinetImpulse::normalisationGain (response.data(), (int) response.size(), rate);
    for (auto& x : response)
        x = (float) (x * gain);
    return response;
}

} // namespace kerpow
