#include "processor/KerpowAudioProcessor.h"
#include "standalone/StandaloneAudio.h"
#include "tests/standalone/FakeAudioDevices.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using kerpow::StandaloneAudio;
using kerpow::test::FakeManager;
using kerpow::test::FakeServer;

namespace
{
constexpr int slack = 4; // pointer slots past what a device hands over, all null

// What a device announces when it starts, and what its callbacks then hand over.
struct DeviceBehaviour
{
    const char* what;
    int requestedInputs;     // input channels asked for (1 = input 1 alone)
    int minimumActiveInputs; // inputs the device reports active regardless
    int deliveredInputs;     // input pointers it passes
    bool nullInput;          // ... the first of which is null
    int announcedBlock;
    int deliveredBlock;
    int deliveredOutputs;
    bool nullOutput;
    double sampleRate;
};

// Every way a device seen in the wild (or allowed by the interface) breaks its announcement.
const DeviceBehaviour behaviours[] = {
    // ALSA's `jack` PCM with input 1 asked for: both inputs reported active, one pointer passed.
    { "ALSA jack PCM, input 1 alone", 1, 2, 1, false, 512, 512, 2, false, 48000.0 },
    { "ALSA jack PCM, both inputs", 2, 2, 2, false, 512, 512, 2, false, 48000.0 },
    { "JACK, 256-sample blocks", 1, 0, 1, false, 256, 256, 2, false, 48000.0 },
    // A JACK server that changed its block size under a running client.
    { "block grew after the start", 1, 0, 1, false, 256, 1024, 2, false, 48000.0 },
    { "block shrank after the start", 1, 0, 1, false, 256, 64, 2, false, 48000.0 },
    { "input port without a buffer", 1, 0, 1, true, 256, 256, 2, false, 44100.0 },
    { "no input channel at all", 1, 0, 0, false, 256, 256, 2, false, 96000.0 },
    { "more input pointers than announced", 1, 0, 3, false, 128, 128, 2, false, 48000.0 },
    { "one output pointer of two", 1, 0, 1, false, 256, 256, 1, false, 48000.0 },
    { "an output port without a buffer", 1, 0, 1, false, 256, 256, 2, true, 48000.0 },
    // Announcements nothing can be prepared for: no block size, no rate.
    { "no block size", 1, 0, 1, false, 0, 256, 2, false, 48000.0 },
    { "no sample rate", 1, 0, 1, false, 256, 256, 2, false, 0.0 },
};

// A device's own buffers for one block: a guitar-like tone on every input, outputs filled with
// a marker value the processed sound never has.
struct DeviceBuffers
{
    static constexpr float marker = 1234.5f;

    DeviceBuffers (const DeviceBehaviour& b, int blockIndex)
        : input (std::max (1, b.deliveredInputs), b.deliveredBlock),
          output (2, b.deliveredBlock)
    {
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            for (int i = 0; i < b.deliveredBlock; ++i)
                input.setSample (channel, i, 0.3f * std::sin (0.0577f * (float) (blockIndex * b.deliveredBlock + i)));
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (output.getWritePointer (channel), marker, b.deliveredBlock);

        inputPointers.assign ((size_t) (b.deliveredInputs + slack), nullptr);
        for (int channel = 0; channel < b.deliveredInputs; ++channel)
            inputPointers[(size_t) channel] = input.getReadPointer (channel);
        if (b.nullInput)
            inputPointers[0] = nullptr;
        outputPointers.assign ((size_t) (b.deliveredOutputs + slack), nullptr);
        for (int channel = 0; channel < b.deliveredOutputs; ++channel)
            outputPointers[(size_t) channel] = output.getWritePointer (channel);
        if (b.nullOutput)
            outputPointers[1] = nullptr;
    }

    juce::AudioBuffer<float> input, output;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

struct Played
{
    bool finite = true;
    bool markerLeft = false; // a delivered output sample the callback did not write
    bool dryCopy = false;    // an output block identical to the dry input
    float peak = 0.0f;
    long allocations = 0;
};

Played play (const DeviceBehaviour& b, bool muted, int blocks)
{
    FakeServer server;
    server.running = true;
    server.minimumActiveInputs = b.minimumActiveInputs;
    server.bufferSizes = { b.announcedBlock };
    server.defaultBufferSize = b.announcedBlock;
    server.sampleRate = b.sampleRate;
    FakeManager manager ({ { "Fake", &server } });

    juce::PropertySet settings;
    settings.setValue (StandaloneAudio::muteInputKey, muted);
    StandaloneAudio audio (manager, &settings, [] { return std::make_unique<KerpowAudioProcessor>(); });

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = "Fake card";
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, b.requestedInputs, true);
    setup.outputChannels.setRange (0, 2, true);
    setup.sampleRate = b.sampleRate;
    setup.bufferSize = b.announcedBlock;
    manager.getAvailableDeviceTypes();
    manager.setCurrentAudioDeviceType ("Fake", false);
    EXPECT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    auto* device = manager.device();
    if (device == nullptr)
    {
        ADD_FAILURE() << "no device opened";
        return {};
    }

