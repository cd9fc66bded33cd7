#pragma once

#include "engine/AmpEngine.h"
#include "engine/Tuner.h"
#include "processor/ParameterIds.h"
#include "processor/StandaloneLink.h"
#include "processor/UserFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/**
 * The plug-in: four parameters in a value tree, the amp engine, and the glue that turns any
 * mono or stereo bus layout into one mono input and a left/right output for the engine.
 *
 * Threads: the host's thread constructs and prepares; the audio thread runs processBlock, which
 * never allocates or locks; the message thread saves and restores state and runs the editor.
 * Every call may come in any order a plug-in format allows: unprepared, or prepared at a rate the
 * engine refuses, the processor outputs silence.
 */
class KerpowAudioProcessor final : public juce::AudioProcessor
{
public:
    /** The largest run of samples handed to the engine in one call. */
    static constexpr int maxChunk = 2048;

    KerpowAudioProcessor();
    ~KerpowAudioProcessor() override;

    /** The four parameters channel, drive, tone and volume (see parameterIds), in that order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    /** Hosts call this when playback stops or processing is switched off: clears every reverb
        tail, gate, cabinet and crossfade, so the next start sounds like a freshly prepared
        processor given this one's saved state. Never allocates. */
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Kerpow"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 1.6; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The tag of the state's XML element. */
    static constexpr const char* stateTag = "Kerpow";

    /** The attribute of the state's XML element that keeps the learned input level, dBFS. */
    static constexpr const char* learnedInputProperty = "learnedInputDb";

    /** The parameter tree as XML (tag stateTag) in JUCE's binary wrapper, with the learned input
        level added as learnedInputProperty and an embedded copy of each file of the player's in a
        slot (none while all slots are built-in). Message thread; allocates. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores what getStateInformation wrote. Anything else (another tag, damaged or random
        bytes) is ignored and changes nothing. Message thread; allocates. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;
    kerpow::AmpEngine engine;

    /** The tuner in the display: while it shows, the output is muted. Not part of the state. */
    kerpow::Tuner tuner;

    /** Highest absolute input sample since the editor last took it (exchange with 0), linear.
        Written by the audio thread, taken by the editor to notice an input that carries nothing. */
    std::atomic<float> inputPeak { 0.0f };

    /** Set by the standalone application while it owns this processor; null in plug-in hosts.
        Message thread. */
    kerpow::StandaloneLink* standaloneLink = nullptr;

    /** The player's own amp models and cabinets in the channels' slots. */
    UserFiles userFiles { engine };

private:
    /** In an LV2 host, sends every parameter's current value out as if it had just changed, so
        that the wrapper tells the host. Does nothing in other formats. */
    void announceParameterValues();

    std::atomic<float>* channelParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* volumeParam = nullptr;

    juce::AudioBuffer<float> monoInput;
    juce::AudioBuffer<float> spareRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KerpowAudioProcessor)
};
