#pragma once

#include "editor/ComicCard.h"
#include "editor/LicenceLauncher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kerpow::ui
{

// One line of the credits: what it is, whose it is, and under which licence Kerpow uses it.
struct Credit
{
    const char* section; // "LIBRARIES", "FONTS", "AMP MODELS"
    const char* name;
    const char* holder;
    const char* licence;
};

// The licence and credits, shown over the editor in the comic style: Kerpow's own licence, then
// every library, font and captured amp simulator with its licence, in a scrolling list. A button
// opens the full licence text in the browser; when that fails the panel says where the text is
// installed. A click outside the card, Escape or the close button calls onClose. Message thread.
class CreditsPanel : public ComicCard::Panel
{
public:
    CreditsPanel();
    ~CreditsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // What the panel says under the buttons: empty, opening, opened, or where the text is.
    const juce::String& getStatus() const noexcept { return status; }

    LicenceLauncher& getLauncher() noexcept { return launcher; }
    juce::Button& getLicenceButton() noexcept;
    juce::Button& getCloseButton() noexcept;

    static const std::vector<Credit>& credits();

    // The address handed to the browser: the installed text when there is one, else the
    // licence's page on the web.
    static juce::String licenceAddress();

private:
    class CreditsText;

    void openLicence();
    void showOutcome (bool opened);

    std::unique_ptr<ComicCard::Button> licenceButton;
    std::unique_ptr<ComicCard::Button> closeButton;
    std::unique_ptr<CreditsText> text;
    juce::Viewport viewport;
    LicenceLauncher launcher;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreditsPanel)
};

} // namespace kerpow::ui
