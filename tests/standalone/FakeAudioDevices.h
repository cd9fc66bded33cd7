/*
 * FakeManager offers one FakeType per Entry, in the order given, and each FakeType hands out
 * FakeDevice objects bound to the same FakeServer, so a test steers every layer by changing that
 * server's fields between calls. FakeType lists its single "Fake card" only if the server was
 * running at the last scan. FakeDevice checks the server again when opened, pads its active
 * inputs, and passes each block given to deliver to the callback set by start.
 */
#pragma once

// Audio devices under the test's control: a device type that can come and go and refuse to
// open, and a device that announces one thing and delivers another, as real drivers do.

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace kerpow::test
{

// What a fake device type offers, and how its devices behave.
struct FakeServer
{
    // Read by FakeType at scan time and by FakeDevice at open time, so turning it off stops new
    // opens at once but leaves the listing as it was until the next scan.
    bool running = false;
    bool refusesToOpen = false;
    // Counts successful opens of every device of this server; close never lowers it.
    int opened = 0;
    int inputChannels = 4;
    // Returned to JUCE as they are; open accepts any size, listed or not.
    juce::Array<int> bufferSizes { 256 };
    int defaultBufferSize = 256;
    double sampleRate = 48000.0;
    // At least this many channels are reported active whatever was asked for (ALSA's `jack` PCM
    // has a fixed two).
    int minimumActiveInputs = 0;
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (FakeServer& s, const juce::String& deviceType)
        : juce::AudioIODevice ("Fake card", deviceType),
          server (s)
    {}
    // Closing here stops any callback, so it hears audioDeviceStopped before the device goes away.
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < server.inputChannels; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { server.sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return server.bufferSizes; }
    int getDefaultBufferSize() override { return server.defaultBufferSize; }

    // The sample rate asked for is ignored; the rate reported is always the server's current one.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int size) override
    {
        // A failed open leaves the device closed and returns a non-empty error, which is how JUCE
        // sees the failure.
        if (! server.running || server.refusesToOpen)
            return "the server is not there";
        inputs = ins;
        // Sets bits upward from channel 0 until enough are active; with input 1 asked for and a
        // minimum of 2, bit 0 is already set, bit 1 is added, giving channels 0 and 1.
        for (int i = 0; inputs.countNumberOfSetBits() < server.minimumActiveInputs; ++i)
            inputs.setBit (i);
        outputs = outs;
        bufferSize = size;
        isOpenNow = true;
        ++server.opened;
        return {};
    }
    void close() override
    {
        stop();
        isOpenNow = false;
    }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback* c) override
    {
        // A second start with the callback already running neither re-announces it nor replaces
        // it.
        if (c != nullptr && c != callback)
        {
            c->audioDeviceAboutToStart (this);
            callback = c;
        }
    }
    void stop() override
    {
        // The callback is cleared before it is told, so isPlaying is already false inside
        // audioDeviceStopped and a second stop does nothing.
        if (auto* c = std::exchange (callback, nullptr))
            c->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return server.sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** One block as the driver's thread would hand it over: these pointers, these counts. */
    void deliver (const float* const* ins, int numIns, float* const* outs, int numOuts, int numSamples)
    {
        // With no callback started, the block is dropped and the buffers are left untouched.
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, numSamples, {});
    }

private:
    FakeServer& server;
    juce::BigInteger inputs, outputs;
    int bufferSize = 0;
    bool isOpenNow = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    FakeType (const juce::String& name, FakeServer& s) : juce::AudioIODeviceType (name), server (s) {}
    // Only this snapshot decides what createDevice may build, so a test must rescan after changing
    // running.
    void scanForDevices() override { names = server.running ? juce::StringArray { "Fake card" } : juce::StringArray(); }
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override
    {
        // Every FakeDevice is named "Fake card", so this is 0 while the card is listed and -1
        // otherwise.
        return d != nullptr ? names.indexOf (d->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        // Uses the output name, falling back to the input name; any name missing from the last
        // scan yields nullptr.
        return names.contains (out.isNotEmpty() ? out : in) ? new FakeDevice (server, getTypeName()) : nullptr;
    }

private:
    FakeServer& server;
    juce::StringArray names;
};

// A device manager that knows only fake servers, listed in this order.
class FakeManager : public juce::AudioDeviceManager
{
public:
    struct Entry
    {
        juce::String typeName;
        // Not owned; the server must outlive the manager and every device it creates, which keep
        // references to it.
        FakeServer* server;
    };

    explicit FakeManager (std::vector<Entry> typesToOffer) : types (std::move (typesToOffer)) {}
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        for (const auto& entry : types)
            list.add (new FakeType (entry.typeName, *entry.server));
    }

    // Null when no device is open or the current one is not a FakeDevice.
    FakeDevice* device() { return dynamic_cast<FakeDevice*> (getCurrentAudioDevice()); }

private:
    std::vector<Entry> types;
};

} // namespace kerpow::test
