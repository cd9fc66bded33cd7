#pragma once

#include "engine/PartitionedConvolution.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace kerpow
{

/**
 * A cabinet impulse response read from WAV bytes and normalised, ready for a channel's
 * convolution.
 *
 * Reading normalises the response so that its average magnitude between 200 Hz and 4 kHz is
 * 0 dB: every cabinet then has the same average level in that band whatever level its file was
 * stored at. Bytes that JUCE cannot read as a WAV give a unit impulse, so the cabinet passes sound
 * unchanged instead of failing.
 *
 * Everything here allocates (the spectrum alone takes 65536 floats) and runs on the preparing
 * thread, never on the audio thread.
 */
struct CabinetImpulse
{
    /** One channel of samples (the file's first channel), already normalised. */
    juce::AudioBuffer<float> samples;

    /** Rate of the samples in Hz: the file's rate, or the fallback rate for a unit impulse. */
    double sampleRate = 48000.0;

    /** True when the bytes were not a readable, non-empty WAV and this is a unit impulse. */
    bool isUnitImpulse = false;

    /** Reads the WAV in `data` (not copied; it only has to outlive the call) with JUCE's WAV
        reader and normalises it; NaN or infinite samples in the file are read as 0. Null data,
        bytes JUCE cannot read and files without samples give a unit impulse at fallbackRate. */
    static CabinetImpulse fromWav (const void* data, size_t sizeInBytes, double fallbackRate);

    /** The gain that makes the mean of 20 log10 |H| over 48 log-spaced points from 200 Hz to
        4 kHz equal to 0 dB, where H is the 32768-point spectrum of the first 32768 samples
        (zero-padded) at `rate` Hz. */
    static double normalisationGain (const float* impulse, int numSamples, double rate);

    /** Brings the samples to processingRate (at another rate, an interpolating resampler with the
        gain scaled by the rates' ratio, so the response keeps its level), prepares `convolution`
        for runs of up to maxBlockSize samples and loads the response into it: active from the next
        process call. Leaves `samples` empty. */
    void loadInto (PartitionedConvolution& convolution, double processingRate, int maxBlockSize);
};

} // namespace kerpow
