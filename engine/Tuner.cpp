#include "engine/Tuner.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{

namespace
{
// Room for a few frames at 192 kHz, so a message thread that stalls for a while only loses the
// oldest samples of a reading, never the audio.
constexpr int fifoCapacity = 1 << 16;

// Below this clarity or level an estimate is noise, hum or a note that has died away.
constexpr float minClarity = 0.8f;
constexpr float minLevelDb = -70.0f;

// How long the last note stays up after the string has gone quiet, seconds.
constexpr double holdSeconds = 1.0;

// Estimates after the attack that a reading needs before it is settled.
constexpr int settledAfter = 2;

// Estimates further apart than this (semitones) belong to different notes.
constexpr double sameNote = 0.5;

// A window whose level rose by more than this since the last one is still filling with a new
// pluck: what came before says nothing about the note now.
constexpr float risingDb = 1.0f;

double toNote (double frequencyHz) noexcept
{
    return 69.0 + 12.0 * std::log2 (frequencyHz / 440.0);
}
} // namespace

const char* TunerReading::noteName (int midiNote) noexcept
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[((midiNote % 12) + 12) % 12];
}

Tuner::Tuner() : fifo (fifoCapacity)
{
    fifoBuffer.assign ((size_t) fifoCapacity, 0.0f);
}

void Tuner::prepare (double newSampleRate) noexcept
{
    sampleRate.store (newSampleRate);
    fadeStep = (float) (1.0 / std::max (1.0, fadeSeconds * newSampleRate));
    reset();
}

void Tuner::reset() noexcept
{
    outputGain = isShowing() ? 0.0f : 1.0f;
}

void Tuner::process (const float* input, float* left, float* right, int numSamples) noexcept
{
    const bool show = showing.load (std::memory_order_relaxed);
    if (show)
    {
        // A full FIFO (a stalled reader) takes what fits and drops the rest.
        const auto scope = fifo.write (numSamples);
        std::copy (input, input + scope.blockSize1, fifoBuffer.data() + scope.startIndex1);
        std::copy (input + scope.blockSize1, input + scope.blockSize1 + scope.blockSize2,
                   fifoBuffer.data() + scope.startIndex2);
    }

    const float target = show ? 0.0f : 1.0f;
    if (outputGain == target && target == 1.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        outputGain = target < outputGain ? std::max (target, outputGain - fadeStep)
                                         : std::min (target, outputGain + fadeStep);
        left[i] *= outputGain;
        right[i] *= outputGain;
    }
}

void Tuner::setShowing (bool shouldShow)
{
    if (shouldShow && ! isShowing())
        startReading();
    showing.store (shouldShow, std::memory_order_relaxed);
}

void Tuner::startReading()
{
    // Whatever is left from an earlier showing is stale.
    fifo.read (fifo.getNumReady());
    detector.reset();
    numRecent = 0;
    hasCandidate = false;
    samplesSinceFound = 0;
    samplesSinceRise = 0;
    settledEstimates = 0;
    lastLevelDb = silenceDb;
    reading = {};
}

TunerReading Tuner::update()
{
    const double rate = sampleRate.load();
    if (rate <= 0.0)
        return reading;
    if (detector.getSampleRate() != rate)
    {
        detector.prepare (rate);
        startReading();
    }

    int received = 0;
    while (const int ready = fifo.getNumReady())
    {
        const auto scope = fifo.read (ready);
        detector.process (fifoBuffer.data() + scope.startIndex1, scope.blockSize1);
        detector.process (fifoBuffer.data() + scope.startIndex2, scope.blockSize2);
        received += scope.blockSize1 + scope.blockSize2;
    }
    if (received == 0)
        return reading;

    samplesSinceFound += received;
    samplesSinceRise += received;
    const auto estimate = detector.analyse();
    const bool rising = estimate.levelDb > lastLevelDb + risingDb;
    lastLevelDb = estimate.levelDb;
    if (rising)
    {
        samplesSinceRise = 0;
        settledEstimates = 0;
    }
    if (estimate.found() && estimate.clarity >= minClarity && estimate.levelDb >= minLevelDb)
    {
        samplesSinceFound = 0;
        if (rising)
            numRecent = 0;
        if ((double) samplesSinceRise >= attackSeconds * rate)
            ++settledEstimates;
        addEstimate (toNote (estimate.frequencyHz));
        const double note = middleNote();
        const int nearest = (int) std::lround (note);
        // A pluck starts sharp: settled once the attack's estimates are few enough for the mean
        // of the middle half to leave them out.
        const int fromTheAttack = std::max (0, std::min (numRecent, historySize) - settledEstimates);
        const bool settled = settledEstimates >= settledAfter && 4 * fromTheAttack <= std::min (numRecent, historySize);
        reading = { true, nearest, (float) ((note - nearest) * 100.0),
                    (float) (440.0 * std::exp2 ((note - 69.0) / 12.0)), settled };
    }
    else if ((double) samplesSinceFound > holdSeconds * rate)
    {
        numRecent = 0;
        hasCandidate = false;
        reading = {};
    }
    return reading;
}

void Tuner::addEstimate (double note) noexcept
{
    // A new note replaces the history once a second estimate agrees with it, so a single stray
    // estimate (the noise of a pick attack) never moves the reading.
    if (numRecent > 0 && std::abs (note - middleNote()) > sameNote)
    {
        if (! hasCandidate || std::abs (note - candidate) > sameNote)
        {
            candidate = note;
            hasCandidate = true;
            return;
        }
        numRecent = 0;
        recent[(size_t) numRecent++] = candidate;
    }
    hasCandidate = false;

    if (numRecent == historySize)
    {
        std::rotate (recent.begin(), recent.begin() + 1, recent.end());
        --numRecent;
    }
    recent[(size_t) numRecent++] = note;
}

double Tuner::middleNote() const noexcept
{
    // The mean of the middle half: steadier than a median, deaf to the odd stray estimate.
    auto sorted = recent;
    const int count = std::min (numRecent, historySize);
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && sorted[(size_t) j] < sorted[(size_t) (j - 1)]; --j)
            std::swap (sorted[(size_t) j], sorted[(size_t) (j - 1)]);

    const int first = count / 4;
    const int last = count - count / 4;
    double sum = 0.0;
    for (int i = first; i < last; ++i)
        sum += sorted[(size_t) i];
    return sum / (last - first);
}

} // namespace kerpow
