/*
 * Builds an audio processor that passes no audio but owns the parameter tree the editor reads,
 * plus atomics for published engine values. The constructor hands makeLayout's parameters to
 * apvts; callers read parameters through apvts and store into engine directly.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kerpow::ui::test
{

// A processor with the parameter tree and published engine values the editor
// reads: "mode" (Clean, Heavy; Heavy by default), "drive" and "tone" (0..10,
// default 5) and "volume" (-60..+12 dB, 0 dB at mid-travel, default 0).
class EditorTestProcessor final : public juce::AudioProcessor
{
public:
    // Atomics let one thread publish a level and block count while another reads them without a
    // lock.
    struct Engine
    {
        std::atomic<float> outputRms { 0.0f };
        std::atomic<int> blockCounter { 0 };
    };

    // apvts takes *this after the base is built so it can attach its parameters; the null undo
    // manager keeps no undo history.
    EditorTestProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          apvts (*this, nullptr, "Kerpow", makeLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // The default index 1 selects "Heavy"; the id is "mode" but the shown name is "Preset".
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("mode", 1), "Preset",
                                                                  juce::StringArray { "Clean", "Heavy" }, 1));
        for (const auto* id : { "drive", "tone" })
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, 1), id,
                                                                     juce::NormalisableRange<float> (0.0f, 10.0f, 0.01f), 5.0f));
        juce::NormalisableRange<float> volume (-60.0f, 12.0f, 0.1f);
        // Centring the skew on 0 dB puts 0 dB at normalised 0.5, so the 12 dB above it gets as
        // much travel as the 60 dB below.
        volume.setSkewForCentre (0.0f);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("volume", 1), "Output", volume, 0.0f));
        return layout;
    }

    const juce::String getName() const override { return "Kerpow"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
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
    // With empty state methods, parameter values are neither saved nor restored.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
    Engine engine;
};

} // namespace kerpow::ui::test
