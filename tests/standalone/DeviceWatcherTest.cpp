#include "standalone/DeviceWatcher.h"

#include <gtest/gtest.h>

using kerpow::DeviceWatcher;

namespace
{
// A sound server that can come and go, and refuse to open.
struct FakeServer
{
    bool running = false;
    bool refusesToOpen = false;
    int opened = 0;
};

class FakeDevice : public juce::AudioIODevice
{
public:
    explicit FakeDevice (FakeServer& s) : juce::AudioIODevice ("Fake card", "Fake"), server (s) {}
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2", "In 3", "In 4" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        if (! server.running || server.refusesToOpen)
            return "the server is not there";
        inputs = ins;
        outputs = outs;
        isOpenNow = true;
        ++server.opened;
        return {};
    }
    void close() override { isOpenNow = false; callback = nullptr; }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback* c) override { callback = c; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeServer& server;
    juce::BigInteger inputs, outputs;
    bool isOpenNow = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (FakeServer& s) : juce::AudioIODeviceType ("Fake"), server (s) {}
    void scanForDevices() override { names = server.running ? juce::StringArray { "Fake card" } : juce::StringArray(); }
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? names.indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        return names.contains (out.isNotEmpty() ? out : in) ? new FakeDevice (server) : nullptr;
    }

private:
    FakeServer& server;
    juce::StringArray names;
};

// A device manager that knows only the fake server.
class FakeManager : public juce::AudioDeviceManager
{
public:
    explicit FakeManager (FakeServer& s) : server (s) {}
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add (new FakeType (server)); }

private:
    FakeServer& server;
};
} // namespace

// No server at start: no device, and no crash while looking. The server starts: the default
// device opens with input 1 alone. The server stops under us: that shows; it returns: the same
// set-up reopens. A device that refuses to open is simply tried again later.
TEST (DeviceWatcher, FindsALateDeviceAndReopensOneThatCameBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeServer server;
    FakeManager manager (server);
    manager.initialise (1, 2, nullptr, true);
    DeviceWatcher watcher (manager, 1, 2, nullptr);

    EXPECT_FALSE (watcher.hasOpenDevice());
    watcher.check();
    EXPECT_FALSE (watcher.hasOpenDevice());

    server.running = true;
    watcher.check();
    ASSERT_TRUE (watcher.hasOpenDevice());
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels(), juce::BigInteger (1)) << "input 1 alone";
    watcher.check(); // remembers the working set-up

    // The player picks inputs 2 and 4 one by one; that choice survives the server going away.
    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (1);
    setup.inputChannels.setBit (3);
    EXPECT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    watcher.check();

    server.running = false;
    manager.getCurrentAudioDevice()->close();
    EXPECT_FALSE (watcher.hasOpenDevice());
    watcher.check();
    EXPECT_FALSE (watcher.hasOpenDevice());

    server.running = true;
    server.refusesToOpen = true;
    watcher.check();
    EXPECT_FALSE (watcher.hasOpenDevice());

    server.refusesToOpen = false;
    watcher.check();
    ASSERT_TRUE (watcher.hasOpenDevice());
    auto expected = juce::BigInteger();
    expected.setBit (1);
    expected.setBit (3);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels(), expected);
}
