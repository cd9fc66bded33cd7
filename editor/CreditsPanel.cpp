/*
 * Shows the licence and credits on a comic card: a scrolling text, a button that opens the full
 * licence and a close button. credits() holds a fixed list in section order, and CreditsText
 * letters it after the program's own licence, adding a heading wherever the section changes.
 * resized() rebuilds that text at the panel's scale to the viewport's width. Opening the licence
 * happens in two steps: openLicence shows a waiting message and hands an address to the launcher,
 * whose onFinished later calls showOutcome with the result.
 */
#include "editor/CreditsPanel.h"

#include "editor/ArtLayout.h"
#include "editor/ComicCard.h"
#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"
#include "editor/RepaintRegions.h"

namespace kerpow::ui
{

namespace
{
// The address used when no installed licence file is found.
constexpr const char* licenceWebPage = "https://www.gnu.org/licenses/gpl-3.0.html";

// Lettered first, in the body font, ahead of every section of credits.
constexpr const char* ownLicence =
    "Kerpow 1.0.0 is free software: you can redistribute it and/or modify it under the terms of the GNU "
    "General Public License as published by the Free Software Foundation, either version 3 of the License, "
    "or (at your option) any later version. It is distributed in the hope that it will be useful, but "
    "WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR "
    "PURPOSE. The cabinet impulses and the artwork were made for Kerpow and come under the same licence.";
} // namespace

// The scrolling text: Kerpow's licence, then the credits by section.
class CreditsPanel::CreditsText : public juce::Component
{
public:
    // Builds the text again from scratch at the given scale and width in window pixels, and sizes
    // the component to fit the laid-out height.
    void setScale (float newScale, int width)
    {
        scale = newScale;
        juce::AttributedString text;
        text.setWordWrap (juce::AttributedString::byWord);
        const auto body = juce::Font (juce::Font::getDefaultSansSerifFontName(), 21.0f * scale, juce::Font::plain);
        const auto bold = body.boldened();
        const auto heading = comicFont (32.0f * scale);

        text.append (ownLicence, body, palette::ink);
        // Headings follow a change between one entry and the next, compared by text. The first
        // entry always opens one unless its section is empty, and a section split up in the list
        // gets two headings.
        const char* section = "";
        for (const auto& credit : credits())
        {
            if (juce::String (credit.section) != section)
            {
                section = credit.section;
                text.append ("\n\n", body, palette::ink);
                text.append (juce::String (section) + "\n", heading, palette::hot.darker (0.35f));
            }
            // Each credit starts on a new line: bold name, then " - holder. ", then the licence in
            // bold darkened hot.
            text.append (juce::String ("\n") + credit.name, bold, palette::ink);
            text.append (juce::String (" - ") + credit.holder + ". ", body, palette::ink);
            text.append (credit.licence, bold, palette::hot.darker (0.45f));
        }
        layout.createLayout (text, (float) width);
        // Rounding the height up and adding 8 pixels keeps the last line inside the viewport's
        // scroll range.
        setSize (width, (int) std::ceil (layout.getHeight()) + 8);
    }

