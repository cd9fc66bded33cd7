#pragma once

#include "processor/KerpowAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kerpow::test
{

/** A processor with JUCE's message machinery running, as a host would have it. */
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    static void setParameter (KerpowAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A plucked-string-like test tone: decaying harmonics at 110 Hz, peaking near -6 dBFS. */
    static void fillGuitarLike (juce::AudioBuffer<float>& buffer, double sampleRate, int startSample = 0)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (startSample + i) / sampleRate;
            const double envelope = std::exp (-3.0 * std::fmod (t, 1.0));
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * M_PI * 110.0 * h * t) / h;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, static_cast<float> (0.25 * envelope * v));
        }
    }
};

} // namespace kerpow::test
