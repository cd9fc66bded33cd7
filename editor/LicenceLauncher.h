#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace kerpow::ui
{

// Opens a page in the desktop's browser and says whether that worked, without ever leaving a
// child process behind. On Linux the opener (xdg-open) runs under a small shell that waits up
// to three seconds for it: an opener that fails in that time reports its failure; one still
// running after it (a browser that stays in the foreground) is left to itself, orphaned, so it
// is never this process's child to reap. The shell itself is reaped by polling on the message
// thread. On Windows the shell opens the page with the program registered for it (or starts the
// opener given) and answers at once; the answer is reported on the next poll all the same.
// Message thread only.
class LicenceLauncher : private juce::Timer
{
public:
    LicenceLauncher() = default;
    ~LicenceLauncher() override;

    // Starts opening the address; a launch still in progress is abandoned (and reaped) first.
    // onFinished is called later, on the message thread, with whether the page opened.
    void open (const juce::String& address);

    bool isLaunching() const noexcept { return child != nullptr || shellAnswer.has_value(); }

    // Reaps the shell if it has ended and reports the outcome; the timer calls it every 50 ms.
    void poll();

    // Called with true when the opener succeeded (or was still running after three seconds).
    std::function<void (bool opened)> onFinished;

    // The program asked to open the page; tests put "true", "false" or a missing name here.
    // Empty on Windows: the shell picks the program registered for the address.
    void setOpener (const juce::String& program) { opener = program; }

    // The licence text installed next to this program or plug-in module (LICENSE.txt beside
    // it, or in the bundle's Resources folder); a file that does not exist when none is.
    static juce::File findInstalledLicence();

private:
    void timerCallback() override { poll(); }
    void abandon();

#if JUCE_WINDOWS
    juce::String opener;
#else
    juce::String opener { "xdg-open" };
#endif
    std::unique_ptr<juce::ChildProcess> child;
    std::optional<bool> shellAnswer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicenceLauncher)
};

} // namespace kerpow::ui
