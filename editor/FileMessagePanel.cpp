/*
 * A card that shows a file message's title and its whole text, placed in art coordinates scaled to
 * the window. Its close button calls close.
 */
#include "editor/FileMessagePanel.h"

#include "editor/ArtLayout.h"
#include "editor/ComicPalette.h"
#include "editor/RepaintRegions.h"

namespace kerpow::ui
{

FileMessagePanel::FileMessagePanel (const juce::String& titleText, const juce::String& messageText)
    : ComicCard::Panel (ArtLayout::messageCard, true),
      title (titleText),
      message (messageText)
{
    setTitle (title);
    setDescription (message);
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { close(); };
}

void FileMessagePanel::resized()
{
    // The button is placed again at every resize so that it follows the scale.
    closeButton.setBounds (toWindow (ArtLayout::messageClose.rect(), scale()));
}

void FileMessagePanel::paint (juce::Graphics& g)
{
    const auto s = scale();
    paintCard (g, title);

    // The loader's own words, whole: they name the file and what was wrong with it.
    g.setColour (palette::ink);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 26.0f * s, juce::Font::bold));
    // The text fills at most 8 lines and may be squeezed to 80% width before it is shortened.
    g.drawFittedText (message, toWindow (ArtLayout::messageText.rect(), s), juce::Justification::topLeft, 8, 0.8f);
}

} // namespace kerpow::ui
