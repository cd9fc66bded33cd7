// Loads the built VST3 bundle the way a host does, through JUCE's own VST3 hosting, and checks
// that the plug-in prepares, plays, reports its latency and keeps its state across the host API.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
class Vst3Host : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, KERPOW_VST3_BUNDLE);
        EXPECT_EQ (found.size(), 1) << "no plug-in found in " << KERPOW_VST3_BUNDLE;
        if (found.isEmpty())
            return {};
        EXPECT_EQ (found[0]->name, "Kerpow");
        EXPECT_EQ (found[0]->version, "1.0.0");

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static void fillGuitarLike (juce::AudioBuffer<float>& buffer, double sampleRate, int start)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (start + i) / sampleRate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * M_PI * 82.4 * h * t) / h;
            const auto s = static_cast<float> (0.3 * std::exp (-2.0 * std::fmod (t, 1.0)) * v);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, s);
        }
    }
};
} // namespace

TEST_F (Vst3Host, PlaysAtCommonRatesAndReportsLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 256);
        // The plug-in announces a new latency with a VST3 restart request, which the host
        // handles on its message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        if (rate == 48000.0)
        {
            EXPECT_EQ (plugin->getLatencySamples(), 0);
        }
        else
        {
            EXPECT_GT (plugin->getLatencySamples(), 0);
        }

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double energy = 0.0;
        for (int block = 0; block < static_cast<int> (rate) / 256; ++block)
        {
            fillGuitarLike (buffer, rate, block * 256);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                    energy += buffer.getSample (c, i) * buffer.getSample (c, i);
                }
        }
        EXPECT_GT (energy / rate, 1e-4) << rate << " Hz output is silent";
        plugin->releaseResources();
    }
}

TEST_F (Vst3Host, StateRoundTripsThroughTheHostApi)
{
    auto first = load (48000.0, 256);
    ASSERT_NE (first, nullptr);
    const auto& parameters = first->getParameters();
    ASSERT_GE (parameters.size(), 4);

    // The four parameters, in order, as the host lists them.
    const juce::StringArray expectedNames { "Preset", "Drive", "Tone", "Output" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (parameters[i]->getName (64), expectedNames[i]);

    parameters[1]->setValueNotifyingHost (0.8f);
    parameters[3]->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load (48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_NEAR (second->getParameters()[1]->getValue(), 0.8f, 1e-3f);
    EXPECT_NEAR (second->getParameters()[3]->getValue(), 0.25f, 1e-3f);
}
