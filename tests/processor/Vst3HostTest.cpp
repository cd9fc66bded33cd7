// Loads the built VST3 bundle the way a host does, through JUCE's own VST3 hosting, and checks
// that the plug-in prepares, plays, reports its latency and keeps its state across the host API.

#include "tests/processor/StateWithFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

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

    /** Peak of both output channels over a second of a guitar-like input. */
    static float playOneSecond (juce::AudioPluginInstance& plugin, double rate, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int block = 0; block < static_cast<int> (rate) / blockSize; ++block)
        {
            fillGuitarLike (buffer, rate, block * blockSize);
            plugin.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    if (! std::isfinite (buffer.getSample (c, i)))
                        return -1.0f;
                    peak = std::max (peak, std::abs (buffer.getSample (c, i)));
                }
        }
        return peak;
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

namespace
{
// JUCE's VST3 hosting keeps the plug-in's own state as the base 64 of the component's state (the
// plug-in's bytes and a trailer of JUCE's wrapper) in an XML element beside the controller's.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock changed;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
        {
            element->deleteAllChildElements();
            element->addTextElement (component.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        }
    return changed;
}
} // namespace

// A state with a file of the player's in a slot comes back from the plug-in with the same file, as
// a host saving at once after restoring would store it; a damaged copy falls back to the built-in
// cabinet, and a state from before the player's files comes back byte for byte.
TEST_F (Vst3Host, PlayersFilesRoundTripThroughTheHostApi)
{
    auto original = load (48000.0, 256);
    ASSERT_NE (original, nullptr);
    original->getParameters()[2]->setValueNotifyingHost (0.3f);
    juce::MemoryBlock before;
    original->getStateInformation (before);
    const auto plain = componentState (before);
    ASSERT_NE (kerpow::test::stateXml (plain), nullptr);
    ASSERT_TRUE (kerpow::test::embeddedFilesIn (plain).empty());

    for (const auto& c : kerpow::test::playersFileCases (plain))
    {
        SCOPED_TRACE (c.name);
        auto plugin = load (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        const auto hostState = withComponentState (before, c.state);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        const auto component = componentState (after);
        EXPECT_EQ (kerpow::test::embeddedFilesIn (component), c.files);
        EXPECT_NEAR (plugin->getParameters()[2]->getValue(), 0.3f, 1e-3f);
        if (c.files.empty())
        {
            EXPECT_EQ (component, plain) << "unchanged";
        }
        plugin->prepareToPlay (48000.0, 256);
        EXPECT_GT (playOneSecond (*plugin, 48000.0, 256), 0.01f);
        plugin->releaseResources();
    }
}

// The call orders real hosts use, through the plug-in's own VST3 interfaces where JUCE's hosting
// would add calls of its own. "off"/"on" is IAudioProcessor::setProcessing, "activate"/"deactivate"
// is IComponent::setActive, with no setupProcessing before them; every order ends with the
// instance destroyed (terminate).
TEST_F (Vst3Host, SurvivesTheCallOrdersRealHostsUse)
{
    const char* const orders[] {
        "off", // Ardour's scanner
        "off off",
        "activate deactivate", // activation without processing
        "activate on off deactivate activate",
        "reset reset save restore",
        "prepare48 play off on play",
        "prepare48 play release prepare96 play", // a rate change between activations
        "prepare96 release release reset prepare44 play",
        "restore prepare44 play reset play release",
    };

    for (const auto* order : orders)
    {
        SCOPED_TRACE (order);
        auto plugin = load (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        struct : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* found = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        auto* component = visitor.found;
        ASSERT_NE (component, nullptr);
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)),
                   Steinberg::kResultOk);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        double rate = 0.0;
        for (const auto& call : juce::StringArray::fromTokens (order, " ", ""))
        {
            if (call == "off" || call == "on")
                processor->setProcessing (call == "on");
            else if (call == "activate" || call == "deactivate")
                component->setActive (call == "activate");
            else if (call == "reset")
                plugin->reset();
            else if (call.startsWith ("prepare"))
            {
                rate = call == "prepare44" ? 44100.0 : call.getTrailingIntValue() * 1000.0;
                plugin->prepareToPlay (rate, 256);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                EXPECT_EQ (plugin->getLatencySamples() > 0, rate != 48000.0) << rate << " Hz";
            }
            else if (call == "play")
                EXPECT_GT (playOneSecond (*plugin, rate, 256), 0.01f) << rate << " Hz";
            else if (call == "release")
                plugin->releaseResources();
            else if (call == "save")
                plugin->getStateInformation (state);
            else if (call == "restore")
                plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            else
                FAIL() << "unknown call " << call;
        }
        processor->release();
    }
}
