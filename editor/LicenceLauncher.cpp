#include "editor/LicenceLauncher.h"

namespace kerpow::ui
{

namespace
{
#if ! JUCE_WINDOWS
// $1 the opener, $2 the address. Exit 0 when the opener worked or is still running after three
// seconds, its own failure code otherwise, 127 when there is no such program.
constexpr const char* launchScript = R"(command -v "$1" >/dev/null 2>&1 || exit 127
"$1" "$2" >/dev/null 2>&1 </dev/null &
opener=$!
n=0
while [ $n -lt 30 ]; do
    kill -0 $opener 2>/dev/null || { wait $opener; exit $?; }
    sleep 0.1
    n=$((n + 1))
done
exit 0)";
#endif

constexpr int pollMs = 50;
} // namespace

LicenceLauncher::~LicenceLauncher()
{
    stopTimer();
    abandon();
}

void LicenceLauncher::open (const juce::String& address)
{
    abandon();
#if JUCE_WINDOWS
    shellAnswer = opener.isEmpty() ? juce::Process::openDocument (address, {})
                                   : juce::Process::openDocument (opener, address);
#else
    child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { "/bin/sh", "-c", launchScript, "sh", opener, address }, 0))
    {
        child.reset();
        if (onFinished != nullptr)
            onFinished (false);
        return;
    }
#endif
    startTimer (pollMs);
}

void LicenceLauncher::poll()
{
    if (shellAnswer.has_value())
    {
        stopTimer();
        const bool opened = *shellAnswer;
        shellAnswer.reset();
        if (onFinished != nullptr)
            onFinished (opened);
        return;
    }
    // isRunning reaps the shell once it has ended.
    if (child == nullptr || child->isRunning())
        return;
    stopTimer();
    const bool opened = child->getExitCode() == 0;
    child.reset();
    if (onFinished != nullptr)
        onFinished (opened);
}

void LicenceLauncher::abandon()
{
    shellAnswer.reset();
    if (child == nullptr)
        return;
    // Only the waiting shell dies; an opener it started lives on, orphaned. The wait reaps it.
    child->kill();
    child->waitForProcessToFinish (1000);
    child.reset();
}

juce::File LicenceLauncher::findInstalledLicence()
{
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (const auto& candidate : { module.getSiblingFile ("LICENSE.txt"),
                                   module.getParentDirectory().getSiblingFile ("Resources").getChildFile ("LICENSE.txt") })
        if (candidate.existsAsFile())
            return candidate;
    return module.getSiblingFile ("LICENSE.txt");
}

} // namespace kerpow::ui
