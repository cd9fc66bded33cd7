#pragma once

/**
 * The IDs of the plug-in's parameters, the names under which hosts automate them and saved
 * sessions keep their values: they never change.
 */
namespace kerpow::parameterIds
{
/** The Clean/Heavy channel choice (0 Clean, 1 Heavy). Older than the word channel here, its ID
    stays "mode" and its display name "Preset". */
inline constexpr const char* channel = "mode";
inline constexpr const char* drive = "drive";
inline constexpr const char* tone = "tone";
inline constexpr const char* volume = "volume";
} // namespace kerpow::parameterIds
