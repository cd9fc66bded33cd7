/*
 * Turns the player's file messages and refused drops into a headline, a short detail and the full
 * text, and times how long they show. show stores the words, and the next update starts the clock
 * from that frame's time. Later updates hide the notice once its seconds have passed. update
 * reports each appearance and disappearance once. paint is static, so it draws whatever words it
 * is given.
 */
#include "editor/FileNotice.h"

#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"
#include "editor/StatusCaption.h"

#include <optional>

namespace kerpow::ui
{

namespace
{
// A message's text after the file's name in front of it; nothing when it does not begin so.
std::optional<juce::String> afterName (const juce::String& text, const juce::String& name)
{
    // An empty name never matches. For example, "amp.nam: too short" with the name "amp.nam" gives
    // "too short".
    if (name.isNotEmpty() && text.startsWith (name + ": "))
        return text.substring (name.length() + 2);
    return std::nullopt;
}

// The refusal's reason without the file's name in front, up to its first clause: the rest waits
// for the click.
juce::String shortReason (const juce::String& text, const juce::String& name)
{
    const auto reason = afterName (text, name).value_or (text);
    const auto clause = reason.indexOf ("; ");
    // A "; " at position 0 leaves the reason whole. For "bad rate; expected 48000" this keeps "bad
    // rate".
    return clause > 0 ? reason.substring (0, clause) : reason;
}

// The largest font from height down to smallest at which text fits width; the text is cut with
// an ellipsis when even the smallest is too wide.
juce::Font fitted (const juce::String& text, float height, float smallest, float width)
{
    auto font = comicFont (height);
    // The height shrinks 2 pixels at a time: 58, 56 and so on down to 34 for the headline, or 27,
    // 25, 23, 21, 19 for the detail. It stops at the smallest size even if the text is still too
    // wide.
    while (height > smallest && font.getStringWidthFloat (text) > width)
    {
        height -= 2.0f;
        font = comicFont (height);
    }
    return font;
}

void drawShadowed (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour,
                   float offset)
{
    drawShadowedDisplayText (g, text, box, colour, palette::mouth, { offset, offset * 1.3f },
                             juce::Justification::centred, true);
}
} // namespace

double FileNotice::Words::seconds() const noexcept
{
    if (refusal)
        return refusalSeconds;
    // A loaded file with a note sets full, so that notice stays 5 s instead of 2.
    return full.isNotEmpty() ? noteSeconds : nameSeconds;
}

FileNotice::Words FileNotice::describe (const UserFiles::Message& message)
{
    using Slot = kerpow::ChannelSlots::Slot;
    const auto text = juce::String::fromUTF8 (message.text.c_str());
    const auto name = juce::String::fromUTF8 (message.name.c_str());
    Words w;
    w.refusal = message.refusal;
    if (message.refusal)
    {
        // A refusal with no slot is a general file problem. Otherwise the slot names what was
        // refused.
        w.headline = ! message.slot.has_value()   ? "FILE PROBLEM"
                   : *message.slot == Slot::model ? "MODEL REFUSED"
                                                  : "CABINET REFUSED";
        w.detail = shortReason (text, name);
        w.full = text;
        return w;
    }
    // A message without a name uses its whole text as the headline.
    w.headline = name.isNotEmpty() ? name : text;
    const auto note = afterName (text, name).value_or (juce::String());
    if (note.isNotEmpty())
    {
        w.detail = note;
        w.full = text;
    }
    else
    {
        // An optional with no slot compares unequal to cabinet, so a message without a slot reads
        // as a model.
        w.detail = message.slot == Slot::cabinet ? "CABINET LOADED" : "AMP MODEL LOADED";
    }
    return w;
}

FileNotice::Words FileNotice::refusedDrop (const juce::String& fileName, const juce::String& reason)
{
    Words w;
    w.headline = "FILE REFUSED";
    w.detail = reason;
    w.full = fileName + ": " + reason;
    w.refusal = true;
    return w;
}

void FileNotice::show (Words newWords)
{
    words = std::move (newWords);
    showing = true;
    // The clock waits for the next update, so the notice's time counts from its first frame rather
    // than from this call.
    started = false;
    changed = true;
}

bool FileNotice::update (double now) noexcept
{
    if (showing && ! started)
    {
        started = true;
        // The frame that starts the clock never checks for expiry, so a notice always shows for at
        // least one frame.
        until = now + words.seconds();
    }
    else if (showing && now >= until)
    {
        showing = false;
        changed = true;
    }
    // The flag is cleared on reading, so each change is reported to exactly one update.
    const auto wasChanged = changed;
    changed = false;
    return wasChanged;
}

void FileNotice::paint (juce::Graphics& g, const Words& w)
{
    StatusCaption::paintGlow (g, StatusCaption::glowOpacity (0.5f));

    const auto headline = StatusCaption::headlineArea();
    // Refusals take the caption's colour. Other notices take a fixed warm colour.
    const auto colour = w.refusal ? StatusCaption::captionColour (0.4f) : juce::Colour (0xffffc46b);
    g.setFont (fitted (w.headline, 58.0f, 34.0f, headline.getWidth()));
    drawShadowed (g, w.headline, headline, colour, 3.0f);

    const auto hint = StatusCaption::hintArea();
    g.setFont (fitted (w.detail, 27.0f, 19.0f, hint.getWidth()));
    drawShadowed (g, w.detail, hint, palette::paper.withAlpha (0.9f), 2.0f);

    if (w.refusal)
    {
        g.setFont (comicFont (22.0f));
        // The prompt sits 38 art pixels below the detail and appears only for refusals, which have
        // a full message to open.
        drawShadowed (g, "CLICK FOR THE WHOLE MESSAGE", hint.translated (0.0f, 38.0f), palette::paper.withAlpha (0.75f),
                      2.0f);
    }
}

} // namespace kerpow::ui
