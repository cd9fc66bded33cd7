#include "engine/Tuner.h"
#include "tests/engine/Plucks.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>

using namespace kerpow;
using namespace kerpow::test;

namespace
{
struct TuningCase
{
    const char* name;
    int midiNote;
    double cents; // detuning of the plucked string
    double sampleRate;
    double noiseDbfs;   // RMS of white noise under everything
    double otherString; // frequency ratio of a second string 30 dB down; 0 for none
};

struct TuningResult
{
    double settleMs = 1.0e9; // from the pluck until every later reading is within a cent
    double worstCents = 0.0; // largest error once settled
    double lastReadingSeconds = 0.0;
};

constexpr double pluckAt = 0.5;
constexpr double listenFor = 3.0;
constexpr double framesPerSecond = 60.0;

// Plays the case through a showing tuner the way the processor and the editor do: audio in
// blocks of one frame, one update per frame.
TuningResult play (const TuningCase& c)
{
    const auto rate = c.sampleRate;
    const auto total = (int) ((pluckAt + listenFor) * rate);
    const auto frequency = noteFrequency (c.midiNote, c.cents);
    std::vector<Pluck> plucks { { frequency, pluckAt, 0.3, 1.2, 7u } };
    if (c.otherString > 0.0)
        plucks.push_back ({ frequency * c.otherString, pluckAt - 0.3, 0.3 * std::pow (10.0, -30.0 / 20.0), 1.2, 3u });
    const auto input = renderPlucks (plucks, rate, total, std::pow (10.0, c.noiseDbfs / 20.0));

    Tuner tuner;
    tuner.prepare (rate);
    tuner.setShowing (true);

    const auto hop = (int) std::lround (rate / framesPerSecond);
    std::vector<float> left ((size_t) hop), right ((size_t) hop);
    TuningResult result;
    double lastWrong = pluckAt;
    std::vector<std::pair<double, TunerReading>> readings;

    for (int start = 0; start + hop <= total; start += hop)
    {
        tuner.process (input.data() + start, left.data(), right.data(), hop);
        const auto reading = tuner.update();
        const auto now = (start + hop) / rate;
        if (now <= pluckAt)
            continue;
        readings.push_back ({ now, reading });
        const bool onNote = reading.hasNote && reading.midiNote == c.midiNote
                         && std::abs (reading.cents - c.cents) <= 1.0;
        if (! onNote)
            lastWrong = now;
    }
    result.settleMs = (lastWrong - pluckAt) * 1000.0;
    for (const auto& [time, reading] : readings)
        if (time > lastWrong)
            result.worstCents = std::max (result.worstCents, (double) std::abs (reading.cents - c.cents));
    result.lastReadingSeconds = readings.empty() ? 0.0 : readings.back().first - pluckAt;
    return result;
}
} // namespace

// The accuracy table: plucked strings across the range of a seven-string guitar and beyond,
// detuned by known amounts, under noise and with a neighbouring string ringing 30 dB down,
// at the common rates. Every reading from 150 ms after the pluck to 3 s later (the note decays
// by 25 dB meanwhile) must name the right note within one cent.
TEST (Tuner, ReadsPluckedStringsWithinOneCentWithin150Milliseconds)
{
    const TuningCase cases[] {
        { "B0 7-string", 23, -23.0, 48000.0, -60.0, 0.0 },
        { "B0 + E1 ringing", 23, 12.5, 44100.0, -60.0, 4.0 / 3.0 },
        { "E1 bass", 28, 31.0, 96000.0, -60.0, 0.0 },
        { "E2 + A2 ringing", 40, -4.2, 48000.0, -60.0, 4.0 / 3.0 },
        { "A2 noisy", 45, 0.7, 44100.0, -45.0, 0.0 },
        { "D3 + G2 ringing", 50, -41.0, 96000.0, -60.0, 3.0 / 4.0 },
        { "G3", 55, 18.0, 48000.0, -60.0, 0.0 },
        { "B3 + E4 ringing", 59, -9.5, 44100.0, -60.0, 4.0 / 3.0 },
        { "E4", 64, 44.0, 96000.0, -60.0, 0.0 },
        { "E5 12th fret", 76, -0.3, 48000.0, -50.0, 0.0 },
        { "E6 + B5 ringing", 88, 6.0, 44100.0, -60.0, 3.0 / 4.0 },
        { "E6", 88, -33.0, 96000.0, -60.0, 0.0 },
    };

    std::cout << std::left << std::setw (18) << "case" << std::setw (8) << "rate" << std::setw (10) << "cents"
              << std::setw (12) << "settle ms"
              << "worst error after settling (cents)\n";
    for (const auto& c : cases)
    {
        const auto result = play (c);
        std::cout << std::left << std::setw (18) << c.name << std::setw (8) << c.sampleRate << std::setw (10) << c.cents
                  << std::setw (12) << std::lround (result.settleMs)
                  << std::lround (result.worstCents * 1000.0) / 1000.0 << "\n";
        EXPECT_LE (result.settleMs, 150.0) << c.name << " at " << c.sampleRate;
        EXPECT_LE (result.worstCents, 1.0) << c.name;
    }
}

