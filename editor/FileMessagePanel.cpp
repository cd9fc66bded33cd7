#include "editor/FileMessagePanel.h"

#include "editor/ArtLayout.h"
#include "editor/ComicPalette.h"
#include "editor/RepaintRegions.h"

namespace kerpow::ui
{

FileMessagePanel::FileMessagePanel (const juce::String& titleText, const juce::String& messageText)
    : title (titleText),
      message (messageText)
{
    setTitle (title);
    setDescription (message);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { close(); };
}

float FileMessagePanel::scale() const noexcept
{
    return (float) getWidth() / ArtLayout::width;
}

juce::Rectangle<int> FileMessagePanel::getCardBounds() const
{
    return toWindow (ArtLayout::messageCard.rect(), scale());
}

void FileMessagePanel::resized()
{
    closeButton.setBounds (toWindow (ArtLayout::messageClose.rect(), scale()));
}

void FileMessagePanel::paint (juce::Graphics& g)
{
    const auto s = scale();
    ComicCard::paint (g, ArtLayout::messageCard.rect() * s, s, title);

    // The loader's own words, whole: they name the file and what was wrong with it.
    g.setColour (palette::ink);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 26.0f * s, juce::Font::bold));
    g.drawFittedText (message, toWindow (ArtLayout::messageText.rect(), s), juce::Justification::topLeft, 8, 0.8f);
}

void FileMessagePanel::mouseDown (const juce::MouseEvent& event)
{
    if (! getCardBounds().contains (event.getPosition()))
        close();
}

bool FileMessagePanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        close();
        return true;
    }
    return false;
}

void FileMessagePanel::close()
{
    if (onClose != nullptr)
        onClose();
}

} // namespace kerpow::ui
