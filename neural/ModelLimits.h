#pragma once

#include <cstddef>
#include <cstdint>

namespace neural::limits
{

/**
 * Ceilings on what a model file may ask for. A model file is outside input: these keep a small,
 * hostile file from exhausting memory, the stack or the loading thread's time. Every real model
 * stays far below them (the embedded ones use 16 channels, kernels of 3 and reaches of a few
 * thousand frames).
 */

/** Any channel count, size or group count in a configuration. */
constexpr int maxChannels = 1 << 16;

/** How far back one convolution may reach, (kernel size - 1) x dilation: 2^20 frames, about
    22 seconds at 48 kHz. */
constexpr std::int64_t maxConvolutionReach = std::int64_t { 1 } << 20;

/** Floats a model may hold in its weight matrices and histories together: 2^26, 256 MB. */
constexpr std::int64_t maxModelFloats = std::int64_t { 1 } << 26;

/** Nesting of arrays and objects in a model file; real files use fewer than ten levels, and a
    nested condition model adds two. */
constexpr int maxNestingDepth = 64;

/** Characters of a version string ("0.5.4"). */
constexpr std::size_t maxVersionLength = 32;

} // namespace neural::limits
