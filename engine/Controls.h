#pragma once

namespace kerpow
{

/** The two amp channels, in the order of the "mode" choice parameter (Clean 0, Heavy 1). Their
    values index per-channel tables in the engine. */
enum class Channel
{
    clean = 0,
    heavy = 1
};

constexpr int numChannels = 2;

/** The channel for a raw "mode" parameter value (0 Clean, 1 Heavy). Anything that is not at or
    below 0.5, NaN included, is the default channel, Heavy. */
constexpr Channel channelFromParameter (float value) noexcept
{
    return value <= 0.5f ? Channel::clean : Channel::heavy;
}

/** Output volumes at or below this (dB) are silence: the engine outputs zeros and the editor shows
    "-INF dB". The parameter's range starts at -60 dB. */
constexpr float silentVolumeDb = -59.9f;

} // namespace kerpow
