#pragma once

namespace kerpow
{

/** The two amp channels, in the order of the channel choice parameter (Clean 0, Heavy 1). Their
    values index per-channel tables in the engine. */
enum class Channel
{
    clean = 0,
    heavy = 1
};

constexpr int numChannels = 2;

/** The channels' names as the player sees them, indexed by Channel: the choice parameter's items
    and the command line's reports. */
inline constexpr const char* channelNames[numChannels] { "Clean", "Heavy" };

constexpr const char* channelName (Channel channel) noexcept
{
    return channelNames[(int) channel];
}

/** The channel for a raw channel parameter value (0 Clean, 1 Heavy). Anything that is not at or
    below 0.5, NaN included, is the default channel, Heavy. */
constexpr Channel channelFromParameter (float value) noexcept
{
    return value <= 0.5f ? Channel::clean : Channel::heavy;
}

/** Output volumes at or below this (dB) are silence: the engine outputs zeros and the editor shows
    "-INF dB". The parameter's range starts at -60 dB. */
constexpr float silentVolumeDb = -59.9f;

/** What the player has set, as the engine reads it for one call of AmpEngine::process. */
struct AmpControls
{
    Channel channel = Channel::heavy;
    float volumeDb = 0.0f; // output level, dB; at or below silentVolumeDb it is silence
    float drive = 0.0f;    // -1..+1 (clamped), 0 at the knob's centre
    float tone = 0.0f;     // -1..+1 (clamped), 0 at the knob's centre
};

} // namespace kerpow