namespace
{
struct Blocks
{
    explicit Blocks (int size) : input ((size_t) size, 0.25f), left ((size_t) size, 0.5f), right ((size_t) size, -0.5f)
    {}
    void refill()
    {
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), -0.5f);
    }
    std::vector<float> input, left, right;
};
} // namespace

// Like a tuner pedal: the output fades to silence within the fade time once the tuner shows and
// comes back the same way when it hides; nothing is touched while it is hidden.
TEST (Tuner, MutesTheOutputWhileShowingAndRestoresItAfter)
{
    constexpr double rate = 48000.0;
    const int fade = (int) std::ceil (Tuner::fadeSeconds * rate);
    Tuner tuner;
    tuner.prepare (rate);
    Blocks blocks (480);

    tuner.process (blocks.input.data(), blocks.left.data(), blocks.right.data(), 480);
    EXPECT_EQ (blocks.left.back(), 0.5f);
    EXPECT_EQ (blocks.right.front(), -0.5f);

    tuner.setShowing (true);
    blocks.refill();
    tuner.process (blocks.input.data(), blocks.left.data(), blocks.right.data(), 480);
    EXPECT_GT (blocks.left[0], 0.45f) << "the mute fades in, it does not click";
    for (int i = fade; i < 480; ++i)
        ASSERT_EQ (blocks.left[(size_t) i], 0.0f) << i;
    EXPECT_EQ (blocks.right.back(), 0.0f);

    tuner.setShowing (false);
    blocks.refill();
    tuner.process (blocks.input.data(), blocks.left.data(), blocks.right.data(), 480);
    EXPECT_LT (blocks.left[0], 0.05f);
    EXPECT_EQ (blocks.left.back(), 0.5f);
    EXPECT_EQ (blocks.right.back(), -0.5f);

    // A reset while showing (the host re-preparing) stays muted, and one while hidden stays open.
    tuner.setShowing (true);
    tuner.prepare (96000.0);
    blocks.refill();
    tuner.process (blocks.input.data(), blocks.left.data(), blocks.right.data(), 480);
    EXPECT_EQ (blocks.left[0], 0.0f);
    tuner.setShowing (false);
    tuner.reset();
    blocks.refill();
    tuner.process (blocks.input.data(), blocks.left.data(), blocks.right.data(), 480);
    EXPECT_EQ (blocks.left[0], 0.5f);
}

// The audio side never allocates, also when nobody drains the FIFO and it overflows.
TEST (Tuner, AudioSideNeverAllocates)
{
    Tuner tuner;
    tuner.prepare (48000.0);
    tuner.setShowing (true);
    Blocks blocks (2048);

    AllocationCounter counter;
    for (int block = 0; block < 100; ++block)
    {
        tuner.process (blocks.input.data(), blocks.left.data(), blocks.right.data(), 1 + (block * 397) % 2048);
        if (block == 50)
            tuner.setShowing (false);
    }
    EXPECT_EQ (counter.count(), 0);
}

// A rate change while the tuner shows starts the reading over at the new rate, which then reads
// right; and a string that has died away leaves the display empty after the hold time.
TEST (Tuner, FollowsARateChangeAndLetsADeadNoteGo)
{
    Tuner tuner;
    tuner.setShowing (true);
    TunerReading reading;
    for (const double rate : { 44100.0, 96000.0 })
    {
        tuner.prepare (rate);
        const auto input = renderPlucks ({ { noteFrequency (45, -12.0), 0.0, 0.3, 1.2, 5u } }, rate, (int) rate, 1.0e-4);
        const int hop = (int) (rate / 60.0);
        std::vector<float> left ((size_t) hop), right ((size_t) hop);
        for (int start = 0; start + hop <= (int) input.size(); start += hop)
        {
            tuner.process (input.data() + start, left.data(), right.data(), hop);
            reading = tuner.update();
        }
        EXPECT_TRUE (reading.hasNote);
        EXPECT_EQ (reading.midiNote, 45);
        EXPECT_NEAR (reading.cents, -12.0f, 1.0f) << rate;
    }

    std::vector<float> silence (1600, 0.0f), left (1600), right (1600);
    for (int frame = 0; frame < 90; ++frame)
    {
        tuner.process (silence.data(), left.data(), right.data(), 1600);
        reading = tuner.update();
    }
    EXPECT_FALSE (reading.hasNote);
}

TEST (Tuner, NamesNotesInScientificPitch)
{
    EXPECT_STREQ (TunerReading::noteName (23), "B");
    EXPECT_EQ (TunerReading::octave (23), 0);
    EXPECT_STREQ (TunerReading::noteName (69), "A");
    EXPECT_EQ (TunerReading::octave (69), 4);
    EXPECT_STREQ (TunerReading::noteName (61), "C#");
    EXPECT_EQ (TunerReading::octave (60), 4);
    EXPECT_EQ (TunerReading::octave (59), 3);
}
