/*
 * Decides which audio problem, if any, the standalone's mouth shows, and paints it. update turns
 * each frame's observation into a problem, using lastHeard as the last time silence was not
 * suspicious. caption, hint and secondHint supply the words. paint draws the glow and then all the
 * words; paintGlow and paintWords can also be called on their own.
 */
#include "editor/StatusCaption.h"

#include "editor/ArtLayout.h"
#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"

namespace kerpow::ui
{

AudioProblem StatusCaption::update (const Observation& seen, double now) noexcept
{
    // Returns none without touching lastHeard.
    if (! seen.standalone)
        return problem = AudioProblem::none;

    // Silence on the input only counts while it is expected to carry something.
    const bool expectingInput = seen.deviceOpen && ! seen.inputMuted && seen.audioRunning;
    // The first call, any frame with no reason to expect input, and any peak above -90 dB restart
    // the silence clock. Example: device open, unmuted and running, with peaks at -120 dB from t =
    // 10 s: noInput shows from t = 14 s.
    if (lastHeard < 0.0 || ! expectingInput || seen.inputPeakDb > silentInputDb)
        lastHeard = now;

    // Checked most basic first, so a closed device hides a mute, and a mute hides silence.
    if (! seen.deviceOpen)
        problem = AudioProblem::noDevice;
    else if (seen.inputMuted)
        problem = AudioProblem::inputMuted;
    else if (now - lastHeard >= noInputSeconds)
        problem = AudioProblem::noInput;
    else
        problem = AudioProblem::none;
    return problem;
}

const char* StatusCaption::caption (AudioProblem p) noexcept
{
    switch (p)
    {
        case AudioProblem::noDevice: return "NO AUDIO DEVICE";
        case AudioProblem::inputMuted: return "INPUT MUTED";
        case AudioProblem::noInput: return "NO INPUT";
        case AudioProblem::none: break;
    }
    // Any other value also gets the empty string.
    return "";
}

const char* StatusCaption::hint (AudioProblem p) noexcept
{
    switch (p)
    {
        case AudioProblem::noDevice: return "CLICK TO PICK A DEVICE";
        case AudioProblem::inputMuted: return "CLICK TO UNMUTE";
        case AudioProblem::noInput: return "CHOOSE THE INPUT HERE";
        case AudioProblem::none: break;
    }
    return "";
}

const char* StatusCaption::secondHint (AudioProblem p) noexcept
{
    return p == AudioProblem::noInput ? "OR CLICK THE MOUTH TO TUNE" : "";
}

juce::Rectangle<float> StatusCaption::area() noexcept
{
    return ArtLayout::displayArea.rect();
}

void StatusCaption::paint (juce::Graphics& g, AudioProblem p, float pulse)
{
    if (p == AudioProblem::none)
        return;
    paintGlow (g, glowOpacity (pulse));
    paintWords (g, p, captionColour (pulse), Words::all);
}

juce::Colour StatusCaption::captionColour (float pulse) noexcept
{
    return juce::Colour (0xffff4d1a).interpolatedWith (juce::Colour (0xffffb347), pulse);
}

void StatusCaption::paintGlow (juce::Graphics& g, float opacity)
{
    const auto glow = juce::Colour (0xffff4a12).withAlpha (opacity);
    g.setGradientFill (juce::ColourGradient (glow, ArtLayout::captionGlowCentre.x, ArtLayout::captionGlowCentre.y,
                                             glow.withAlpha (0.0f), ArtLayout::captionGlowEdgeX,
                                             ArtLayout::captionGlowCentre.y, true));
    g.fillEllipse (glowArea());
}

void StatusCaption::paintWords (juce::Graphics& g, AudioProblem p, juce::Colour captionColour, Words words)
{
    const auto text = juce::String (caption (p));
    const auto box = headlineArea();
    // "NO AUDIO DEVICE" (15 characters) gets the 50 size; the two shorter captions get 62.
    g.setFont (comicFont (text.length() > 12 ? 50.0f : 62.0f));
    // With caption, only the coloured headline is drawn. With rest, only its shadow (offset 3,4)
    // and the hint lines are drawn. With all, the shadow is drawn first, so the headline sits on
    // top.
    if (words != Words::caption)
    {
        g.setColour (palette::mouth);
        drawDisplayText (g, text, box.translated (3.0f, 4.0f), juce::Justification::centred);
    }
    if (words != Words::rest)
    {
        g.setColour (captionColour);
        drawDisplayText (g, text, box, juce::Justification::centred);
    }
    if (words == Words::caption)
        return;

    const auto shadow = palette::mouth;
    const auto drawLine = [&g, shadow] (const char* lineText, juce::Rectangle<float> line, juce::Colour colour,
                                        bool underlined) {
        drawShadowedDisplayText (g, lineText, line, colour, shadow, { 2.0f, 2.0f }, juce::Justification::centred);
        if (! underlined)
            return;
        // A link's underline, as wide as the words, with the same shadow.
        const auto width = g.getCurrentFont().getStringWidthFloat (lineText);
        const auto under = juce::Rectangle<float> (line.getCentreX() - 0.5f * width, line.getBottom() - 3.0f, width,
                                                   2.5f);
        g.setColour (shadow);
        g.fillRect (under.translated (2.0f, 2.0f));
        g.setColour (colour);
        g.fillRect (under);
    };

    // The hint is set at 27, and the second hint at 22 with its box 38 pixels lower.
    g.setFont (comicFont (27.0f));
    drawLine (hint (p), hintArea(), palette::paper.withAlpha (0.9f), hintIsOwnButton (p));
    // secondHint is empty for every problem except noInput, so only that problem draws a second
    // line.
    if (*secondHint (p) != 0)
    {
        g.setFont (comicFont (22.0f));
        drawLine (secondHint (p), hintArea().translated (0.0f, 38.0f), palette::paper.withAlpha (0.75f), false);
    }
}

} // namespace kerpow::ui