    Played played;
    for (int block = 0; block < blocks; ++block)
    {
        DeviceBuffers buffers (b, block);
        {
            // The first block may size JUCE's own scratch; every later one must not allocate.
            kerpow::test::AllocationCounter counter;
            device->deliver (buffers.inputPointers.data(), b.deliveredInputs, buffers.outputPointers.data(),
                             b.deliveredOutputs, b.deliveredBlock);
            if (block > 0)
                played.allocations += counter.count();
        }

        for (int channel = 0; channel < b.deliveredOutputs; ++channel)
        {
            if (buffers.outputPointers[(size_t) channel] == nullptr)
                continue;
            const auto* out = buffers.output.getReadPointer (channel);
            bool same = b.deliveredInputs > 0 && ! b.nullInput;
            for (int i = 0; i < b.deliveredBlock; ++i)
            {
                played.finite = played.finite && std::isfinite (out[i]);
                played.markerLeft = played.markerLeft || out[i] == DeviceBuffers::marker;
                played.peak = std::max (played.peak, std::abs (out[i]));
                same = same && out[i] == buffers.input.getSample (0, i);
            }
            played.dryCopy = played.dryCopy || same;
        }
    }
    return played;
}
} // namespace

// The standalone's audio path as the application builds it (device manager, guard, processor
// player, the real processor) under every device behaviour above, muted and not: nothing is read
// outside the buffers handed over (a null pointer would crash here, an overrun shows under the
// sanitizers), every output sample delivered is written, finite and processed (never a copy of
// the dry input), sound comes out when the input is live, and no block allocates.
TEST (StandaloneAudio, EveryDeviceBehaviourPlaysSafely)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& behaviour : behaviours)
    {
        for (const bool muted : { false, true })
        {
            SCOPED_TRACE (juce::String (behaviour.what) + (muted ? ", muted" : ", unmuted"));
            const auto played = play (behaviour, muted, 48);
            EXPECT_TRUE (played.finite);
            EXPECT_FALSE (played.markerLeft);
            EXPECT_FALSE (played.dryCopy);
            EXPECT_EQ (played.allocations, 0);
            const auto live = ! muted && behaviour.deliveredInputs > 0 && ! behaviour.nullInput
                           && behaviour.announcedBlock > 0 && behaviour.sampleRate > 0.0;
            if (live)
                EXPECT_GT (played.peak, 1.0e-3f) << "the amp's sound comes out";
            else
                EXPECT_LT (played.peak, 1.0e-3f) << "silence in, no sound out";
        }
    }
}

// The mute choice and the processor's state come back from the settings; a first run is muted.
TEST (StandaloneAudio, SettingsComeBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::PropertySet settings;
    {
        FakeManager manager ({});
        StandaloneAudio audio (manager, &settings, [] { return std::make_unique<KerpowAudioProcessor>(); });
        EXPECT_TRUE ((bool) audio.getMuteInputValue().getValue()) << "a first run starts muted";
        audio.getMuteInputValue() = false;
        audio.getProcessor()->getParameters()[1]->setValueNotifyingHost (0.9f);
        audio.saveToSettings();
    }
    FakeManager manager ({});
    StandaloneAudio audio (manager, &settings, [] { return std::make_unique<KerpowAudioProcessor>(); });
    EXPECT_FALSE ((bool) audio.getMuteInputValue().getValue());
    EXPECT_NEAR (audio.getProcessor()->getParameters()[1]->getValue(), 0.9f, 1.0e-3f);
}

// A state file loads when it holds a Kerpow state; any other file is refused and changes nothing,
// so the user is told rather than left guessing.
TEST (StandaloneAudio, LoadingAStateFileRefusesWhatIsNotAState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeManager manager ({});
    StandaloneAudio audio (manager, nullptr, [] { return std::make_unique<KerpowAudioProcessor>(); });
    auto& parameter = *audio.getProcessor()->getParameters()[1];
    const juce::TemporaryFile saved, other;

    parameter.setValueNotifyingHost (0.9f);
    ASSERT_TRUE (audio.saveStateToFile (saved.getFile()));
    parameter.setValueNotifyingHost (0.1f);

    juce::MemoryBlock foreignState;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), foreignState);
    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        { "text", juce::MemoryBlock ("not a state", 11) },
        { "another plug-in's state", foreignState },
        { "empty", {} },
    };
    for (const auto& [what, bytes] : refused)
    {
        ASSERT_TRUE (other.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_FALSE (audio.loadStateFromFile (other.getFile())) << what;
        EXPECT_NEAR (parameter.getValue(), 0.1f, 1.0e-3f) << what;
    }
    EXPECT_FALSE (audio.loadStateFromFile (other.getFile().getSiblingFile ("missing"))) << "missing";

    EXPECT_TRUE (audio.loadStateFromFile (saved.getFile()));
    EXPECT_NEAR (parameter.getValue(), 0.9f, 1.0e-3f);
}

