#include "processor/KerpowAudioProcessor.h"

#include "processor/SavedStateGuard.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// Drive and Tone: 0..10 in steps of 0.01, centred on 5, shown with one decimal.
std::unique_ptr<juce::AudioParameterFloat> makeTenStep (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (0.0f, 10.0f, 0.01f, 1.0f), 5.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 1); })
            .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue(); }));
}

juce::String volumeToText (float valueDb, int)
{
    if (valueDb <= kerpow::silentVolumeDb)
        return "-inf dB";
    return juce::String (valueDb, 1) + " dB";
}

// A restored state is outside input: a value that is not a plain finite number must not reach
// the engine's smoothers, where one NaN would silence the plug-in for good.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// The learned level as a number, or NaN (which the learner's mailbox treats as empty) for any
// text that is not one. Read with from_chars, which ignores the process locale: a host running
// with a decimal comma must still read the "-20.5" that any build wrote.
float parseLevel (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        return static_cast<float> (static_cast<double> (value));
    const auto text = value.toString().trim().toStdString();
    const char* first = text.c_str();
    const char* const last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars (first, last, parsed);
    if (text.empty() || error != std::errc() || end != last)
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float> (parsed);
}

float textToVolume (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.startsWithIgnoreCase ("-inf"))
        return -60.0f;
    return trimmed.getFloatValue();
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KerpowAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { kerpow::parameterIds::channel, 1 }, "Preset",
        juce::StringArray (kerpow::channelNames, kerpow::numChannels), (int) kerpow::Channel::heavy));
    layout.add (makeTenStep (kerpow::parameterIds::drive, "Drive"));
    layout.add (makeTenStep (kerpow::parameterIds::tone, "Tone"));

    // Skewed so that 0 dB sits at mid-travel.
    juce::NormalisableRange<float> volumeRange (-60.0f, 12.0f, 0.1f);
    volumeRange.setSkewForCentre (0.0f);
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { kerpow::parameterIds::volume, 1 },
                                                             "Output", volumeRange, 0.0f,
                                                             juce::AudioParameterFloatAttributes()
                                                                 .withLabel ("dB")
                                                                 .withStringFromValueFunction (volumeToText)
                                                                 .withValueFromStringFunction (textToVolume)));

    return layout;
}

KerpowAudioProcessor::KerpowAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateTag, createParameterLayout()),
      monoInput (1, maxChunk),
      spareRight (1, maxChunk)
{
    channelParam = apvts.getRawParameterValue (kerpow::parameterIds::channel);
    driveParam = apvts.getRawParameterValue (kerpow::parameterIds::drive);
    toneParam = apvts.getRawParameterValue (kerpow::parameterIds::tone);
    volumeParam = apvts.getRawParameterValue (kerpow::parameterIds::volume);
}

KerpowAudioProcessor::~KerpowAudioProcessor() = default;

void KerpowAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, juce::jlimit (16, maxChunk, samplesPerBlock));
    // At a rate the engine refuses, the tuner must not size its analysis for it either.
    tuner.prepare (engine.isPrepared() ? sampleRate : 0.0);

    // JUCE only tells the host when the value actually changes.
    setLatencySamples (engine.latencySamples);

    // An LV2 plug-in is prepared when it is instantiated.
    announceParameterValues();
}

void KerpowAudioProcessor::announceParameterValues()
{
    // JUCE's LV2 wrapper answers no patch:Get: it only sends the values it saw change, so without
    // this a generic host shows every parameter at 0 until it is touched. Other formats read the
    // values themselves, and would take this for edits by the user.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void KerpowAudioProcessor::reset()
{
    engine.reset();
    // What was learned stays, but as a restored level: the gain takes it at once, with no glide
    // left over from before the stop, exactly as when a saved session is reopened.
    engine.inputLearner.restartFromLearnedLevel();
    tuner.reset();
}

bool KerpowAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set) {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    return monoOrStereo (layouts.getMainInputChannelSet()) && monoOrStereo (layouts.getMainOutputChannelSet());
}

void KerpowAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    kerpow::AmpControls controls;
    controls.channel = kerpow::channelFromParameter (channelParam->load());
    controls.volumeDb = finiteOr (volumeParam->load(), 0.0f);
    controls.drive = (finiteOr (driveParam->load(), 5.0f) - 5.0f) / 5.0f;
    controls.tone = (finiteOr (toneParam->load(), 5.0f) - 5.0f) / 5.0f;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    if (numOutputs == 0)
        return;

    // Hosts may play before preparing, or after a prepare at a rate the engine refused.
    if (! engine.isPrepared())
    {
        buffer.clear();
        return;
    }

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const int n = std::min (maxChunk, numSamples - offset);

        // The mono input is copied out before the engine writes channels 0 and 1, so working in
        // place on the host's buffer is safe.
        float* mono = monoInput.getWritePointer (0);
        if (numInputs == 0)
            juce::FloatVectorOperations::clear (mono, n);
        else if (numInputs == 1)
            juce::FloatVectorOperations::copy (mono, buffer.getReadPointer (0, offset), n);
        else
        {
            juce::FloatVectorOperations::add (mono, buffer.getReadPointer (0, offset),
                                              buffer.getReadPointer (1, offset), n);
            juce::FloatVectorOperations::multiply (mono, 0.5f, n);
        }

        const auto range = juce::FloatVectorOperations::findMinAndMax (mono, n);
        const auto peak = std::max (-range.getStart(), range.getEnd());
        if (peak > inputPeak.load (std::memory_order_relaxed))
            inputPeak.store (peak, std::memory_order_relaxed);

        float* left = buffer.getWritePointer (0, offset);
        float* right = numOutputs >= 2 ? buffer.getWritePointer (1, offset) : spareRight.getWritePointer (0);

        engine.process (mono, left, right, n, controls);
        tuner.process (mono, left, right, n);

        if (numOutputs == 1)
        {
            juce::FloatVectorOperations::add (left, right, n);
            juce::FloatVectorOperations::multiply (left, 0.5f, n);
        }
    }

    for (int extra = 2; extra < numOutputs; ++extra)
        buffer.clear (extra, 0, numSamples);
}

void KerpowAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (learnedInputProperty, static_cast<double> (engine.getLearnedInputDb()), nullptr);
    userFiles.save (state);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KerpowAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = SavedStateGuard::parse (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    if (tree.hasProperty (learnedInputProperty))
        engine.restoreLearnedInputDb (parseLevel (tree.getProperty (learnedInputProperty)));
    tree.removeProperty (learnedInputProperty, nullptr);
    userFiles.restore (tree);
    apvts.replaceState (tree);
    announceParameterValues();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KerpowAudioProcessor();
}
