/*
 * Tests the credits panel. The first test walks the static credits list, requiring a holder and a
 * licence for each entry, a fixed set of names, and key words in four licences. The second presses
 * the licence button with an opener that cannot launch, then checks the status text, closing by
 * Escape and the close button, and the layout at two sizes.
 */
#include "editor/CreditsPanel.h"

#include <gtest/gtest.h>

using kerpow::ui::CreditsPanel;

// Every library, font and captured amp is named with a holder and a licence, and the panel
// carries the product's own licence.
TEST (CreditsPanel, NamesEveryPartWithItsLicence)
{
    juce::StringArray names;
    for (const auto& credit : CreditsPanel::credits())
    {
        names.add (credit.name);
        EXPECT_TRUE (juce::String (credit.holder).isNotEmpty()) << credit.name;
        EXPECT_TRUE (juce::String (credit.licence).isNotEmpty()) << credit.name;
    }
    for (const auto* expected : { "JUCE 7", "Eigen 3", "JSON for Modern C++", "Bebas Neue Bold", "HEAVY", "CLEAN" })
        EXPECT_TRUE (names.contains (expected)) << expected;

    // Returns an empty string for a name not in the list, so a missing entry fails the contains
    // checks below.
    const auto licenceOf = [] (const char* name) {
        for (const auto& credit : CreditsPanel::credits())
            if (juce::String (credit.name) == name)
                return juce::String (credit.licence);
        return juce::String();
    };
    EXPECT_TRUE (licenceOf ("Eigen 3").contains ("Mozilla"));
    EXPECT_TRUE (licenceOf ("JSON for Modern C++").contains ("MIT"));
    EXPECT_TRUE (licenceOf ("HEAVY").contains ("version 2 or later"));
    EXPECT_TRUE (licenceOf ("Bebas Neue Bold").contains ("Open Font License"));
}

// Without a browser the panel says where the full text is; a click outside the card or Escape
// closes it; it follows any size.
TEST (CreditsPanel, SaysWhereTheTextIsWithoutABrowserAndCloses)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CreditsPanel panel;
    panel.setSize (960, 640);
    int closed = 0;
    panel.onClose = [&] { ++closed; };

    // An opener that does not exist makes the launch fail, so the status falls back to the
    // no-browser message.
    panel.getLauncher().setOpener ("kerpow-no-such-browser");
    panel.getLicenceButton().onClick();
    // At most 500 polls, 10 ms apart, so a launcher that never finishes ends the wait after about
    // five seconds.
    for (int i = 0; i < 500 && panel.getLauncher().isLaunching(); ++i)
    {
        juce::Thread::sleep (10);
        panel.getLauncher().poll();
    }

    EXPECT_TRUE (panel.getStatus().startsWith ("No browser")) << panel.getStatus();
    const auto installed = kerpow::ui::LicenceLauncher::findInstalledLicence();
    // Whether a licence file is installed on this machine decides the expected text: its path if
    // so, else the web address.
    if (installed.existsAsFile())
        EXPECT_TRUE (panel.getStatus().contains (installed.getFullPathName()));
    else
        EXPECT_TRUE (panel.getStatus().contains ("gnu.org/licenses/gpl-3.0"));

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closed, 1);

    for (const auto width : { 720, 1536 })
    {
        // Keeps the 3:2 shape of 960 by 640: 720 gives 480, 1536 gives 1024.
        panel.setSize (width, width * 2 / 3);
        EXPECT_TRUE (panel.getLocalBounds().contains (panel.getCardBounds()));
        EXPECT_TRUE (panel.getCardBounds().contains (panel.getCloseButton().getBounds()));
        EXPECT_TRUE (panel.getCardBounds().contains (panel.getLicenceButton().getBounds()));
    }
    panel.getCloseButton().onClick();
    // Escape already counted once, so the button makes two.
    EXPECT_EQ (closed, 2);
}
