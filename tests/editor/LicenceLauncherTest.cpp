#include "editor/LicenceLauncher.h"

#include <gtest/gtest.h>

#include <optional>

#if ! JUCE_WINDOWS
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

using kerpow::ui::LicenceLauncher;

namespace
{
#if ! JUCE_WINDOWS
// Children of this process that have ended but were never reaped.
int defunctChildren()
{
    int count = 0;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream stat (entry.getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        if (! std::getline (stat, line))
            continue;
        // pid (comm) state ppid ...: the command name may hold spaces, so read after the last ')'.
        std::istringstream rest (line.substr (line.rfind (')') + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == (int) getpid() && state == 'Z')
            ++count;
    }
    return count;
}
#endif

std::optional<bool> launchWith (const juce::String& opener)
{
    LicenceLauncher launcher;
    launcher.setOpener (opener);
    std::optional<bool> outcome;
    launcher.onFinished = [&] (bool opened) { outcome = opened; };
    launcher.open ("file:///nonexistent/LICENSE.txt");
    for (int i = 0; i < 600 && ! outcome.has_value(); ++i)
    {
        juce::Thread::sleep (10);
        launcher.poll();
    }
    return outcome;
}
} // namespace

#if JUCE_WINDOWS
// The shell's answer for a program it can start and for one it cannot find, each reported later
// on the message thread as the Linux launcher reports its opener's outcome.
TEST (LicenceLauncher, ReportsWhetherTheShellStartedTheOpener)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (launchWith ("hostname.exe"), std::optional<bool> (true));
    EXPECT_EQ (launchWith ("kerpow-no-such-browser"), std::optional<bool> (false));
}
#else
// An opener that works, one that fails and one that does not exist: each is reported as it is,
// and none leaves a defunct child behind.
TEST (LicenceLauncher, ReportsWhetherThePageOpenedAndReapsEveryChild)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (launchWith ("true"), std::optional<bool> (true));
    EXPECT_EQ (launchWith ("false"), std::optional<bool> (false));
    EXPECT_EQ (launchWith ("kerpow-no-such-browser"), std::optional<bool> (false));
    EXPECT_EQ (defunctChildren(), 0);
}

// An opener that stays in the foreground (a browser started directly) counts as opened after
// three seconds, and closing the panel during a launch leaves nothing behind either.
TEST (LicenceLauncher, AForegroundBrowserAndAnAbandonedLaunchLeaveNothingBehind)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto sleeper = juce::File::createTempFile (".sh");
    sleeper.replaceWithText ("#!/bin/sh\nsleep 5\n", false, false, "\n");
    sleeper.setExecutePermission (true);

    EXPECT_EQ (launchWith (sleeper.getFullPathName()), std::optional<bool> (true));
    {
        LicenceLauncher launcher;
        launcher.setOpener (sleeper.getFullPathName());
        launcher.open ("file:///nonexistent/LICENSE.txt");
        EXPECT_TRUE (launcher.isLaunching());
    }
    EXPECT_EQ (defunctChildren(), 0);
    sleeper.deleteFile();
}
#endif