namespace
{
// A processor that looks, while it runs, at what the device's output buffer holds at that moment:
// what a sound server reading a late client's buffers would hear.
class OutputWatcher : public juce::AudioProcessor
{
public:
    OutputWatcher()
        : AudioProcessor (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::mono())
                              .withOutput ("Out", juce::AudioChannelSet::mono()))
    {}

    const float* deviceOutput = nullptr;
    int numSamples = 0;
    bool sawDeviceOutputChange = false;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int i = 0; i < numSamples && deviceOutput != nullptr; ++i)
            sawDeviceOutputChange = sawDeviceOutputChange || deviceOutput[i] != DeviceBuffers::marker;
        buffer.applyGain (0.5f);
    }

    const juce::String getName() const override { return "watcher"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

// The device's output buffer receives finished output only: while the processor runs it still
// holds what was there before (JUCE's player alone copies the dry input into it first), and
// afterwards it holds the processed block.
TEST (StandaloneAudio, TheDeviceOutputNeverHoldsTheDryInput)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeServer server;
    server.running = true;
    FakeManager manager ({ { "Fake", &server } });
    juce::PropertySet settings;
    settings.setValue (StandaloneAudio::muteInputKey, false);
    StandaloneAudio audio (manager, &settings, [] { return std::make_unique<OutputWatcher>(); });
    auto& watcher = dynamic_cast<OutputWatcher&> (*audio.getProcessor());
    manager.initialise (1, 1, nullptr, true);
    ASSERT_NE (manager.device(), nullptr);

    const DeviceBehaviour mono { "mono", 1, 0, 1, false, 256, 256, 1, false, 48000.0 };
    DeviceBuffers buffers (mono, 3);
    watcher.deviceOutput = buffers.output.getReadPointer (0);
    watcher.numSamples = mono.deliveredBlock;
    manager.device()->deliver (buffers.inputPointers.data(), 1, buffers.outputPointers.data(), 1, mono.deliveredBlock);

    EXPECT_FALSE (watcher.sawDeviceOutputChange);
    for (int i = 0; i < mono.deliveredBlock; ++i)
        ASSERT_EQ (buffers.output.getSample (0, i), 0.5f * buffers.input.getSample (0, i)) << i;
}

// A device that restarts at another rate and block size (a JACK server restarted with new
// settings, a card switched by the player) is played on at once, with nothing allocated per block
// after the first.
TEST (StandaloneAudio, ADeviceRestartingAtAnotherRateAndBlockSizePlaysOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeServer server;
    server.running = true;
    server.bufferSizes = { 128, 1024 };
    FakeManager manager ({ { "Fake", &server } });
    juce::PropertySet settings;
    settings.setValue (StandaloneAudio::muteInputKey, false);
    StandaloneAudio audio (manager, &settings, [] { return std::make_unique<KerpowAudioProcessor>(); });
    manager.initialise (1, 2, nullptr, true);

    for (const auto& [rate, block] :
         { std::pair { 48000.0, 128 }, std::pair { 96000.0, 1024 }, std::pair { 44100.0, 128 } })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block));
        server.sampleRate = rate;
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = rate;
        setup.bufferSize = block;
        manager.closeAudioDevice();
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_EQ (manager.device()->getCurrentBufferSizeSamples(), block);

        const DeviceBehaviour b { "restarted", 1, 0, 1, false, block, block, 2, false, rate };
        float peak = 0.0f;
        long allocations = 0;
        for (int index = 0; index < 96000 / block; ++index)
        {
            DeviceBuffers buffers (b, index);
            kerpow::test::AllocationCounter counter;
            manager.device()->deliver (buffers.inputPointers.data(), 1, buffers.outputPointers.data(), 2, block);
            if (index > 0)
                allocations += counter.count();
            peak = std::max (peak, buffers.output.getMagnitude (0, block));
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_GT (peak, 1.0e-3f);
        EXPECT_LT (peak, DeviceBuffers::marker);
    }
}