    // The layout was built for this width, so it is drawn straight into the local bounds.
    void paint (juce::Graphics& g) override { layout.draw (g, getLocalBounds().toFloat()); }

private:
    float scale = 1.0f;
    juce::TextLayout layout;
};

const std::vector<Credit>& CreditsPanel::credits()
{
    // A function-local static: built on the first call, then the same list is returned each time.
    static const std::vector<Credit> list {
        { "LIBRARIES", "JUCE 7", "Copyright Raw Material Software Ltd", "GNU General Public License, version 3" },
        { "LIBRARIES", "Eigen 3", "Copyright Benoit Jacob, Gael Guennebaud and the Eigen authors",
          "Mozilla Public License 2.0" },
        { "LIBRARIES", "JSON for Modern C++", "Copyright Niels Lohmann", "MIT License" },
        { "FONTS", "Bebas Neue Bold", "Copyright Ryoichi Tsunekawa (Dharma Type); compiled in for the display lettering",
          "SIL Open Font License 1.1" },
        { "AMP MODELS", "HEAVY",
          "a neural capture of GxTubeScreamer used as a boost into Gxjcm800pre, from Guitarix (guitarix.org), copyright the Guitarix developers",
          "GNU General Public License, version 2 or later" },
        { "AMP MODELS", "CLEAN",
          "a neural capture of GxAmplifier-X (a 12AX7 preamp with an AC-30 style tone stack), from Guitarix (guitarix.org), copyright the Guitarix developers",
          "GNU General Public License, version 2 or later" },
    };
    return list;
}

juce::String CreditsPanel::licenceAddress()
{
    const auto installed = LicenceLauncher::findInstalledLicence();
    // An installed licence file is preferred, passed on as a file URL; without one the web page is
    // used.
    return installed.existsAsFile() ? juce::URL (installed).toString (false) : juce::String (licenceWebPage);
}

CreditsPanel::CreditsPanel()
    : ComicCard::Panel (ArtLayout::creditsCard, false),
      licenceButton (std::make_unique<ComicCard::Button> ("READ THE FULL GPL")),
      closeButton (std::make_unique<ComicCard::Button> ("CLOSE")),
      text (std::make_unique<CreditsText>())
{
    setTitle ("Licence and credits");
    // False means the viewport does not delete the text; the text unique_ptr owns it.
    viewport.setViewedComponent (text.get(), false);
    // Vertical scroll bar only: the text is wrapped to the viewport's width and never scrolls
    // sideways.
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    addAndMakeVisible (*licenceButton);
    addAndMakeVisible (*closeButton);
    licenceButton->onClick = [this] { openLicence(); };
    closeButton->onClick = [this] { close(); };
    launcher.onFinished = [this] (bool opened) { showOutcome (opened); };
}

// Defined here, where CreditsText is a complete type, as the unique_ptr holding it requires.
CreditsPanel::~CreditsPanel() = default;

juce::Button& CreditsPanel::getLicenceButton() noexcept
{
    return *licenceButton;
}
juce::Button& CreditsPanel::getCloseButton() noexcept
{
    return *closeButton;
}

void CreditsPanel::resized()
{
    const auto scale = this->scale();
    viewport.setBounds (toWindow (ArtLayout::creditsText.rect(), scale));
    // The width is 4 pixels under what the viewport can show beside its scroll bar; every resize
    // lays the text out again at the new scale.
    text->setScale (scale, viewport.getMaximumVisibleWidth() - 4);

    licenceButton->setBounds (toWindow (ArtLayout::creditsLicenceButton.rect(), scale));
    closeButton->setBounds (toWindow (ArtLayout::creditsCloseButton.rect(), scale));
}

void CreditsPanel::paint (juce::Graphics& g)
{
    const auto scale = this->scale();
    // The card is painted first so the status line lands on top of it.
    paintCard (g, "LICENCE & CREDITS");

    if (status.isNotEmpty())
    {
        // The status takes at most two lines in its art box and may squeeze to 80% before it is
        // cut.
        const auto line = ArtLayout::creditsStatus.rect() * scale;
        g.setColour (palette::ink);
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 19.0f * scale, juce::Font::bold));
        g.drawFittedText (status, line.toNearestInt(), juce::Justification::centredLeft, 2, 0.8f);
    }
}

void CreditsPanel::openLicence()
{
    // This message shows at once and stays until the launcher reports back through showOutcome.
    status = "Opening the licence in your browser...";
    repaint();
    launcher.open (licenceAddress());
}

void CreditsPanel::showOutcome (bool opened)
{
    // On failure the message names the installed file's path if there is one, otherwise the web
    // address and the source's LICENSE file.
    const auto installed = LicenceLauncher::findInstalledLicence();
    if (opened)
        status = "The licence is open in your browser.";
    else if (installed.existsAsFile())
        status = "No browser could be opened. The full licence text is installed at " + installed.getFullPathName();
    else
        status = juce::String ("No browser could be opened. The full licence text is at ") + licenceWebPage
               + " and in the LICENSE file of Kerpow's source.";
    // The status is only drawn in paint, so a repaint is needed for the new text to show.
    repaint();
}

} // namespace kerpow::ui
