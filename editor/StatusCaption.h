#pragma once

#include "editor/ArtLayout.h"
#include "editor/DisplayScales.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// What keeps the standalone silent, most basic first.
enum class AudioProblem
{
    none,
    noDevice,   // no audio device is open
    inputMuted, // the feedback guard silences the input
    noInput     // the device runs but nothing has arrived on the chosen input for a while
};

// The caption the mouth shows in place of the meter when the standalone cannot make sound, and
// what a click on it does. Plain state updated once per frame and painted in art pixels, so the
// rules can be tested without a window. Plug-in hosts never see one. Message thread.
class StatusCaption
{
public:
    static constexpr double noInputSeconds = 4.0;  // silence on the input before it is called out
    static constexpr float silentInputDb = -90.0f; // peaks below this count as nothing

    // What the editor sees in one frame.
    struct Observation
    {
        bool standalone = false; // only the standalone app reports its device
        bool deviceOpen = true;
        bool inputMuted = false;
        bool audioRunning = false;                    // audio blocks are arriving
        float inputPeakDb = DisplayScales::silenceDb; // the input's peak since the last frame, dBFS
    };

    // Takes one frame's observation at nowSeconds and returns the problem to show.
    AudioProblem update (const Observation& observation, double nowSeconds) noexcept;

    AudioProblem getProblem() const noexcept { return problem; }

    // "NO AUDIO DEVICE", "INPUT MUTED", "NO INPUT"; empty for none.
    static const char* caption (AudioProblem problem) noexcept;
    // What a click does, as the line under the caption says it.
    static const char* hint (AudioProblem problem) noexcept;
    // A second, smaller line under the hint; empty when there is none.
    static const char* secondHint (AudioProblem problem) noexcept;
    // True when the cure is unmuting, false when it is the audio settings.
    static bool clickUnmutes (AudioProblem problem) noexcept { return problem == AudioProblem::inputMuted; }
    // Whether a click on the mouth still opens the tuner while the problem shows: a silent input
    // may only mean that nobody has played yet. The hint line then carries the cure as its own
    // click area (hintArea), painted as a link.
    static bool mouthStillTunes (AudioProblem problem) noexcept
    {
        return problem == AudioProblem::none || problem == AudioProblem::noInput;
    }
    static bool hintIsOwnButton (AudioProblem problem) noexcept { return problem == AudioProblem::noInput; }

    // The display area inside the mouth, art pixels.
    static juce::Rectangle<float> area() noexcept;
    // Everything paint draws: the display area, and the glow reaching past it.
    static juce::Rectangle<float> bounds() noexcept { return area().getUnion (glowArea()); }

    // The pulse moves in this many steps from dim to bright: a step moves the caption's colour by
    // about four levels and its glow by two, too little to see.
    static constexpr int pulseSteps = 24;

    // Draws the caption and its hint into the mouth; pulse (0..1) brightens the caption.
    static void paint (juce::Graphics& g, AudioProblem problem, float pulse);

    // The parts of paint, for a renderer that keeps pictures of them: the glow behind the words
    // at an opacity, and the words: the caption alone in a colour, the rest (the shadows and the
    // hint, which the caption does not overlap), or all of them. Art pixels.
    enum class Words
    {
        all,
        caption,
        rest
    };
    static float glowOpacity (float pulse) noexcept { return 0.12f + 0.18f * pulse; }
    static juce::Colour captionColour (float pulse) noexcept;
    static void paintGlow (juce::Graphics& g, float opacity);
    static void paintWords (juce::Graphics& g, AudioProblem problem, juce::Colour caption, Words words);
    // What paintGlow and paintWords can touch.
    static juce::Rectangle<float> glowArea() noexcept { return ArtLayout::captionGlow.rect(); }
    static juce::Rectangle<float> wordsArea() noexcept { return ArtLayout::captionWords.rect(); }
    // The caption's headline, and the hint line under it, art pixels.
    static juce::Rectangle<float> headlineArea() noexcept { return ArtLayout::captionHeadline.rect(); }
    static juce::Rectangle<float> hintArea() noexcept { return ArtLayout::captionHint.rect(); }

private:
    AudioProblem problem = AudioProblem::none;
    double lastHeard = -1.0; // seconds; the last frame with input, or without a reason to expect it
};

} // namespace kerpow::ui
