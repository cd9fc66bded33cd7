#pragma once

#include "editor/HotSpot.h"
#include "editor/InvisibleKnob.h"
#include "editor/OverlayInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace kerpow::ui
{

// The editor's invisible controls over the painted ones: the three knobs bound to
// their parameters, the channel buttons that write the channel, the mouth, the
// caption's hint line and the licence link. They are the editor's own children;
// this class wires them to the parameters, places them over the art, and reads
// their state for the overlay's frame. Message thread.
class EditorControls
{
public:
    // Binds the knobs and the channel buttons to the parameter tree, which outlives them.
    explicit EditorControls (juce::AudioProcessorValueTreeState& parameters);

    // Makes every control a child of editor; the hint line stays hidden until its caption shows.
    void addTo (juce::Component& editor);

    // Places each control over its painted picture at artScale window pixels per art pixel.
    void setBounds (float artScale);

    // Fills in the controls' part of a frame's snapshot: each knob's position and value,
    // the one in hand or under the mouse, the one turned since the last call, the
    // channel, and the buttons' hover and press.
    void describe (OverlayInput& input);

    // Called on a channel button's click before the channel is written.
    std::function<void()> onChannelButton;

    HotSpot& mouth() noexcept { return tunerButton; }
    HotSpot& hintLine() noexcept { return inputButton; }
    HotSpot& licenceLink() noexcept { return linkButton; }

private:
    void chooseChannel (Channel channel);

    std::array<InvisibleKnob, 3> knobs; // Drive, Tone, Output
    HotSpot cleanButton { "Clean" };
    HotSpot heavyButton { "Heavy" };
    HotSpot linkButton { "Licence" };
    HotSpot tunerButton { "Tuner" }; // the mouth
    HotSpot inputButton { "Input" }; // the caption's hint line, when it is its own link
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    std::unique_ptr<juce::ParameterAttachment> channelAttachment;
    std::atomic<float>* channelValue = nullptr;
    int pendingKnobChange = -1;
};

} // namespace kerpow::ui
