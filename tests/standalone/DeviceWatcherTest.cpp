#include "standalone/DeviceWatcher.h"
#include "tests/standalone/FakeAudioDevices.h"

#include <gtest/gtest.h>

using kerpow::DeviceWatcher;

using kerpow::test::FakeManager;
using kerpow::test::FakeServer;

// No server at start: no device, and no crash while looking. The server starts: the default
// device opens with input 1 alone. The server stops under us: that shows; it returns: the same
// set-up reopens. A device that refuses to open is simply tried again later.
TEST (DeviceWatcher, FindsALateDeviceAndReopensOneThatCameBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeServer server;
    FakeManager manager ({ { "Fake", &server } });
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

// A new set-up on any device type: a running JACK server before the ALSA device listed first,
// input 1 alone whatever the type opened by default, both outputs, and the buffer size nearest
// 256 that the device offers. A saved set-up that cannot open (its device is gone) falls back to
// a new one.
TEST (DeviceWatcher, ANewSetupPrefersJackWithInputOneAndAShortBuffer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* what;
        bool jackRunning;
        juce::Array<int> sizes;
        const char* savedType;
        juce::String expectedType;
        int expectedSize;
    };
    const Case cases[] = {
        { "only ALSA", false, { 64, 128, 512, 1024 }, nullptr, "ALSA", 128 },
        { "JACK running", true, { 1024 }, nullptr, "JACK", 1024 },
        { "saved device gone", true, { 256, 512 }, "Gone", "JACK", 256 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeServer alsa, jack;
        alsa.running = true;
        alsa.bufferSizes = c.sizes;
        alsa.defaultBufferSize = 512;
        jack.running = c.jackRunning;
        jack.bufferSizes = c.sizes;
        jack.defaultBufferSize = c.sizes.getLast();
        FakeManager manager ({ { "ALSA", &alsa }, { "JACK", &jack } });

        std::unique_ptr<juce::XmlElement> saved;
        if (c.savedType != nullptr)
        {
            saved = std::make_unique<juce::XmlElement> ("DEVICESETUP");
            saved->setAttribute ("deviceType", c.savedType);
            saved->setAttribute ("audioOutputDeviceName", "Nowhere");
        }
        DeviceWatcher watcher (manager, 1, 2, std::move (saved));
        watcher.check();

        ASSERT_TRUE (watcher.hasOpenDevice());
        auto* device = manager.getCurrentAudioDevice();
        EXPECT_EQ (device->getTypeName(), c.expectedType);
        EXPECT_EQ (device->getActiveInputChannels(), juce::BigInteger (1)) << "input 1 alone";
        EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (3));
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.expectedSize);
    }
}

TEST (DeviceWatcher, NearestBufferSize)
{
    EXPECT_EQ (DeviceWatcher::nearestBufferSize ({ 64, 128, 256, 512 }, 512), 256);
    EXPECT_EQ (DeviceWatcher::nearestBufferSize ({ 480, 1024 }, 1024), 480);
    EXPECT_EQ (DeviceWatcher::nearestBufferSize ({}, 512), 512) << "no list: the device's default";
}
