/*
 * Checks that the standalone keeps its settings in the user's own settings folder: the
 * application-data folder on Windows, ~/.config elsewhere.
 */
#include "standalone/SettingsFile.h"

#include <gtest/gtest.h>

TEST (StandaloneSettings, LiveInTheUsersOwnSettingsFolder)
{
    const auto file = kerpow::standaloneSettingsOptions ("Kerpow").getDefaultFile();
#if JUCE_WINDOWS
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Kerpow")
                              .getChildFile ("Kerpow.settings");
#else
    const auto expected = juce::File ("~/.config/Kerpow.settings");
#endif
    EXPECT_EQ (file.getFullPathName(), expected.getFullPathName());
}
