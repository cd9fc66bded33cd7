#pragma once

#include "engine/PitchDetector.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

namespace kerpow
{

/** What the tuner shows: the nearest equal-tempered note (A4 = 440 Hz) and the distance to it. */
struct TunerReading
{
    bool hasNote = false;
    int midiNote = 0;   ///< MIDI number of the nearest note; 69 is A4
    float cents = 0.0f; ///< -50..+50, positive when sharp
    float frequencyHz = 0.0f;
    /** False while the string's attack settles: its pitch then still moves (a pluck starts sharp),
        so the cents say where the note is heading, not whether it is in tune. */
    bool settled = false;

    /** "C", "C#", ... "B" for a MIDI note number. */
    static const char* noteName (int midiNote) noexcept;
    /** Scientific octave number: 4 for A4, 0 for B0. */
    static int octave (int midiNote) noexcept { return (midiNote >= 0 ? midiNote : midiNote - 11) / 12 - 1; }
};

/**
 * The tuner behind the display: while it shows, the audio thread copies the amp's mono input
 * into a lock-free FIFO and fades the output to silence, as a tuner pedal mutes; the message
 * thread drains the FIFO into a PitchDetector once per frame and smooths what it finds into a
 * steady reading. Whether it shows is not part of the saved state.
 *
 * Threads: prepare and reset while audio is stopped (neither allocates); process on the audio
 * thread (never allocates or locks: a full FIFO drops samples); setShowing and update on the
 * message thread (update allocates only after a sample-rate change).
 */
class Tuner
{
public:
    Tuner();

    /** Fade time of the output mute, seconds. */
    static constexpr double fadeSeconds = 0.005;

    /** How long a note counts as being plucked once its level stops rising, seconds. */
    static constexpr double attackSeconds = 0.1;

    /** Takes the new rate (Hz); the reading starts over at the next update. */
    void prepare (double sampleRate) noexcept;

    /** Snaps the mute fade to where it is heading. */
    void reset() noexcept;

    /** Copies input into the FIFO while showing and fades left and right (numSamples each) to
        silence while showing, back to full level otherwise. Audio thread. */
    void process (const float* input, float* left, float* right, int numSamples) noexcept;

    /** Shows or hides the tuner; showing starts a fresh reading. Message thread. */
    void setShowing (bool shouldShow);
    bool isShowing() const noexcept { return showing.load (std::memory_order_relaxed); }

    /** Drains the FIFO, analyses the newest window and returns the smoothed reading. Message
        thread, about once per frame. */
    TunerReading update();

    /** Current output gain of the mute fade, 0..1. */
    float getOutputGain() const noexcept { return outputGain; }

private:
    void startReading();
    void addEstimate (double note) noexcept;
    double middleNote() const noexcept;

    std::atomic<bool> showing { false };
    std::atomic<double> sampleRate { 0.0 };

    // Audio thread.
    juce::AbstractFifo fifo;
    std::vector<float> fifoBuffer;
    float outputGain = 1.0f;
    float fadeStep = 1.0f;

    // Message thread.
    PitchDetector detector;
    std::vector<float> drained;
    static constexpr int historySize = 12;
    std::array<double, historySize> recent {}; // fractional MIDI notes, newest last
    int numRecent = 0;
    double candidate = 0.0; // a jump waiting for a second estimate to agree
    bool hasCandidate = false;
    long long samplesSinceFound = 0;
    long long samplesSinceRise = 0; // since the level last rose: a new pluck
    int settledEstimates = 0;       // found since the attack ended
    float lastLevelDb = silenceDb;
    TunerReading reading;
};

} // namespace kerpow
