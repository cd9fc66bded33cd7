#include "engine/UserFileLimits.h"
#include "engine/UserImpulse.h"
#include "tests/audio/WavBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using kerpow::UserImpulse;
using namespace kerpow::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A cabinet-like response sampled at `rate`: a few decaying partials after a smooth 2 ms onset,
    so the same band-limited response whatever the rate (an abrupt start would alias differently
    at each rate). */
std::vector<double> cabinet (double rate, double seconds = 0.1)
{
    std::vector<double> h ((size_t) (rate * seconds));
    for (size_t i = 0; i < h.size(); ++i)
    {
        const auto t = (double) i / rate;
        const auto onset = t < 0.002 ? std::pow (std::sin (pi / 2 * t / 0.002), 2.0) : 1.0;
        h[i] = 0.5 * onset * std::exp (-t / 0.008)
             * (std::cos (2 * pi * 180 * t) + 0.6 * std::cos (2 * pi * 1500 * t) + 0.3 * std::cos (2 * pi * 5200 * t));
    }
    return h;
}

std::vector<double> interleave (const std::vector<double>& left, const std::vector<double>& right)
{
    std::vector<double> out;
    for (size_t i = 0; i < left.size(); ++i)
        out.insert (out.end(), { left[i], right[i] });
    return out;
}

UserImpulse readOk (const Bytes& bytes, const std::string& name = "ir.wav")
{
    std::string error;
    auto impulse = UserImpulse::read (bytes.data(), bytes.size(), name, error);
    EXPECT_TRUE (impulse.has_value()) << error;
    return impulse.value_or (UserImpulse {});
}

/** |H(f)| in dB of the response at `rate`. */
double magnitudeDb (const std::vector<float>& h, double rate, double frequency)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -2 * pi * frequency * (double) n / rate);
    return 20 * std::log10 (std::abs (sum) + 1e-12);
}

/** The largest difference in dB between two responses at 48 kHz over 100 Hz..8 kHz (below the
    band edge of the lowest rate tested), where the reference is within 30 dB of its loudest: the
    shape a cabinet gives, not the depth of its notches. */
double worstDifferenceDb (const std::vector<float>& response, const std::vector<float>& reference)
{
    std::vector<double> frequencies, levels;
    for (int j = 0; j < 60; ++j)
    {
        frequencies.push_back (100.0 * std::pow (80.0, j / 59.0));
        levels.push_back (magnitudeDb (reference, 48000, frequencies.back()));
    }
    const auto loudest = *std::max_element (levels.begin(), levels.end());
    double worst = 0;
    for (size_t j = 0; j < frequencies.size(); ++j)
        if (levels[j] > loudest - 30.0)
            worst = std::max (worst, std::abs (magnitudeDb (response, 48000, frequencies[j]) - levels[j]));
    return worst;
}
} // namespace

TEST (UserImpulse, EveryFormatAndRateGivesTheResponseOfTheFloatFileAtTheHostRate)
{
    const auto reference = readOk (wav ({ floatTag, 1, 48000, 32 }, cabinet (48000))).atRate (48000);
    ASSERT_GT (reference.size(), 2000u);

    struct Case
    {
        Format format;
        double toleranceDb;
    };
    // 8-bit samples carry about 48 dB of range: rounding noise is within 20 dB of the response's
    // quieter stretches, and moves them by a few dB.
    const std::vector<Case> cases {
        { { pcmTag, 1, 48000, 8 }, 5.0 },
        { { pcmTag, 1, 48000, 16 }, 0.05 },
        { { pcmTag, 1, 48000, 24 }, 0.01 },
        { { pcmTag, 1, 48000, 32 }, 0.01 },
        { { floatTag, 1, 44100, 32 }, 0.05 },
        { { floatTag, 1, 96000, 32 }, 0.05 },
        { { pcmTag, 1, 22050, 16 }, 0.1 },
        { { pcmTag, 2, 88200, 24 }, 0.05 },
        { { extensibleTag, 2, 192000, 32, std::nullopt, std::nullopt, floatTag }, 0.05 },
    };
    for (const auto& c : cases)
    {
        const auto mono = cabinet (c.format.rate);
        const auto bytes = wav (c.format, c.format.channels == 2 ? interleave (mono, mono) : mono);
        const auto label = std::to_string (c.format.bits) + " bits at " + std::to_string (c.format.rate) + " Hz, "
                         + std::to_string (c.format.channels) + " channels";
        const auto impulse = readOk (bytes);
        EXPECT_NEAR (impulse.sampleRate, c.format.rate, 0.0) << label;
        EXPECT_EQ (impulse.note.empty(), c.format.channels == 1) << label;
        EXPECT_LT (worstDifferenceDb (impulse.atRate (48000), reference), c.toleranceDb) << label;
    }
}

TEST (UserImpulse, StereoFilesGiveTheFirstChannelOrTheMeanAndLeadingSilenceIsTrimmed)
{
    const auto h = cabinet (48000);
    std::vector<double> delayed (h.size(), 0.0);
    std::copy (h.begin(), h.end() - 40, delayed.begin() + 40);
    std::vector<double> mean (h.size());
    for (size_t i = 0; i < h.size(); ++i)
        mean[i] = (double) (0.5f * ((float) h[i] + (float) delayed[i]));

    const auto same = readOk (wav ({ floatTag, 2, 48000, 32 }, interleave (h, h)));
    const auto differ = readOk (wav ({ floatTag, 2, 48000, 32 }, interleave (h, delayed)));
    EXPECT_EQ (same.samples, readOk (wav ({ floatTag, 1, 48000, 32 }, h)).samples);
    EXPECT_NE (same.note.find ("first channel"), std::string::npos) << same.note;
    EXPECT_EQ (differ.samples, readOk (wav ({ floatTag, 1, 48000, 32 }, mean)).samples);
    EXPECT_NE (differ.note.find ("mean"), std::string::npos) << differ.note;

    // 300 samples of silence and of hiss 70 dB down go; the response starts at its first sample.
    auto padded = h;
    padded.insert (padded.begin(), 300, 0.0);
    for (int i = 150; i < 300; ++i)
        padded[(size_t) i] = (i % 2 ? 1 : -1) * 0.5 * std::pow (10.0, -70.0 / 20.0);
    EXPECT_EQ (readOk (wav ({ floatTag, 1, 48000, 32 }, padded)).samples, same.samples);
}

TEST (UserImpulse, RefusalsSayWhatIsWrong)
{
    struct Case
    {
        std::string name;
        Bytes bytes;
        std::string reason;
    };
    const std::vector<Case> cases {
        { "long.wav", wav ({ pcmTag, 1, 8000, 8 }, std::vector<double> (8000 * 11, 0.1)), "11 s; up to 10 s" },
        { "surround.wav", wav ({ pcmTag, 3, 48000, 16 }, std::vector<double> (300, 0.1)), "3 channels" },
        { "silent.wav", wav ({ pcmTag, 1, 48000, 16 }, std::vector<double> (100, 0.0)), "silent" },
        { "model.json", Bytes { '{', '}' }, "not an audio file" },
        { "huge.wav", Bytes (kerpow::UserFileLimits::maxFileBytes + 1, 0), "17 MB; files up to 16 MB" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (UserImpulse::read (c.bytes.data(), c.bytes.size(), c.name, error).has_value()) << c.name;
        EXPECT_NE (error.find (c.name), std::string::npos) << error;
        EXPECT_NE (error.find (c.reason), std::string::npos) << error;
    }

    // Exactly ten seconds is still a cabinet.
    EXPECT_EQ (readOk (wav ({ pcmTag, 1, 8000, 8 }, std::vector<double> (80000, 0.1))).samples.size(), 80000u);
}
